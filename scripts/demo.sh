#!/usr/bin/env bash
# A whole session of morvactl against the local controller. With a Docker
# daemon of its own (scripts/docker_env.sh) the release really runs: a
# small app is pushed, released, deployed with two instances, asked
# through the app router, read back in the logs, scaled to three and
# unregistered. Where no daemon can be had (or MORVA_DEMO_RUNTIME=records
# asks for it) it says why and runs the session of the records runtime:
# log in, register a vexa, write and build a release, deploy it, then look
# at the deploys, the listings, the instances and the logs, and log out.
# Whatever it started is stopped when it ends, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
bash scripts/build.sh release morvactl zarn-local

bin=$root/build/release/src/morvactl
zarn=$root/build/release/zarn-local/zarn-local
port=3214  # where `morvactl --local` looks for the controller

source scripts/lib/session.sh

docker_dir=
demo_stop_docker() {
  if [ -n "$docker_dir" ]; then
    bash scripts/docker_env.sh down "$docker_dir" >/dev/null 2>&1 || true
    rm -rf "$docker_dir"
    docker_dir=
  fi
}
demo_stop() {
  local status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 130 ] && [ -s "$WORK/zarn-local.log" ]; then
    echo "the demo failed; the last lines of zarn-local:" >&2
    tail -n 20 "$WORK/zarn-local.log" >&2
  fi
  session_stop
  demo_stop_docker
}
trap demo_stop EXIT
trap 'exit 130' INT TERM

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "port $port is already in use; stop what listens there and run again" >&2
  exit 1
fi

ak=AKDEMO00000000000001
sk=demo-secret-key-0001
work=$WORK

# Runs one command as a user would type it, under the name morvactl.
m() {
  printf '\n$ morvactl %s\n' "$*"
  (exec -a morvactl "$bin" --local "$@")
}

# Starts the image tests' daemon and registry; why says what came of it.
why=
docker_up() {
  if [ "${MORVA_DEMO_RUNTIME:-docker}" = records ]; then
    why="MORVA_DEMO_RUNTIME=records asks for it"
    return 1
  fi
  if [[ $("$zarn" --help) != *--runtime* ]]; then
    why="this zarn-local has no docker runtime (its --help names no --runtime)"
    return 1
  fi
  docker_dir=$(mktemp -d /tmp/morva-demo.XXXXXX)
  local settings log=$WORK/docker_env.log
  if ! settings=$(MORVA_DOCKER_STATE=$docker_dir/state bash scripts/docker_env.sh up \
    "$docker_dir" 2>"$log"); then
    # What docker_env said, and the last line of what it showed.
    local said last
    said=$(grep -m1 '^docker_env: ' "$log" | sed 's/^docker_env: //; s/; its log:$//' || true)
    last=$(tail -n 1 "$log" | sed 's/^ *//')
    why="no Docker daemon could be started here: ${said:-$last}"
    [ -z "$said" ] || [[ $said == *"$last"* ]] || why+=": $last"
    demo_stop_docker
    return 1
  fi
  eval "$settings"
  why="a Docker daemon of the demo's own at $MORVA_E2E_DOCKER_HOST, its registry at $MORVA_E2E_REGISTRY"
}

# Runs a docker command of the demo's daemon, shown as typed.
d() {
  local shown=docker arg
  for arg in "$@"; do
    if [[ $arg == *' '* ]]; then shown+=" '$arg'"; else shown+=" $arg"; fi
  done
  printf '\n$ %s\n' "$shown"
  docker "$@"
}

# Asks the app through the router, as a browser at demo.localhost would.
ask_app() {
  printf '\n$ curl -H "Host: demo.localhost" http://127.0.0.1:%s/\n' "$apps_port"
  curl -sS --max-time 10 -H 'Host: demo.localhost' "http://127.0.0.1:$apps_port/"
}

# The release of the demo app: the port it listens on, its health path
# and a greeting it answers with.
write_release() {
  mkdir -p "$work/app"
  cat >"$work/app/zarn.yaml" <<'EOF'
vexaname: demo
verstr: v1
desc: the demo app
image: demo-app:1.0
flavor: C1M1
port: 8080
health_check:
  path: /health
  timeout: 3
env:
  global:
    - key: GREETING
      value: hello from the demo app
log_file_paths: []
EOF
  printf '\n$ cat zarn.yaml\n'
  cat "$work/app/zarn.yaml"
}

