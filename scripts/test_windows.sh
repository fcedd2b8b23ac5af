#!/usr/bin/env bash
# The Windows stage of the tests: cross-builds morvactl.exe and its unit
# tests (build/windows) and runs them under Wine, then runs the end-to-end
# cases against morvactl.exe from the Linux release tree (build/release:
# the harness, the shim, the local controller and the Linux program, whose
# output of the README's session and of the instance listing across zones
# and languages morvactl.exe must match).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/stage.sh

stage "Windows build" bash scripts/build.sh windows
source scripts/wine_env.sh
# One server for the whole stage, with its services started once.
wine_hold
trap wine_stop EXIT

jobs=$(nproc)
status=0
# The program as it ships: only the system's DLLs, no debug sections, and
# its version information (the version it prints) and manifest.
check_exe() {
  local exe=build/windows/src/morvactl.exe headers resources version failed=0
  headers=$(x86_64-w64-mingw32-objdump -p -h "$exe")
  if grep 'DLL Name' <<<"$headers" | grep -viE 'kernel32|msvcrt|bcrypt|winhttp|ws2_32|shell32'; then
    echo "morvactl.exe needs a DLL that Windows does not ship"
    failed=1
  fi
  if grep -E '^ *[0-9]+ \.debug' <<<"$headers"; then
    echo "morvactl.exe carries debug sections"
    failed=1
  fi
  # The resource directory's first level lists the types: 0x10 is the
  # version information, 0x18 the manifest.
  for type in 000010 000018; do
    if ! grep -qE "^0[0-9a-f]{2}   Entry: ID: 0x$type," <<<"$headers"; then
      echo "morvactl.exe has no resource of type 0x$type"
      failed=1
    fi
  done
  resources=$(x86_64-w64-mingw32-windres -i "$exe" -O rc)
  version=$("$wine64" "$exe" --version </dev/null | tr -d '\r' | awk '{print $NF}')
  if ! grep -qF "VALUE \"FileVersion\", \"$version\"" <<<"$resources"; then
    echo "morvactl.exe's file version is not the version it prints ($version)"
    failed=1
  fi
  for setting in 'supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""' '>UTF-8</activeCodePage>' \
    '>true</longPathAware>' 'level=""asInvoker""'; do
    if ! grep -qF "$setting" <<<"$resources"; then
      echo "morvactl.exe's manifest lacks $setting"
      failed=1
    fi
  done
  return $failed
}
stage "Windows build: the program's file" check_exe || status=1
# Under Wine on a loaded machine a program now and then ends at once,
# before its first line, in no test of its own (a unit test program, or
# morvactl.exe in a step of a case); such a test runs once more, from the
# start, and one that fails twice fails the stage.
stage "Windows build: unit tests under Wine" \
  env -C build/windows ctest -L unit --output-on-failure -j "$jobs" --repeat until-pass:2 ||
  status=1

# The release tree, told where the Windows tree is, builds the harness and
# the shim beside the Linux program; what it has built already is reused.
windows_e2e() {
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DMORVA_WINDOWS_BUILD_DIR=$root/build/windows" >/dev/null
  cmake --build build/release --parallel "$jobs" \
    --target windows_e2e_shared_test windows_e2e_windows_test morvactl zarn-local
  (cd build/release && ctest -L windows_e2e --output-on-failure -j 2 --repeat until-pass:2)
}
stage "Windows build: end-to-end cases under Wine" windows_e2e || status=1
exit $status
