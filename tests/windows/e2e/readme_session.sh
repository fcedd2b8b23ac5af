#!/usr/bin/env bash
# The records runtime's session of scripts/demo.sh (the one the README
# offers first), from its login to its logout as it stands there (the
# docker runtime's, indented in a function, is not taken), run once with
# the Linux program and once with morvactl.exe under Wine, each against a fresh
# local controller whose clock starts at the same time. The two outputs
# must be the same line for line apart from the working folder, which the
# Windows program writes as a Windows path, and the local time stamps.
#
# usage: readme_session.sh DEMO_SCRIPT LINUX_MORVACTL WINE_SHIM ZARN_LOCAL
set -euo pipefail
demo=$1 linux=$(realpath "$2") shim=$(realpath "$3") zarn=$(realpath "$4")

ak=AKDEMO00000000000001
sk=demo-secret-key-0001
session=$(sed -n '/^m login/,/^m logout/p' "$demo")
if [ -z "$session" ]; then
  echo "no session from 'm login' to 'm logout' in $demo" >&2
  exit 1
fi

scratch=$(mktemp -d)
zarn_pid=
cleanup() {
  if [ -n "$zarn_pid" ]; then
    kill "$zarn_pid" 2>/dev/null || true
    wait "$zarn_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Starts a controller on a free port and writes a hosts file naming it.
start_zarn() {
  local dir=$1
  printf '{"%s": "%s"}\n' "$ak" "$sk" >"$dir/keys.json"
  # The log exists before it is read: the controller's own redirection
  # happens in the background, maybe after the first look.
  : >"$dir/zarn.log"
  "$zarn" --port 0 --keys "$dir/keys.json" --start-time 2016-10-14T03:00:00Z \
    >>"$dir/zarn.log" 2>&1 &
  zarn_pid=$!
  local port=
  # Up to 30 s: a loaded machine may start it slowly.
  for _ in $(seq 300); do
    port=$(sed -n 's/^zarn-local listening on http:\/\/[0-9.]*:\([0-9]*\).*/\1/p' "$dir/zarn.log")
    [ -n "$port" ] && break
    kill -0 "$zarn_pid" 2>/dev/null || { cat "$dir/zarn.log" >&2; exit 1; }
    sleep 0.1
  done
  [ -n "$port" ] || { echo "zarn-local gave no port" >&2; exit 1; }
  printf '{"zarn-controller": "http://127.0.0.1:%s", "zarn-host": "127.0.0.1:%s", "indexd": ""}\n' \
    "$port" "$port" >"$dir/hosts.json"
}

stop_zarn() {
  kill "$zarn_pid" 2>/dev/null || true
  wait "$zarn_pid" 2>/dev/null || true
  zarn_pid=
}

# Runs the session with one program in a fresh folder $scratch/work and
# prints its output, with the folder and the local time stamps made
# neutral: "<work>" for the folder, in either form, with "/" between the
# names under it.
run_session() {
  local program=$1 work=$scratch/work
  rm -rf "$work"
  mkdir -p "$work/home"
  start_zarn "$work"
  (
    cd "$work"
    export HOME=$work/home
    unset LOCALAPPDATA APPDATA
    m() {
      printf '\n$ morvactl %s\n' "$*"
      (exec -a morvactl "$program" --hosts_config "$work/hosts.json" "$@")
    }
    eval "$session"
  ) >"$scratch/session.out" 2>&1 || { cat "$scratch/session.out" >&2; exit 1; }
  stop_zarn
  WORK=$work WINDOWS_WORK="Z:${work//\//\\}" perl -pe '
    s{\Q$ENV{WINDOWS_WORK}\E((?:\\[\w.-]+)*)}{"<work>" . ($1 =~ tr#\\#/#r)}ge;
    s{\Q$ENV{WORK}\E}{<work>}g;
    s{\d{4}/\d\d/\d\d \d\d:\d\d:\d\d}{<time>}g;' "$scratch/session.out"
}

run_session "$linux" >"$scratch/linux.out"
run_session "$shim" >"$scratch/windows.out"
if ! diff -u "$scratch/linux.out" "$scratch/windows.out"; then
  echo "the session's output differs between the Linux program (-) and morvactl.exe (+)" >&2
  exit 1
fi
echo "$(grep -c '^\$ morvactl' "$scratch/linux.out") commands, the same output from both programs"
