#!/usr/bin/env bash
# Peak memory of whole commands on answers of a million records: `log`
# (plain messages, messages with tabs, messages with quotes, backslashes
# and non-ASCII), `list`, `release <vexa>` (its table, its JSON form and
# its -d form) and `instance <vexa> --all` (its table and its JSON form), each against a loopback server that
# sends a prepared answer with its length stated. Prints each command's
# peak resident memory (GNU time, the least and the most of REPEAT runs:
# the record list's room follows the text that has arrived, so it moves
# with the pace of the transfer) against the answer's size; the output
# goes to /dev/null. With several build folders each gets its columns,
# measured on the same answers.
#
#   bash bench/command_memory/run.sh [build-dir...]     (default build/release)
#   RECORDS=100000 REPEAT=5 bash bench/command_memory/run.sh build/release other/build
set -euo pipefail
cd "$(dirname "$0")/../.."
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(build/release)
records=${RECORDS:-1000000}
repeat=${REPEAT:-3}
[ -x /usr/bin/time ] || { echo "GNU time is missing (apt-get install time)" >&2; exit 2; }
for build in "${builds[@]}"; do
  [ -x "$build/src/morvactl" ] || { echo "no $build/src/morvactl" >&2; exit 2; }
done
here=$PWD/bench/command_memory

work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work MORVACTL_ACCESS_KEY=AKBENCHMEMORY0000001 MORVACTL_SECRET_KEY=bench-memory-secret
unset LOCALAPPDATA APPDATA

header="| command | answer | answer MB |"
rule="|---|---|---|"
for build in "${builds[@]}"; do
  header+=" peak, $build | / answer |"
  rule+="---|---|"
done
echo "$header"
echo "$rule"
run() {  # kind, then the command's arguments
  local kind=$1
  shift
  python3 "$here/answers.py" make "$kind" "$records" "$work/answer.json"
  rm -f "$work/port"
  python3 "$here/answers.py" serve "$work/answer.json" "$work/port" &
  server=$!
  while [ ! -s "$work/port" ]; do sleep 0.05; done
  printf '{"zarn-controller": "http://127.0.0.1:%s"}\n' "$(cat "$work/port")" >"$work/hosts.json"
  local bytes line peaks build
  bytes=$(stat -c %s "$work/answer.json")
  line=$(awk -v c="$*" -v k="$kind" -v b="$bytes" 'BEGIN { printf "| `%s` | %s | %.1f |", c, k, b / 1e6 }')
  for build in "${builds[@]}"; do
    peaks=()
    for _ in $(seq "$repeat"); do
      peaks+=("$(/usr/bin/time -f %M "$build/src/morvactl" --hosts_config "$work/hosts.json" "$@" \
        2>&1 >/dev/null | tail -1)")
    done
    line+=$(printf '%s\n' "${peaks[@]}" | sort -n | awk -v b="$bytes" '
      NR == 1 { lo = $1 } { hi = $1 }
      END { printf " %.0f-%.0f MB | %.2f-%.2f |", lo * 1024 / 1e6, hi * 1024 / 1e6, lo * 1024 / b, hi * 1024 / b }')
  done
  echo "$line"
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=
}
log=(log bench v1 --region z0 --size "$records")
run log-plain "${log[@]}" --show simple
run log-plain "${log[@]}" --show json
run log-tabs "${log[@]}" --show simple
run log-escapes "${log[@]}" --show simple
run log-escapes "${log[@]}" --show json
run list list
run release release bench
run release release bench --json
run release-detail release bench -d
run instance instance bench --all
run instance instance bench --all --json
