#!/usr/bin/env bash
# The whole `morvactl --hosts_config FILE list` process against the local
# controller holding VEXAS vexas (default 20), next to `curl -s` of the
# same signed URL, with hyperfine.
# Prints both medians and their ratio; the target is at most 1.1 up to
# 1000 vexas and 1.3 at 20,000.
#
#   bash bench/list_vs_curl/run.sh [build-dir]     (default build/release)
#   VEXAS=20000 CPU=3 bash bench/list_vs_curl/run.sh build/release
#
# ROUNDS=N (default 5) alternates the two commands in N rounds of RUNS/N
# runs each and pools the times, so that a change of load on the machine
# weighs on both alike. CPU=N runs both clients on core N and the controller
# on the other cores: on a busy machine the tool's request thread then
# starts beside the waiting main thread instead of queueing for another
# core.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
[ -f "$build/build.ninja" ] || bash scripts/build.sh release
cmake --build "$build" --target morvactl zarn-local >/dev/null
for tool in hyperfine curl openssl python3 taskset; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh)" >&2; exit 2; }
done

case $build in /*) ;; *) build=$PWD/$build ;; esac
bin=$build/src/morvactl
zarn=$build/zarn-local/zarn-local
source scripts/lib/session.sh

ak=AKBENCHLIST000000001
sk=bench-list-secret-0001
session_start "$zarn" 0 "$ak" "$sk"
work=$WORK
port=$ZARN_PORT
tool=("$bin" --hosts_config "$work/hosts.json")
"${tool[@]}" login -u "$ak" -p "$sk" >/dev/null
vexas=${VEXAS:-20}
seq "$vexas" | xargs -P 8 -I{} "${tool[@]}" register "bench-vexa-{}" --mode public >/dev/null

# The same request as the tool's: GET /v1/vexas, signed over method, path
# and host.
url="http://127.0.0.1:$port/v1/vexas"
signature=$(printf 'GET /v1/vexas\nHost: 127.0.0.1:%s\n\n' "$port" |
  openssl dgst -sha1 -hmac "$sk" -binary | base64 | tr '+/' '-_')
auth="Authorization: Kelvo $ak:$signature"
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "$auth" "$url")" = 200 ] ||
  { echo "the controller refused curl's request" >&2; exit 1; }
[ "$("${tool[@]}" list | grep -c '^bench-vexa-')" -eq "$vexas" ] || { echo "list lacks the vexas" >&2; exit 1; }

runs=${RUNS:-300}
rounds=${ROUNDS:-5}
pin=()
if [ -n "${CPU:-}" ]; then
  pin=(taskset -c "$CPU")
  others=$(python3 -c "import os; print(','.join(str(c) for c in sorted(os.sched_getaffinity(0)) if c != $CPU))")
  taskset -a -p -c "$others" "$ZARN_PID" >/dev/null
fi
for round in $(seq "$rounds"); do
  "${pin[@]}" hyperfine --shell=none --warmup 20 --runs $((runs / rounds)) \
    --export-json "$work/round-$round.json" \
    -n "morvactl list" "${tool[*]} list" \
    -n "curl -s" "curl -s -H '$auth' $url" >/dev/null
done

python3 - "$work"/round-*.json <<'PY'
import json, statistics, sys
times = {}
for path in sys.argv[1:]:
    for r in json.load(open(path))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
print("| Command | Median | Mean | Runs |")
print("|:---|---:|---:|---:|")
for name, t in times.items():
    print(f"| `{name}` | {statistics.median(t) * 1e3:.2f} ms | {statistics.mean(t) * 1e3:.2f} ms | {len(t)} |")
tool, curl = (statistics.median(times[n]) * 1e3 for n in ("morvactl list", "curl -s"))
print(f"\nmedian: morvactl list {tool:.3f} ms, curl -s {curl:.3f} ms, "
      f"ratio {tool / curl:.2f} (target <= 1.10 up to 1000 vexas, 1.30 at 20,000)")
PY
