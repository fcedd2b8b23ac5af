#!/usr/bin/env bash
# Configures and builds one flavour: release (default), sanitize, or windows
# (morvactl.exe cross-built with MinGW-w64, see scripts/setup_windows.sh).
# The build tree is build/<flavour>.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
  release) extra=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_SANITIZE=ON -DMORVA_BUILD_BENCH=OFF) ;;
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
cmake --build "build/$flavour" --parallel "$(nproc)"
