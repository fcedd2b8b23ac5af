#!/usr/bin/env bash
# Installs what the Windows cross build and its tests need, fetches the
# sources of the third-party libraries that Debian ships for Linux only, and
# builds them for Windows. Everything built lands in build/windows-deps:
#   src/      the Debian source package of yaml-cpp
#   prefix/   the libraries cross-built from them and from googletest
# Run again, it only does what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build/windows-deps
toolchain=$root/cmake/mingw-w64.cmake

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 dpkg-dev googletest cmake ninja-build
  python3 unicode-data unicode-cldr-core tzdata locales)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Source entries for the archives the machine already installs from.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/morva-deb-src.sources
  [ -f "$list" ] && return 0
  if apt-get source --print-uris yaml-cpp >/dev/null 2>&1; then return 0; fi
  local entries=""
  shopt -s nullglob
  for f in /etc/apt/sources.list.d/*.sources; do
    # deb822 stanzas that install binary packages, turned into deb-src ones.
    entries+=$(awk 'BEGIN{RS=""; ORS="\n\n"} /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/deb-src/ {
      sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f")
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    grep -E '^deb ' "$f" | grep -v 'packages.cloud.google.com' | sed 's/^deb /deb-src /' \
      >>"$list.tmp" || true
  done
  if [ -n "$entries" ]; then printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee "$list" >/dev/null; fi
  if [ -s "$list.tmp" ]; then
    "${sudo_cmd[@]}" mv "$list.tmp" "/etc/apt/sources.list.d/morva-deb-src.list"
  fi
  rm -f "$list.tmp"
  "${sudo_cmd[@]}" apt-get update
}

fetch_source() {  # package
  local dir
  dir=$(find "$deps/src" -maxdepth 1 -type d -name "$1-*" | head -1)
  if [ -z "$dir" ]; then
    (cd "$deps/src" && apt-get source --only-source "$1" >/dev/null)
    dir=$(find "$deps/src" -maxdepth 1 -type d -name "$1-*" | head -1)
  fi
  echo "$dir"
}

cross_build() {  # name, source folder, cmake options...
  local name=$1 src=$2 launcher=()
  shift 2
  [ -f "$deps/prefix/.built-$name" ] && return 0
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$src" -B "$deps/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps/prefix" -DBUILD_SHARED_LIBS=OFF \
    "${launcher[@]}" "$@" >"$deps/build-$name.log" 2>&1 || { tail -30 "$deps/build-$name.log" >&2; return 1; }
  cmake --build "$deps/build/$name" --target install --parallel "$(nproc)" \
    >>"$deps/build-$name.log" 2>&1 || { tail -30 "$deps/build-$name.log" >&2; return 1; }
  touch "$deps/prefix/.built-$name"
}

mkdir -p "$deps/src" "$deps/prefix" "$deps/build"
ensure_deb_src
yaml_src=$(fetch_source yaml-cpp)

cross_build yaml-cpp "$yaml_src" -DYAML_CPP_BUILD_TESTS=OFF -DYAML_CPP_BUILD_TOOLS=OFF \
  -DYAML_CPP_BUILD_CONTRIB=OFF -DYAML_BUILD_SHARED_LIBS=OFF
cross_build googletest /usr/src/googletest -Dgtest_disable_pthreads=OFF
echo "Windows libraries ready in $deps/prefix"
