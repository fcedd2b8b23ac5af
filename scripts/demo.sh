#!/usr/bin/env bash
# A whole session of morvactl against the local controller: log in,
# register a vexa, write and build a release, deploy it, then look at the
# deploys, the listings, the instances and the logs, and log out.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh
bash scripts/build.sh release

bin=$root/build/release/src/morvactl
zarn=$root/build/release/zarn-local/zarn-local
port=3214  # where `morvactl --local` looks for the controller

source scripts/lib/session.sh

if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "port $port is already in use; stop what listens there and run again" >&2
  exit 1
fi

ak=AKDEMO00000000000001
sk=demo-secret-key-0001
session_start "$zarn" "$port" "$ak" "$sk"
echo "zarn-local listens on 127.0.0.1:$port"
work=$WORK

# Runs one command as a user would type it, under the name morvactl.
m() {
  printf '\n$ morvactl %s\n' "$*"
  (exec -a morvactl "$bin" --local "$@")
}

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

echo
echo "session finished; zarn-local stops now"
