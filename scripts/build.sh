#!/usr/bin/env bash
# Configures and builds one flavour: release (default), sanitize, or windows
# (morvactl.exe cross-built with MinGW-w64, see scripts/setup_windows.sh).
# The build tree is build/<flavour>; targets named after the flavour are
# built instead of everything (unit_tests: what the unit tests run).
#
#   bash scripts/build.sh [release|sanitize|windows] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
shift || true
case "$flavour" in
  release) extra=(-DCMAKE_BUILD_TYPE=Release) ;;
  # -Og with line tables only: the sanitizers' reports keep their file and
  # line, and the tree compiles in a fifth of the time -O2 -g takes.
  sanitize) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG"
    -DMORVA_SANITIZE=ON -DMORVA_BUILD_BENCH=OFF) ;;
  windows)
    bash scripts/setup_windows.sh >/dev/null
    # The tests are listed under Wine as they are built.
    source scripts/wine_env.sh
    wine_start
    extra=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
      "-DMORVA_WINDOWS_DEPS=$PWD/build/windows-deps/prefix" -DMORVA_BUILD_BENCH=OFF) ;;
  *) echo "usage: $0 [release|sanitize|windows]" >&2; exit 2 ;;
esac

cmake -S . -B "build/$flavour" -G Ninja "${extra[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "build/$flavour" --parallel "$(nproc)" "${targets[@]}"
