#!/usr/bin/env python3
"""Large bodies at once: CONNECTIONS connections (default 100) each send an
unsigned POST with a body of BODY bytes (default 16 MiB, the default bound)
to a zarn-local of their own, all at the same time, and wait for the
answers. Prints the answers' status lines, the controller's peak resident
memory (VmHWM) and the time it took.

    python3 bench/load/body_flood.py build/release/zarn-local/zarn-local [zarn-local flags...]
"""
import os
import re
import socket
import subprocess
import sys
import threading
import time


def main():
    zarn = subprocess.Popen([sys.argv[1], "--port", "0", "--quiet"] + sys.argv[2:],
                            stdout=subprocess.PIPE)
    port = int(zarn.stdout.readline().decode().rsplit(":", 1)[1])
    connections = int(os.environ.get("CONNECTIONS", "100"))
    body = b"x" * int(os.environ.get("BODY", str(16 << 20)))
    head = b"POST /v1/vexas HTTP/1.1\r\nHost: h\r\nContent-Length: %d\r\n\r\n" % len(body)
    answers = []

    def one():
        with socket.create_connection(("127.0.0.1", port)) as s:
            s.sendall(head + body)
            answers.append(s.recv(64).split(b"\r\n")[0].decode())

    start = time.time()
    threads = [threading.Thread(target=one) for _ in range(connections)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    took = time.time() - start
    with open("/proc/%d/status" % zarn.pid) as f:
        peak = int(re.search(r"VmHWM:\s+(\d+)", f.read()).group(1)) // 1024
    zarn.terminate()
    zarn.wait()
    statuses = sorted(set(answers))
    print("%d answers %s, peak %d MiB, %.2f s" % (len(answers), statuses, peak, took))


if __name__ == "__main__":
    main()
