#!/usr/bin/env bash
# Fails when a C++ source of the checkout differs from what clang-format
# makes of it with the root .clang-format, naming each place.
#
#   bash scripts/check_format.sh        # clang-format -i on those files fixes them
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench zarn-local -name '*.cpp' -o -name '*.h' | sort)
fi
clang-format --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
