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
# Every stage's CTest output is kept here too, for the closing tally.
tally=$(mktemp)
stage() { "$@" 2>&1 | tee -a "$tally"; }

echo "== sanitizer build: unit tests"
stage env -C build/sanitize ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L unit --output-on-failure -j "$jobs" || status=1
echo "== Docker daemon and registry for the image tests"
if docker_env=$(bash scripts/docker_env.sh up); then
  eval "$docker_env"
  trap 'bash scripts/docker_env.sh down' EXIT
else
  echo "no Docker daemon could be started: the image tests that need one are skipped"
fi
echo "== release build: unit and end-to-end tests"
stage env -C build/release ctest --output-on-failure -j "$jobs" || status=1
echo "== Windows build: morvactl.exe and its tests under Wine"
stage bash scripts/test_windows.sh || status=1

if [ -n "${docker_env:-}" ]; then
  bash scripts/docker_env.sh down >/dev/null 2>&1 || true
  trap - EXIT
fi
# One closing line over all stages, from CTest's own counts.
awk '/tests passed, [0-9]+ tests? failed out of [0-9]+/ {
       failed += $(NF-5); total += $NF }
     END { printf "all stages: %d passed, %d failed\n", total - failed, failed }' "$tally"
rm -f "$tally"
exit $status
