#!/usr/bin/env bash
# Sets up the machine, checks the sources' format, builds each tree once,
# runs clang-tidy and every test: unit and end-to-end tests in the release
# build, the unit tests again under the address and undefined-behaviour
# sanitizers, each fuzz target for a few seconds (MORVA_FUZZ_SECONDS,
# default 10), the image tests against a Docker daemon and registry of
# their own, morvactl.exe with its tests under Wine, and the packages.
# Every stage prints its elapsed time; the last line is the tally over all
# of them.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/stage.sh

# ccache keys its results by paths relative to the checkout, so that a new
# clone in another folder finds what an earlier one compiled.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
started=$SECONDS
jobs=$(nproc)
status=0
# Every stage's output is kept here too, for the closing tally.
STAGE_LOG=$(mktemp)
export STAGE_LOG

stage "setup: Debian packages" bash scripts/setup.sh
stage "format: clang-format" bash scripts/check_format.sh || status=1
stage "layers: includes against the arrows" python3 scripts/check_layers.py || status=1
stage "release build" bash scripts/build.sh release
# Over the release tree's units; those found clean before with the same
# text are skipped (see scripts/tidy.sh).
stage "clang-tidy" bash scripts/tidy.sh || status=1
# The sanitizer tree runs the unit tests only, so it builds only them.
stage "sanitizer build: unit tests" bash scripts/build.sh sanitize unit_tests

stage "sanitizer build: running the unit tests" env -C build/sanitize \
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest -L unit --output-on-failure -j "$jobs" || status=1
# Each fuzz target briefly, all at once, on a clang tree that builds only
# the targets and the libraries they link (the committed corpora are also
# replayed by the unit tests above, in both other trees).
stage "fuzz: every target for ${MORVA_FUZZ_SECONDS:-10} s" \
  bash scripts/fuzz.sh "${MORVA_FUZZ_SECONDS:-10}" || status=1
echo "== Docker daemon and registry for the image tests"
docker_started=$SECONDS
if docker_env=$(bash scripts/docker_env.sh up); then
  eval "$docker_env"
  trap 'bash scripts/docker_env.sh down' EXIT
else
  echo "no Docker daemon could be started: the image tests that need one are skipped"
fi
echo "== Docker daemon and registry for the image tests: $((SECONDS - docker_started)) s"
# The cases under Wine belong to the Windows stage.
stage "release build: unit and end-to-end tests" env -C build/release \
  ctest -LE windows_e2e --output-on-failure -j "$jobs" || status=1
timed "Windows build: morvactl.exe and its tests under Wine" bash scripts/test_windows.sh ||
  status=1
# The packages as a user installs them, the Windows zip among them once
# morvactl.exe is built.
stage "packages: built, unpacked into a scratch root and run" bash scripts/test_package.sh ||
  status=1

if [ -n "${docker_env:-}" ]; then
  bash scripts/docker_env.sh down >/dev/null 2>&1 || true
  trap - EXIT
fi
if command -v ccache >/dev/null; then ccache --show-stats 2>/dev/null | grep -iE 'hits|misses' || true; fi
echo "== all stages: $((SECONDS - started)) s on $jobs cores"
# One closing line over all stages, from CTest's own counts.
awk '/tests passed, [0-9]+ tests? failed out of [0-9]+/ {
       failed += $(NF-5); total += $NF }
     END { printf "all stages: %d passed, %d failed\n", total - failed, failed }' "$STAGE_LOG"
rm -f "$STAGE_LOG"
exit $status
