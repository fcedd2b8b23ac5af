#!/usr/bin/env bash
# The Windows stage of the tests: cross-builds morvactl.exe and its unit
# tests (build/windows), runs them under Wine, then runs the end-to-end
# cases against morvactl.exe from a Linux tree of its own
# (build/windows-e2e: the harness, the shim, the local controller and the
# Linux program, whose output of the README's session morvactl.exe must
# match).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/build.sh windows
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
echo "== Windows build: unit tests under Wine"
(cd build/windows && ctest -L unit --output-on-failure -j "$jobs") || status=1

echo "== Windows build: end-to-end cases under Wine"
cmake -S . -B build/windows-e2e -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVA_BUILD_BENCH=OFF \
  "-DMORVA_WINDOWS_BUILD_DIR=$root/build/windows" >/dev/null
cmake --build build/windows-e2e --parallel "$jobs" \
  --target windows_e2e_shared_test windows_e2e_windows_test morvactl zarn-local
# Wine now and then writes a stray message of its own on standard error;
# a case that fails that way gets one more run.
(cd build/windows-e2e && ctest -L windows_e2e --output-on-failure -j 2 --repeat until-pass:2) ||
  status=1
exit $status
