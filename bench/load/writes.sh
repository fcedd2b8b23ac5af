#!/usr/bin/env bash
# Durable writes per second: zarn-local with --state (SQLite, WAL, one
# synchronous transaction per change) holding 200 vexas, and 8 keep-alive
# connections changing a vexa's description, each change acknowledged
# only once it is on the disk.
#
#   bash bench/load/writes.sh [build tree] (CONNECTIONS=8 SECONDS_EACH=5 VEXAS=200,
#                                           ZARN_FLAGS="--workers 0" and such)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
cmake --build "$build" --target zarn-local keepalive_load >/dev/null
source scripts/lib/session.sh

ak=AKBENCHWRITES0000001
sk=bench-writes-secret-0001
# shellcheck disable=SC2086 # the flags are words
session_start "$build/zarn-local/zarn-local" 0 "$ak" "$sk" --quiet --state "$WORK/state.db" ${ZARN_FLAGS:-}
python3 - "$ZARN_PORT" "$ak" "$sk" "$WORK" "${VEXAS:-200}" <<'PY'
import base64, hashlib, hmac, socket, sys
port, ak, sk, work, vexas = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
host = "127.0.0.1:%d" % port

def signed(method, path, body):
    text = "%s %s\nHost: %s\nContent-Type: application/json\n\n%s" % (method, path, host, body)
    sig = base64.urlsafe_b64encode(hmac.new(sk.encode(), text.encode(), hashlib.sha1).digest())
    return ("%s %s HTTP/1.1\r\nHost: %s\r\nAuthorization: Kelvo %s:%s\r\n"
            "Content-Type: application/json\r\nContent-Length: %d\r\n\r\n%s"
            % (method, path, host, ak, sig.decode(), len(body), body)).encode()

with socket.create_connection(("127.0.0.1", port)) as s:
    for i in range(vexas):
        s.sendall(signed("POST", "/v1/vexas", '{"name":"v%d","mode":"PUBLIC"}' % i))
        if not s.recv(65536).startswith(b"HTTP/1.1 200 "):
            sys.exit("could not make vexa v%d" % i)
open(work + "/write", "wb").write(signed("POST", "/v1/vexas/v7/desc", '{"desc":"changed"}'))
PY
echo "durable writes: $("$build/bench/load/keepalive_load" "$ZARN_PORT" "$WORK/write" \
  "${CONNECTIONS:-8}" "${SECONDS_EACH:-5}")"
