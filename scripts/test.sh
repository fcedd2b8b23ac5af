#!/usr/bin/env bash
# Sets up the machine, builds both flavours and runs every test: unit and
# end-to-end tests in the release build, unit tests again under the
# address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh release
bash scripts/build.sh sanitize

jobs=$(nproc)
status=0
echo "== sanitizer build: unit tests"
(cd build/sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L unit --output-on-failure -j "$jobs") || status=1
echo "== Docker daemon and registry for the image tests"
if docker_env=$(bash scripts/docker_env.sh up); then
  eval "$docker_env"
  trap 'bash scripts/docker_env.sh down' EXIT
else
  echo "no Docker daemon could be started: the image tests that need one are skipped"
fi
echo "== release build: unit and end-to-end tests"
(cd build/release && ctest --output-on-failure -j "$jobs") || status=1
echo "== Windows build: morvactl.exe and its tests under Wine"
bash scripts/test_windows.sh || status=1
exit $status
