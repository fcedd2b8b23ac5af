#!/usr/bin/env bash
# Whole-process start-up of the tool against hello-world programs, one in
# C (the anchor) and one in C++ built the same way as the tool; prints the
# median wall time of each and its ratio to the C hello-world's median.
#
#   bash bench/startup/run.sh [build-dir]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
tool="$build/src/morvactl"
hello_c="$build/bench/startup/hello_c_startup"
hello="$build/bench/startup/hello_startup"
cmake --build "$build" --target morvactl hello_startup hello_c_startup >/dev/null
command -v hyperfine >/dev/null || { echo "hyperfine is missing (scripts/setup.sh)" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Without a home the tool has nothing to read; give it an empty one.
export HOME="$out/home"
mkdir -p "$HOME"

names=(hello-c hello-c++ version help usage-error)
cmds=("$hello_c" "$hello" "$tool --version" "$tool --help" "$tool attach")
for i in "${!names[@]}"; do
  hyperfine --shell=none --ignore-failure --warmup 30 --runs "${RUNS:-500}" \
    --export-csv "$out/${names[$i]}.csv" --output=null "${cmds[$i]}" >/dev/null
done

# The CSV's fourth column is the median in seconds.
median() { awk -F, 'NR == 2 { print $4 * 1000 }' "$1"; }
base=$(median "$out/hello-c.csv")
printf '%-12s %10s %8s\n' case "median ms" ratio
for name in "${names[@]}"; do
  m=$(median "$out/$name.csv")
  awk -v n="$name" -v m="$m" -v b="$base" 'BEGIN { printf "%-12s %10.3f %8.2f\n", n, m, m / b }'
done
