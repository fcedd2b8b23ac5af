#!/usr/bin/env bash
# Whole-process start-up of the tool against hello-world programs, one in
# C (the anchor) and one in C++ built the same way as the tool; prints the
# median wall time of each and its ratio to the C hello-world's median.
# The cases take turns in rounds, so that a change in the machine's load
# falls on all of them alike.
#
#   bash bench/startup/run.sh [build-dir]     (default build/release)
#   RUNS=500 ROUNDS=5 CPU=3 bash bench/startup/run.sh   # runs per case, all on core 3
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
runs=${RUNS:-500}
rounds=${ROUNDS:-5}
# At least one run of each case a round.
[ "$rounds" -le "$runs" ] || rounds=$runs
pin=()
[ -z "${CPU:-}" ] || pin=(taskset -c "$CPU")
named=()
for i in "${!names[@]}"; do named+=(-n "${names[$i]}" "${cmds[$i]}"); done
each=$(((runs + rounds - 1) / rounds))
for round in $(seq "$rounds"); do
  "${pin[@]}" hyperfine --shell=none --ignore-failure --warmup 30 --runs "$each" \
    --export-json "$out/round-$round.json" --output=null "${named[@]}" >/dev/null
done

# Medians over every round's runs, and their ratio to the C program's.
python3 - "$out"/round-*.json <<'PY'
import json, statistics, sys
times = {}
for path in sys.argv[1:]:
    for r in json.load(open(path))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
medians = {name: statistics.median(t) * 1e3 for name, t in times.items()}
base = medians["hello-c"]
print(f"{'case':<12} {'median ms':>10} {'ratio':>8}")
for name, m in medians.items():
    print(f"{name:<12} {m:10.3f} {m / base:8.2f}")
PY
