#!/usr/bin/env python3
"""Load on a local controller: parallel clients running a mix of morvactl
commands, beside connections that send their heads a byte at a time and
connections that only stay open, and a probe that times one plain request
every 100 ms. Loopback only; bounded by the number of rounds and by a time
limit after which no command is started.

Prints the commands run and failed, requests per second (counted in the
controller's journal), the command times, the probe's times, and how often
the controller cut the slow and idle connections. Exits with status 1 when
a command or a probe failed.
"""
import argparse
import base64
import hashlib
import hmac
import os
import socket
import statistics
import subprocess
import sys
import threading
import time


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--bin", required=True, help="the morvactl program")
    p.add_argument("--hosts", required=True, help="host configuration file for --hosts_config")
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--access-key", required=True)
    p.add_argument("--secret-key", required=True)
    p.add_argument("--journal", required=True, help="the controller's journal, to count requests")
    p.add_argument("--clients", type=int, default=16)
    p.add_argument("--rounds", type=int, default=10, help="rounds of the command mix per client")
    p.add_argument("--slow", type=int, default=80, help="connections dripping their heads")
    p.add_argument("--idle", type=int, default=80, help="connections that send nothing")
    p.add_argument("--limit", type=float, default=120, help="seconds after which no command starts")
    p.add_argument("--command-limit", type=float, default=30, help="seconds a command may take")
    return p.parse_args()


def command_mix(client, rnd):
    """One round of one client: its own vexa made and removed, and reads and
    changes of the shared vexa "load"."""
    own = "load-%d-%d" % (client, rnd)
    return [
        ["register", own, "-m", "public"],
        ["list"],
        ["region"],
        ["flavor"],
        ["release", "load"],
        ["deploy", "load", "v1", "--region", "z0", "--expect", str((client + rnd) % 3 + 1)],
        ["deploy", "load", "--all"],
        ["instance", "load", "--all"],
        ["log", "load", "v1", "--region", "z0", "--size", "50"],
        ["unregister", own],
    ]


class Held:
    """Connections held open against the controller; each one the
    controller ends is opened again at once, and counted."""

    def __init__(self, port, count, drip):
        self.port, self.drip, self.cut = port, drip, 0
        self.socks = [self.open() for _ in range(count)]
        self.sent = [0] * count

    def open(self):
        s = socket.create_connection(("127.0.0.1", self.port))
        s.setblocking(False)
        return s

    def renew(self, i):
        self.socks[i].close()
        self.socks[i] = self.open()
        self.sent[i] = 0
        self.cut += 1

    def tick(self):
        head = b"GET /v1/regions HTTP/1.1\r\nX-Pad: " + b"p" * 100000
        for i, s in enumerate(self.socks):
            try:
                if s.recv(4096) == b"":
                    self.renew(i)
                    continue
            except BlockingIOError:
                pass
            except OSError:
                self.renew(i)
                continue
            if self.drip:
                try:
                    s.send(head[self.sent[i]:self.sent[i] + 1])
                    self.sent[i] += 1
                except OSError:
                    self.renew(i)

    def close(self):
        for s in self.socks:
            s.close()


def probe_once(port, access_key, secret_key):
    """One signed GET /v1/regions over a fresh connection: its time in
    seconds, or None when it failed."""
    host = "127.0.0.1:%d" % port
    text = "GET /v1/regions\nHost: %s\n\n" % host
    sig = base64.urlsafe_b64encode(
        hmac.new(secret_key.encode(), text.encode(), hashlib.sha1).digest()).decode()
    request = ("GET /v1/regions HTTP/1.1\r\nHost: %s\r\nAuthorization: Kelvo %s:%s\r\n"
               "Connection: close\r\n\r\n" % (host, access_key, sig)).encode()
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
            s.sendall(request)
            answer = b""
            while True:
                piece = s.recv(65536)
                if not piece:
                    break
                answer += piece
    except OSError:
        return None
    took = time.monotonic() - start
    return took if answer.startswith(b"HTTP/1.1 200 ") else None


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100 * len(ordered)))]


def main():
    a = parse_args()
    stop = threading.Event()
    held = [Held(a.port, a.slow, True), Held(a.port, a.idle, False)]

    def hold():
        while not stop.wait(0.5):
            for h in held:
                h.tick()

    probes, probe_failures = [], [0]

    def probe():
        while not stop.wait(0.1):
            t = probe_once(a.port, a.access_key, a.secret_key)
            if t is None:
                probe_failures[0] += 1
            else:
                probes.append(t)

    times, failures = [], []
    lock = threading.Lock()
    deadline = time.monotonic() + a.limit

    def client(c):
        env = dict(os.environ)
        for r in range(a.rounds):
            for args in command_mix(c, r):
                if time.monotonic() > deadline:
                    return
                start = time.monotonic()
                try:
                    run = subprocess.run([a.bin, "--hosts_config", a.hosts] + args, env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                         timeout=a.command_limit)
                    failed = None if run.returncode == 0 else (
                        run.stderr.decode().strip() or "exit status %d" % run.returncode)
                except subprocess.TimeoutExpired:
                    failed = "no end within %g s" % a.command_limit
                took = time.monotonic() - start
                with lock:
                    times.append((took, " ".join(args)))
                    if failed is not None:
                        failures.append("%s: %s" % (" ".join(args), failed))

    background = [threading.Thread(target=hold), threading.Thread(target=probe)]
    for t in background:
        t.start()
    time.sleep(1)
    journal_before = sum(1 for _ in open(a.journal))
    started = time.monotonic()
    clients = [threading.Thread(target=client, args=(c,)) for c in range(a.clients)]
    for t in clients:
        t.start()
    for t in clients:
        t.join()
    wall = time.monotonic() - started
    requests = sum(1 for _ in open(a.journal)) - journal_before
    stop.set()
    for t in background:
        t.join()
    for h in held:
        h.close()

    took = [t for t, _ in times]
    slowest = max(times) if times else (0, "")
    print("clients %d, rounds %d, slow connections %d, idle connections %d" %
          (a.clients, a.rounds, a.slow, a.idle))
    print("commands: %d in %.2f s, %d failed" % (len(times), wall, len(failures)))
    print("requests: %d, %.0f per second" % (requests, requests / wall if wall else 0))
    if took:
        print("command time: median %.1f ms, 99th percentile %.1f ms, slowest %.1f ms (%s)" %
              (statistics.median(took) * 1e3, percentile(took, 99) * 1e3, slowest[0] * 1e3,
               slowest[1]))
    if probes:
        print("probe GET /v1/regions: %d, median %.2f ms, slowest %.2f ms, %d failed" %
              (len(probes), statistics.median(probes) * 1e3, max(probes) * 1e3,
               probe_failures[0]))
    else:
        print("probe GET /v1/regions: none answered, %d failed" % probe_failures[0])
    print("cut by the controller and opened again: slow %d, idle %d" % (held[0].cut, held[1].cut))
    sys.stdout.flush()
    for f in failures[:10]:
        print("failed: " + f, file=sys.stderr)
    return 1 if failures or probe_failures[0] or not probes else 0


if __name__ == "__main__":
    sys.exit(main())
