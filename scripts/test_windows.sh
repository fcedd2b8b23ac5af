#!/usr/bin/env bash
# The Windows stage of the tests: cross-builds morvactl.exe and its unit
# tests (build/windows) and runs them under Wine, then runs the end-to-end
# cases against morvactl.exe from the Linux release tree (build/release:
# the harness, the shim, the local controller and the Linux program, whose
# output of the README's session morvactl.exe must match).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/stage.sh

stage "Windows build" bash scripts/build.sh windows
source scripts/wine_env.sh
wine_start
trap wine_stop EXIT

jobs=$(nproc)
status=0
echo "== Windows build: self-contained program"
if x86_64-w64-mingw32-objdump -p build/windows/src/morvactl.exe | grep 'DLL Name' |
  grep -viE 'kernel32|msvcrt|bcrypt|winhttp|ws2_32|shell32'; then
  echo "morvactl.exe needs a DLL that Windows does not ship"
  status=1
fi
stage "Windows build: unit tests under Wine" \
  env -C build/windows ctest -L unit --output-on-failure -j "$jobs" || status=1

# The release tree, told where the Windows tree is, builds the harness and
# the shim beside the Linux program; what it has built already is reused.
windows_e2e() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DMORVA_WINDOWS_BUILD_DIR=$root/build/windows" >/dev/null
  cmake --build build/release --parallel "$jobs" \
    --target windows_e2e_shared_test windows_e2e_windows_test morvactl zarn-local
  # Wine now and then writes a stray message of its own on standard error;
  # a case that fails that way gets one more run.
  (cd build/release && ctest -L windows_e2e --output-on-failure -j 2 --repeat until-pass:2)
}
stage "Windows build: end-to-end cases under Wine" windows_e2e || status=1
exit $status
