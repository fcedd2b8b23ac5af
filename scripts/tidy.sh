#!/usr/bin/env bash
# Runs clang-tidy with the root .clang-tidy over every translation unit of
# build/release (configure it first: bash scripts/build.sh), in parallel;
# fails on any finding. Units found clean before with the same
# preprocessed text and settings are skipped, so that a second run checks
# only what changed (cache: MORVA_TIDY_CACHE, default ~/.cache/morva-tidy).
#
#   bash scripts/tidy.sh [path...]      # only the units under these paths
set -euo pipefail
cd "$(dirname "$0")/.."

cache=${MORVA_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/morva-tidy}
paths=("$@")
[ ${#paths[@]} -gt 0 ] || paths=(src zarn-local tests bench)
exec python3 scripts/lib/tidy.py build/release "$cache" "$(nproc)" "${paths[@]}"
