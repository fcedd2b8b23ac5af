# Shared by the scripts that run the tool against a local controller of
# their own: a scratch folder, zarn-local started there and stopped when the
# script ends, and a HOME of the script's own so the user's stored keys are
# never touched.
#
#   source scripts/lib/session.sh
#   session_start ZARN_BIN PORT ACCESS_KEY SECRET_KEY [zarn-local flags...]
#
# sets WORK (the scratch folder, removed at exit), ZARN_PORT (the bound
# port; PORT 0 picks a free one) and HOSTS (a host configuration file that
# points the tool at that port).

WORK=$(mktemp -d)
ZARN_PID=
session_stop() {
  if [ -n "$ZARN_PID" ]; then
    kill "$ZARN_PID" 2>/dev/null || true
    wait "$ZARN_PID" 2>/dev/null || true
    ZARN_PID=
  fi
  rm -rf "$WORK"
}
trap session_stop EXIT

session_start() {
  local zarn=$1 port=$2 ak=$3 sk=$4
  shift 4
  printf '{"%s": "%s"}\n' "$ak" "$sk" >"$WORK/keys.json"
  "$zarn" --port "$port" --keys "$WORK/keys.json" "$@" >"$WORK/zarn-local.log" 2>&1 &
  ZARN_PID=$!
  # The first line zarn-local prints is the address it listens on.
  local first
  for _ in $(seq 600); do
    first=$(head -n 1 "$WORK/zarn-local.log" 2>/dev/null || true)
    case "$first" in
      *"listening on http://"*) ZARN_PORT=${first##*:}; break ;;
    esac
    kill -0 "$ZARN_PID" 2>/dev/null || { cat "$WORK/zarn-local.log" >&2; return 1; }
    sleep 0.1
  done
  [ -n "${ZARN_PORT:-}" ] || { echo "zarn-local did not start" >&2; return 1; }
  HOSTS=$WORK/hosts.json
  printf '{"zarn-controller": "http://127.0.0.1:%s"}\n' "$ZARN_PORT" >"$HOSTS"
  export HOME=$WORK/home
  unset LOCALAPPDATA APPDATA
  mkdir -p "$HOME"
}
