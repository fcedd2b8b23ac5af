#!/usr/bin/env bash
# The local controller under load: parallel clients running a mix of
# morvactl commands through the real binary, beside slow and idle
# connections and a probe timing a plain request every 100 ms (see
# load.py). Loopback only, bounded by rounds and time.
#
#   bash bench/load/run.sh [build-dir]     (default build/release)
#
# CLIENTS (16), ROUNDS (10 rounds of 10 commands per client), SLOW (80),
# IDLE (80) and LIMIT (120 seconds, after which no command starts) size it;
# a command may take 30 seconds before it counts as failed.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
[ -f "$build/build.ninja" ] || bash scripts/build.sh release
build=$(cd "$build" && pwd)
cmake --build "$build" --target morvactl zarn-local >/dev/null
command -v python3 >/dev/null || { echo "python3 is missing (scripts/setup.sh)" >&2; exit 2; }

bin=$build/src/morvactl
# ZARN_LOCAL_BIN names another controller program to load, for a comparison.
zarn=${ZARN_LOCAL_BIN:-$build/zarn-local/zarn-local}
source scripts/lib/session.sh

ak=AKBENCHLOAD000000001
sk=bench-load-secret-0001
session_start "$zarn" 0 "$ak" "$sk" --journal "$WORK/journal.jsonl"
tool=("$bin" --hosts_config "$HOSTS")
"${tool[@]}" login -u "$ak" -p "$sk" >/dev/null

# The shared vexa every client reads and deploys: one release, one instance.
"${tool[@]}" register load -m public >/dev/null
mkdir -p "$WORK/app"
"${tool[@]}" release --mkconfig "$WORK/app" >/dev/null
sed -i -e 's/^vexaname: you-vexa-name/vexaname: load/' -e 's/^image: you-app:1.0/image: load-app:1.0/' \
  "$WORK/app/zarn.yaml"
"${tool[@]}" release --config "$WORK/app" >/dev/null
"${tool[@]}" deploy load v1 --region z0 --expect 1 >/dev/null

python3 bench/load/load.py --bin "$bin" --hosts "$HOSTS" --port "$ZARN_PORT" \
  --access-key "$ak" --secret-key "$sk" --journal "$WORK/journal.jsonl" \
  --clients "${CLIENTS:-16}" --rounds "${ROUNDS:-10}" --slow "${SLOW:-80}" --idle "${IDLE:-80}" \
  --limit "${LIMIT:-120}"
