#!/usr/bin/env bash
# A Docker daemon and an image registry of their own for the image tests.
#
#   docker_env.sh up [DIR]           installs the packages, starts dockerd and
#                                    the registry, prints the settings as
#                                    shell assignments (eval them; they are
#                                    also kept in DIR/env)
#   docker_env.sh image NAME MB      makes the local image NAME from a tar of
#                                    MB megabytes of random data (0: a few bytes)
#   docker_env.sh down [DIR]         stops what up started and removes DIR
#
# The daemon keeps its data, state and socket in DIR (a new folder under
# /tmp by default; socket paths must stay short); nothing of the system's
# own Docker set-up is used. The registry listens on 127.0.0.1 and accepts
# the two registry user names with the password MORVA_REGISTRY_TOKEN.
# Nothing is downloaded besides the Debian packages.
set -euo pipefail

state_file=${MORVA_DOCKER_STATE:-/tmp/morva-docker-env}
token=${MORVA_REGISTRY_TOKEN:-zarn~~~~~registry}

log() { echo "docker_env: $*" >&2; }

install_packages() {
  local missing=()
  for p in docker.io docker-registry apache2-utils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}" >&2
}

free_port() {
  local port
  for port in $(seq 5100 5199); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

wait_for() {  # seconds, command...
  local tries=$(($1 * 10))
  shift
  while ! "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

docker_cli() { docker -H "unix://$dir/docker.sock" "$@"; }

up() {
  dir=${1:-$(mktemp -d /tmp/morva-docker.XXXXXX)}
  mkdir -p "$dir"/{data,exec,registry}
  install_packages
  # The state file lets "down" and "image" find this instance.
  echo "$dir" >"$state_file"

  echo '{}' >"$dir/daemon.json"
  dockerd --config-file "$dir/daemon.json" --storage-driver=vfs --iptables=false --bridge=none \
    --data-root "$dir/data" --exec-root "$dir/exec" --pidfile "$dir/dockerd.pid" \
    -H "unix://$dir/docker.sock" >"$dir/dockerd.log" 2>&1 &
  echo $! >"$dir/dockerd.pid.launch"
  if ! wait_for 60 docker_cli version; then
    log "dockerd did not start; its log:"
    tail -20 "$dir/dockerd.log" >&2
    down "$dir"
    return 1
  fi

  local port
  port=$(free_port)
  htpasswd -Bbc "$dir/htpasswd" __PLOMBRIX__ "$token" 2>/dev/null
  htpasswd -Bb "$dir/htpasswd" __PLOMBRIX_PULL__ "$token" 2>/dev/null
  cat >"$dir/registry.yml" <<EOF
version: 0.1
log:
  level: warn
storage:
  filesystem:
    rootdirectory: $dir/registry
  delete:
    enabled: true
http:
  addr: 127.0.0.1:$port
auth:
  htpasswd:
    realm: zarn-test
    path: $dir/htpasswd
EOF
  docker-registry serve "$dir/registry.yml" >"$dir/registry.log" 2>&1 &
  echo $! >"$dir/registry.pid"
  if ! wait_for 30 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port"; then
    log "the registry did not start; its log:"
    tail -20 "$dir/registry.log" >&2
    down "$dir"
    return 1
  fi

  cat >"$dir/env" <<EOF
export MORVA_E2E_DOCKER_HOST=unix://$dir/docker.sock
export MORVA_E2E_REGISTRY=127.0.0.1:$port
export MORVA_E2E_REGISTRY_TOKEN='$token'
export MORVA_E2E_DOCKER_DIR=$dir
EOF
  cat "$dir/env"
  log "dockerd and the registry on 127.0.0.1:$port are up in $dir"
}

image() {
  local name=$1 mb=${2:-0}
  dir=$(cat "$state_file")
  local src="$dir/image-src.$$"
  mkdir -p "$src"
  echo "$name" >"$src/name.txt"
  [ "$mb" -gt 0 ] && head -c "$((mb * 1024 * 1024))" /dev/urandom >"$src/payload.bin"
  tar -C "$src" -cf "$src.tar" .
  docker_cli import "$src.tar" "$name" >/dev/null
  rm -rf "$src" "$src.tar"
}

stop_pid_file() {  # file, seconds
  [ -f "$1" ] || return 0
  local pid
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null || return 0
  local tries=$(($2 * 10))
  while kill -0 "$pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
    sleep 0.1
    tries=$((tries - 1))
  done
  kill -9 "$pid" 2>/dev/null || true
}

down() {
  dir=${1:-$(cat "$state_file" 2>/dev/null || true)}
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  stop_pid_file "$dir/registry.pid" 10
  # dockerd stops the containerd it started itself.
  stop_pid_file "$dir/dockerd.pid.launch" 30
  rm -rf "$dir"
  rm -f "$state_file"
}

case "${1:-}" in
  up) shift; up "$@" ;;
  image) shift; image "$@" ;;
  down) shift; down "$@" ;;
  *) echo "usage: $0 up [DIR] | image NAME MB | down [DIR]" >&2; exit 2 ;;
esac