docker_session() {
  bash scripts/build.sh release zarn_test_app >/dev/null
  session_start "$zarn" "$port" "$ak" "$sk" --runtime docker --docker-host "$MORVA_E2E_DOCKER_HOST" \
    --registry "$MORVA_E2E_REGISTRY" --registry-token "$MORVA_E2E_REGISTRY_TOKEN" --apps-port 0
  apps_port=$(sed -n 's/^apps on http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$WORK/zarn-local.log")
  echo "zarn-local listens on 127.0.0.1:$port, the apps on 127.0.0.1:$apps_port"
  export DOCKER_HOST=$MORVA_E2E_DOCKER_HOST
  # The app: one static program, the image's only file.
  mkdir -p "$work/image"
  cp "$root/build/release/tests/e2e/docker/zarn_test_app" "$work/image/app"
  tar -C "$work/image" -cf "$work/image.tar" app
  docker import -c 'CMD ["/app"]' "$work/image.tar" demo-app:1.0 >/dev/null

  m login -u "$ak" -p "$sk"
  m register demo -m public -d "A vexa of the demo"
  m push demo-app:1.0
  m image
  write_release
  m release --config "$work/app"
  m deploy demo v1 --region z0 --expect 2 --wait --timeout 2m
  m instance demo --all
  d ps --format '{{.Label "zarn.instance"}}  {{.Image}}  {{.Status}}  {{.Ports}}'
  ask_app
  ask_app
  m log demo v1 --region z0
  m deploy demo v1 --region z0 --expect 3 --wait --timeout 2m
  m instance demo --all
  m unregister demo
  # zarn-local removes the containers right after it answers.
  for _ in $(seq 100); do
    [ -z "$(docker ps -aq --filter label=zarn.vexa=demo)" ] && break
    sleep 0.2
  done
  d ps -a --filter label=zarn.vexa=demo --format '{{.Label "zarn.instance"}}  {{.Status}}'
  m logout
  cat <<'EOF'

session finished; zarn-local, the daemon and the registry stop now.
To try next:
  eval "$(bash scripts/docker_env.sh up)"    a daemon and a registry of your own
  build/release/zarn-local/zarn-local --runtime docker \
    --docker-host "$MORVA_E2E_DOCKER_HOST" --registry "$MORVA_E2E_REGISTRY" \
    --registry-token "$MORVA_E2E_REGISTRY_TOKEN" --apps-port 8080
  DOCKER_HOST=$MORVA_E2E_DOCKER_HOST morvactl --local push <your image:tag>, release
  and deploy it, then open http://<vexa>.localhost:8080/ in a browser;
  morvactl --local log <vexa> v1 -r z0 --follow    its output as it comes;
  bash scripts/docker_env.sh down                  the daemon and the registry stop.
See zarn-local/README.md for the runtimes and the app router.
EOF
}

if docker_up; then
  echo "$why"
  docker_session
  exit 0
fi
echo "$why"
echo "so the session runs on the records runtime, where a deploy only records its instances"

session_start "$zarn" "$port" "$ak" "$sk"
echo "zarn-local listens on 127.0.0.1:$port"

m login -u "$ak" -p "$sk"
m register demo -m public -d "A vexa of the demo"
m list
m region
m flavor

mkdir -p "$work/app"
m release --mkconfig "$work/app"
# The release this session builds: its vexa, image, health check and an
# environment variable for every region.
sed -i \
  -e 's/^vexaname: you-vexa-name/vexaname: demo/' \
  -e 's/^image: you-app:1.0/image: demo-app:1.0/' \
  -e 's/^desc:  #/desc: first release #/' \
  -e 's/^  #path: \/health/  path: \/health/' \
  -e 's/^  #timeout: 3/  timeout: 3/' \
  -e 's/^env:  #/env: #/' \
  -e 's/^  # global:/  global:/' \
  -e '0,/^  #   - key: ENV_KEY/s//    - key: ENV_KEY/' \
  -e '0,/^  #     value: ENV_VALUE/s//      value: ENV_VALUE/' \
  "$work/app/zarn.yaml"
m release --config "$work/app"
m release demo

m deploy demo v1 --region z0 --expect 2
m deploy demo v1 --region z1 --expect 1
m deploy demo --all
m release demo v1 -d
m instance demo --all
m log demo v1 --region z0
m log demo v1 --region z0 --show detail --size 3
m logout

cat <<EOF

session finished; zarn-local stops now.
To try next:
  build/release/zarn-local/zarn-local, then morvactl --local ... as above, with
  morvactl --local log demo v1 -r z0 --follow  the logs as they come, and
  morvactl --local deploy demo v1 -r z0 -e 3 --wait  a deploy waited for;
  bash scripts/demo.sh where a Docker daemon can run (it needs root or sudo) and
  zarn-local has its docker runtime: the release really runs, and its app answers
  through the app router.
See README.md and zarn-local/README.md.
EOF
