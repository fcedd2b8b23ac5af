#!/usr/bin/env bash
# Reads per second: a keep-alive load of signed GET /v1/regions against
# zarn-local (--quiet, no journal), then the same load against a minimal
# epoll server in C that answers every request with the bytes zarn-local
# answered; prints both rates and their ratio.
#
#   bash bench/load/rps.sh [build tree]    (CONNECTIONS=8 SECONDS_EACH=5,
#                                           ZARN_FLAGS="--workers 0" and such)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
cmake --build "$build" --target zarn-local epoll_anchor keepalive_load >/dev/null
connections=${CONNECTIONS:-8}
seconds=${SECONDS_EACH:-5}
source scripts/lib/session.sh

ak=AKBENCHREADS00000001
sk=bench-reads-secret-0001
# shellcheck disable=SC2086 # the flags are words
session_start "$build/zarn-local/zarn-local" 0 "$ak" "$sk" --quiet ${ZARN_FLAGS:-}
python3 - "$ZARN_PORT" "$ak" "$sk" "$WORK" <<'PY'
import base64, hashlib, hmac, socket, sys
port, ak, sk, work = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
host = "127.0.0.1:%d" % port
sig = base64.urlsafe_b64encode(hmac.new(sk.encode(), ("GET /v1/regions\nHost: %s\n\n" % host).encode(),
                                        hashlib.sha1).digest()).decode()
request = ("GET /v1/regions HTTP/1.1\r\nHost: %s\r\nAuthorization: Kelvo %s:%s\r\n\r\n"
           % (host, ak, sig)).encode()
open(work + "/request", "wb").write(request)
with socket.create_connection(("127.0.0.1", port)) as s:
    s.sendall(request)
    answer = b""
    while b"\r\n\r\n" not in answer:
        answer += s.recv(65536)
    head, _, body = answer.partition(b"\r\n\r\n")
    length = int([l for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")][0].split(b":")[1])
    while len(body) < length:
        body += s.recv(65536)
open(work + "/answer", "wb").write(head + b"\r\n\r\n" + body)
PY
zarn=$("$build/bench/load/keepalive_load" "$ZARN_PORT" "$WORK/request" "$connections" "$seconds")
"$build/bench/load/epoll_anchor" "$WORK/answer" >"$WORK/anchor.out" &
anchor_pid=$!
trap 'kill $anchor_pid 2>/dev/null || true; session_stop' EXIT
for _ in $(seq 50); do grep -q port "$WORK/anchor.out" && break; sleep 0.1; done
anchor=$("$build/bench/load/keepalive_load" "$(awk '{print $2}' "$WORK/anchor.out")" "$WORK/request" \
  "$connections" "$seconds")
echo "zarn-local:   $zarn"
echo "epoll anchor: $anchor"
awk -v z="${zarn%% *}" -v a="${anchor%% *}" 'BEGIN { printf "ratio: %.2f\n", z / a }'
