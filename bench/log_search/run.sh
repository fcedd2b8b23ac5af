#!/usr/bin/env bash
# Log search on a 1,000,000-record answer served by the local controller:
# `morvactl log --show simple` (and `--show json`) against the transfer of
# the same answer alone (`curl -s -o /dev/null`), warm and after 2 s idle,
# and against curl and jq printing the same lines. Times with hyperfine,
# peak memory with /usr/bin/time -v.
#
#   bash bench/log_search/run.sh [records]
#   CPU=3 JQ=0 BUILD=build/release bash bench/log_search/run.sh
#   CPU=3 JQ=0 BEFORE=other/build bash bench/log_search/run.sh
#
# CPU=N runs each pair on core N and the controller on the other cores;
# JQ=0 leaves out the comparison with jq, which takes minutes. The
# commands take turns in ROUNDS rounds (default 5), so that a change in the
# machine's load falls on all of them alike; BEFORE=DIR times the
# morvactl of another build in the same rounds, against the same answer.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
records=${1:-1000000}

# BUILD=DIR times the build in DIR as it is; by default build/release is
# set up and built first.
build=${BUILD:-}
[ -n "$build" ] || bash scripts/setup.sh
# jq and GNU time serve only this benchmark.
need=()
command -v jq >/dev/null || need+=(jq)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi
if [ -z "$build" ]; then
  bash scripts/build.sh release
  build=build/release
fi
case $build in /*) ;; *) build=$root/$build ;; esac

bin=$build/src/morvactl
zarn=$build/zarn-local/zarn-local
source scripts/lib/session.sh

ak=AKBENCH0000000000001
sk=bench-secret-key-0001
session_start "$zarn" 0 "$ak" "$sk" --debug --seed-logs "$records"
work=$WORK
port=$ZARN_PORT
"$bin" --hosts_config "$work/hosts.json" login -u "$ak" -p "$sk" >/dev/null

# The same search unsigned, through the controller's debug entry for the account.
query="from=&instance_id=&keyword=&size=$records&to=&type="
url="http://127.0.0.1:$port/debug/as/$ak/v1/vexas/bench/releases/v1/regions/z0/logs/search?$query"
tool="$bin --hosts_config $work/hosts.json log bench v1 --region z0 --size $records"

curl -s "$url" >"$work/answer.json"
answer_bytes=$(wc -c <"$work/answer.json")
got=$($tool --show simple | wc -l)
echo "answer: $answer_bytes bytes, $got lines printed by morvactl"
[ "$got" -eq "$records" ] || { echo "expected $records lines" >&2; exit 1; }
cmp <($tool --show simple) <(jq -r '.records[].message' "$work/answer.json") ||
  { echo "simple output differs from jq's" >&2; exit 1; }

pin=()
if [ -n "${CPU:-}" ]; then
  pin=(taskset -c "$CPU")
  others=$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0)) if c != $CPU))")
  taskset -a -p -c "$others" "$ZARN_PID" >/dev/null
fi

# Against the transfer alone, warm and after 2 s idle: a machine that
# takes freed memory back makes the first touch of fresh pages dearer.
before=${BEFORE:-}
case $before in ''|/*) ;; *) before=$root/$before ;; esac
rounds=${ROUNDS:-5}
for show in simple json; do
  others=()
  [ -z "$before" ] ||
    others=(-n "before: morvactl log --show $show" "${tool/#$bin/$before/src/morvactl} --show $show")
  for round in $(seq "$rounds"); do
    "${pin[@]}" hyperfine -N --warmup 1 --runs 3 --export-json "$work/warm-$show-$round.json" \
      -n "morvactl log --show $show" "$tool --show $show" "${others[@]}" \
      -n "curl -s -o /dev/null" "curl -s -o /dev/null $url" >/dev/null
    "${pin[@]}" hyperfine -N --runs 2 --prepare "sleep 2" \
      --export-json "$work/idle-$show-$round.json" \
      -n "morvactl log --show $show" "$tool --show $show" "${others[@]}" \
      -n "curl -s -o /dev/null" "curl -s -o /dev/null $url" >/dev/null
  done
done
python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
print("| form | measured | morvactl median | transfer alone median | ratio | before | ratio | target |")
print("|---|---|---|---|---|---|---|---|")
for show, target in (("simple", 1.5), ("json", 2.0)):
    for when in ("warm", "idle"):
        runs = {}
        for r in range(1, rounds + 1):
            for res in json.load(open(f"{work}/{when}-{show}-{r}.json"))["results"]:
                runs.setdefault(res["command"], []).extend(res["times"])
        tool = statistics.median(runs[f"morvactl log --show {show}"])
        curl = statistics.median(runs["curl -s -o /dev/null"])
        old = runs.get(f"before: morvactl log --show {show}")
        was = f"{statistics.median(old) * 1e3:.0f} ms | {statistics.median(old) / curl:.2f}" if old else " | "
        label = "warm" if when == "warm" else "after 2 s idle"
        print(f"| `--show {show}` | {label} | {tool * 1e3:.0f} ms | {curl * 1e3:.0f} ms | "
              f"{tool / curl:.2f} | {was} | {target} |")
PY

if [ "${JQ:-1}" != 0 ]; then
  hyperfine --warmup 1 --runs 5 --export-markdown "$work/simple.md" \
    -n "morvactl log --show simple" "$tool --show simple" \
    -n "curl | jq -r .records[].message" "curl -s '$url' | jq -r '.records[].message'"
  hyperfine --warmup 1 --runs 5 --export-markdown "$work/json.md" \
    -n "morvactl log --show json" "$tool --show json" \
    -n "curl | jq -c .records[]" "curl -s '$url' | jq -c '.records[]'"
fi

peak() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
simple_kb=$(peak $tool --show simple)
json_kb=$(peak $tool --show json)
if [ -n "$before" ]; then
  before_tool=${tool/#$bin/$before/src/morvactl}
  before_simple_kb=$(peak $before_tool --show simple)
  before_json_kb=$(peak $before_tool --show json)
fi

echo
[ "${JQ:-1}" = 0 ] || cat "$work/simple.md" "$work/json.md"
echo
echo "answer size:            $((answer_bytes / 1024)) KiB"
echo "peak memory, simple:    $simple_kb KiB ($(awk "BEGIN {printf \"%.2f\", $simple_kb * 1024 / $answer_bytes}")x the answer)"
echo "peak memory, json:      $json_kb KiB ($(awk "BEGIN {printf \"%.2f\", $json_kb * 1024 / $answer_bytes}")x the answer)"
if [ -n "$before" ]; then
  echo "before, simple:         $before_simple_kb KiB ($(awk "BEGIN {printf \"%.2f\", $before_simple_kb * 1024 / $answer_bytes}")x the answer)"
  echo "before, json:           $before_json_kb KiB ($(awk "BEGIN {printf \"%.2f\", $before_json_kb * 1024 / $answer_bytes}")x the answer)"
fi
