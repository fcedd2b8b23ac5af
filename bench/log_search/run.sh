#!/usr/bin/env bash
# Log search on a 1,000,000-record answer served by the local controller:
# `morvactl log --show simple` (and `--show json`) against curl and jq
# printing the same lines from the same answer. Times with hyperfine, peak
# memory with /usr/bin/time -v.
#
#   bash bench/log_search/run.sh [records]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
records=${1:-1000000}

bash scripts/setup.sh
# jq and GNU time serve only this benchmark.
need=()
command -v jq >/dev/null || need+=(jq)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi
bash scripts/build.sh release

bin=$root/build/release/src/morvactl
zarn=$root/build/release/zarn-local/zarn-local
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

hyperfine --warmup 1 --runs 5 --export-markdown "$work/simple.md" \
  -n "morvactl log --show simple" "$tool --show simple" \
  -n "curl | jq -r .records[].message" "curl -s '$url' | jq -r '.records[].message'"
hyperfine --warmup 1 --runs 5 --export-markdown "$work/json.md" \
  -n "morvactl log --show json" "$tool --show json" \
  -n "curl | jq -c .records[]" "curl -s '$url' | jq -c '.records[]'"

peak() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
simple_kb=$(peak $tool --show simple)
json_kb=$(peak $tool --show json)

echo
cat "$work/simple.md" "$work/json.md"
echo
echo "answer size:            $((answer_bytes / 1024)) KiB"
echo "peak memory, simple:    $simple_kb KiB ($(awk "BEGIN {printf \"%.2f\", $simple_kb * 1024 / $answer_bytes}")x the answer)"
echo "peak memory, json:      $json_kb KiB ($(awk "BEGIN {printf \"%.2f\", $json_kb * 1024 / $answer_bytes}")x the answer)"
