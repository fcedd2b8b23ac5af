#!/usr/bin/env bash
# Builds the packages (scripts/package.sh) and checks them as a user gets
# them: unpacked into a scratch root, the installed programs run, their
# manual pages render without a warning, and bash, zsh and fish find the
# completion scripts where the package puts them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/package.sh
out=build/package
version=$(build/release/src/morvactl --version | awk '{print $NF}')
arch=$(dpkg --print-architecture)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for name in morvactl zarn-local; do dpkg -x "$out/${name}_${version}_${arch}.deb" "$root"; done
share=$root/usr/share

failed=0
check() { # what, expected text, command...
  local what=$1 want=$2 got
  shift 2
  if got=$("$@" 2>&1) && [[ $got == *"$want"* ]]; then
    echo "ok: $what"
  else
    printf 'FAILED: %s\n%s\n' "$what" "$got"
    failed=1
  fi
}
# Renders a manual page as man does, with groff's warnings on: the page
# must render, and nothing may be said on standard error.
manual() { # page
  local page=$1 warnings
  warnings=$(zcat "$page" | groff -ww -man -Tutf8 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
  MANWIDTH=80 MANPAGER=cat man -l "$page"
}

check "the installed morvactl runs" "version:  $version" "$root/usr/bin/morvactl" --version
check "the installed zarn-local runs" "usage: zarn-local" "$root/usr/bin/zarn-local" --help
check "man -l renders morvactl(1)" "MORVACTL_ACCESS_KEY" manual "$share/man/man1/morvactl.1.gz"
check "man -l renders zarn-local(1)" "--max-body" manual "$share/man/man1/zarn-local.1.gz"
check "bash-completion loads the bash script" "complete -F __morvactl morvactl" \
  env XDG_DATA_DIRS="$share" bash --norc -c \
  'source /usr/share/bash-completion/bash_completion && __load_completion morvactl && complete -p morvactl'
check "zsh finds its script on fpath" "_morvactl" zsh -f -c \
  "fpath=($share/zsh/vendor-completions \$fpath); autoload -Uz compinit && compinit -u -D; print -r -- \$_comps[morvactl]"
# fish loads the completions of a command it finds on PATH.
check "fish finds its script and completes" "deploy" env PATH="$root/usr/bin:$PATH" fish --no-config -c \
  "set -p fish_complete_path $share/fish/vendor_completions.d; complete -C'morvactl de'"
zip=$out/morvactl-$version-windows-x86_64.zip
if [ -f "$zip" ]; then
  check "the Windows zip holds the program and its README" "README.txt" python3 -c \
    'import sys, zipfile; n = zipfile.ZipFile(sys.argv[1]).namelist(); assert "morvactl.exe" in n, n; print(n)' "$zip"
fi
exit $failed
