#!/usr/bin/env bash
# The whole `morvactl --hosts_config FILE list` process against the local
# controller, next to `curl -s` of the same signed URL, with hyperfine.
# Prints both medians and their ratio; the target is at most 1.2.
#
#   bash bench/list_vs_curl/run.sh [build-dir]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
[ -f "$build/build.ninja" ] || bash scripts/build.sh release
cmake --build "$build" --target morvactl zarn-local >/dev/null
for tool in hyperfine curl openssl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh)" >&2; exit 2; }
done

bin=$PWD/$build/src/morvactl
zarn=$PWD/$build/zarn-local/zarn-local
work=$(mktemp -d)
zarn_pid=
cleanup() {
  if [ -n "$zarn_pid" ]; then
    kill "$zarn_pid" 2>/dev/null || true
    wait "$zarn_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
ak=AKBENCHLIST000000001
sk=bench-list-secret-0001
printf '{"%s": "%s"}\n' "$ak" "$sk" >"$work/keys.json"
printf '{"zarn-controller": "http://127.0.0.1:%s"}\n' "$port" >"$work/hosts.json"
"$zarn" --port "$port" --keys "$work/keys.json" >"$work/zarn-local.log" 2>&1 &
zarn_pid=$!
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$zarn_pid" 2>/dev/null || { cat "$work/zarn-local.log" >&2; exit 1; }
  sleep 0.1
done

export HOME=$work/home
unset LOCALAPPDATA APPDATA
mkdir -p "$HOME"
tool=("$bin" --hosts_config "$work/hosts.json")
"${tool[@]}" login -u "$ak" -p "$sk" >/dev/null
for i in $(seq 20); do
  "${tool[@]}" register "bench-vexa-$i" --mode public >/dev/null
done

# The same request as the tool's: GET /v1/vexas, signed over method, path
# and host.
url="http://127.0.0.1:$port/v1/vexas"
signature=$(printf 'GET /v1/vexas\nHost: 127.0.0.1:%s\n\n' "$port" |
  openssl dgst -sha1 -hmac "$sk" -binary | base64 | tr '+/' '-_')
auth="Authorization: Kelvo $ak:$signature"
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "$auth" "$url")" = 200 ] ||
  { echo "the controller refused curl's request" >&2; exit 1; }
"${tool[@]}" list | grep -q bench-vexa-20 || { echo "list lacks the vexas" >&2; exit 1; }

hyperfine --shell=none --warmup 20 --runs "${RUNS:-300}" --export-csv "$work/list.csv" \
  --export-markdown "$work/list.md" \
  -n "morvactl list" "${tool[*]} list" \
  -n "curl -s" "curl -s -H '$auth' $url" >/dev/null

# The CSV's fourth column is the median in seconds.
median() { awk -F, -v row="$1" 'NR == row + 1 { print $4 * 1000 }' "$work/list.csv"; }
tool_ms=$(median 1)
curl_ms=$(median 2)
cat "$work/list.md"
echo
awk -v t="$tool_ms" -v c="$curl_ms" 'BEGIN {
  printf "median: morvactl list %.3f ms, curl -s %.3f ms, ratio %.2f (target <= 1.20)\n", t, c, t / c
}'
