#!/usr/bin/env bash
# Builds the installable packages in build/package: the Debian packages
# morvactl_<version>_<arch>.deb (the program, its manual page and the bash,
# zsh and fish completion scripts) and zarn-local_<version>_<arch>.deb, from
# the release tree (built first, only the targets they hold), and, when
# build/windows holds morvactl.exe, morvactl-<version>-windows-x86_64.zip.
# lintian checks both packages, and an error it reports fails the script.
# The Debian packages of scripts/setup.sh must be installed.
#
#   bash scripts/package.sh
#
# MORVA_PACKAGE_MAINTAINER names the packages' maintainer.
set -euo pipefail
cd "$(dirname "$0")/.."

# As in scripts/test.sh: ccache finds what another clone compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=1
maintainer=${MORVA_PACKAGE_MAINTAINER:-Kelvo zarn team <zarn@kelvo.com>}
out=build/package
tree=build/release

bash scripts/build.sh release morvactl zarn-local shipped_files
version=$("$tree/src/morvactl" --version | awk '{print $NF}')
arch=$(dpkg --print-architecture)
# Dates and file times from the last commit, so that two runs over one
# commit give the same packages.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
rm -rf "$out"
mkdir -p "$out"

# The libraries a program links against, as Depends names them.
linked_libraries() { # program...
  local scratch
  scratch=$(mktemp -d)
  mkdir "$scratch/debian"
  printf 'Source: morvactl\n\nPackage: morvactl\nArchitecture: any\n' >"$scratch/debian/control"
  local files=()
  for f in "$@"; do files+=("$(realpath "$f")"); done
  (cd "$scratch" && dpkg-shlibdeps -O "${files[@]}" 2>/dev/null) | sed -n 's/^shlibs:Depends=//p'
  rm -rf "$scratch"
}

# The files of a package are gathered in build/package/stage/<package>.
stage=$out/stage

# Installs a component of the tree into the package's folder.
install_component() { # package
  DESTDIR=$PWD/$stage/$1 cmake --install "$tree" --prefix /usr --component "$1" --strip >/dev/null
  # Plain strip keeps the compilers' version notes, which nothing reads.
  find "$stage/$1/usr/bin" -type f -exec strip --remove-section=.comment {} +
}

# Adds what Debian wants beside the package's files (copyright, changelog,
# checksums) and the control file, builds the package and has lintian
# check it.
package() { # package, depends, description...
  local name=$1 depends=$2
  shift 2
  local root=$stage/$name
  local doc=$root/usr/share/doc/$name
  mkdir -p "$doc"
  cp packaging/debian/copyright "$doc/copyright"
  printf '%s (%s) unstable; urgency=medium\n\n  * Version %s.\n\n -- %s  %s\n' \
    "$name" "$version" "$version" "$maintainer" "$(date -R -u -d "@$SOURCE_DATE_EPOCH")" |
    gzip -9n >"$doc/changelog.gz"
  find "$root/usr/share/man" -type f -name '*.[0-9]' -exec gzip -9n {} + 2>/dev/null || true
  find "$root" -type d -exec chmod 0755 {} +
  find "$root" -type f -exec chmod 0644 {} +
  chmod 0755 "$root"/usr/bin/*
  local size
  size=$(du -sk --apparent-size "$root/usr" | cut -f1)
  mkdir -p "$root/DEBIAN"
  (cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/md5sums"
  {
    echo "Package: $name"
    echo "Version: $version"
    echo "Architecture: $arch"
    echo "Maintainer: $maintainer"
    echo "Installed-Size: $size"
    echo "Depends: $depends"
    for field in "${extra_fields[@]}"; do echo "$field"; done
    echo "Section: utils"
    echo "Priority: optional"
    printf 'Description: %s\n' "$1"
    shift
    for line in "$@"; do printf ' %s\n' "$line"; done
  } >"$root/DEBIAN/control"
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  local deb=$out/${name}_${version}_${arch}.deb
  dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
  echo "$deb"
  lintian --fail-on error "$deb"
}

# libcurl and libcrypto are opened while the program runs, so the linker,
# and with it dpkg-shlibdeps, does not see them.
extra_fields=("Recommends: ca-certificates" "Suggests: docker.io")
install_component morvactl
package morvactl "libcurl4, libssl3, $(linked_libraries "$tree/src/morvactl")" \
  "command-line client of the Kelvo zarn app platform" \
  "morvactl logs in to the zarn platform with an access key and a secret key," \
  "registers vexas (the users' container apps), pushes and pulls their images" \
  "through the local Docker daemon, creates releases from a zarn.yaml file," \
  "deploys them to regions and shows vexas, releases, deploys, instances," \
  "flavors, regions, images and logs." \
  "." \
  "The package holds the manual page and completion scripts for bash, zsh" \
  "and fish."
extra_fields=()
install_component zarn-local
# Its manual page is made from its own --help, its endpoints are told in
# its README.
mkdir -p "$stage/zarn-local/usr/share/man/man1" "$stage/zarn-local/usr/share/doc/zarn-local"
"$tree/zarn-local/zarn-local" --help |
  awk -v name=zarn-local -v version="$version" -v date="$(date -u -d "@$SOURCE_DATE_EPOCH" +%F)" \
    -v summary="local controller of the Kelvo zarn app platform" -f scripts/lib/usage_to_man.awk \
    >"$stage/zarn-local/usr/share/man/man1/zarn-local.1"
cp zarn-local/README.md "$stage/zarn-local/usr/share/doc/zarn-local/README.md"
package zarn-local "$(linked_libraries "$tree/zarn-local/zarn-local")" \
  "local controller of the Kelvo zarn app platform, for morvactl" \
  "zarn-local serves everything morvactl sends, with real behaviour and" \
  "signature checks, so that the tool can be tried and tested on one machine" \
  "(morvactl --local talks to it on 127.0.0.1:3214)."

exe=build/windows/src/morvactl.exe
if [ -f "$exe" ]; then
  zip=$out/morvactl-$version-windows-x86_64.zip
  scratch=$(mktemp -d)
  # Without the symbols of the build, as the Linux program.
  x86_64-w64-mingw32-strip -o "$scratch/morvactl.exe" "$exe"
  # Windows line ends, for Notepad.
  sed -e "s/@VERSION@/$version/" -e 's/$/\r/' packaging/windows/README.txt >"$scratch/README.txt"
  touch -d "@$SOURCE_DATE_EPOCH" "$scratch"/*
  (cd "$scratch" && zip -q -X -9 "$OLDPWD/$zip" morvactl.exe README.txt)
  rm -rf "$scratch"
  echo "$zip"
fi
