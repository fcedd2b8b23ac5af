#!/usr/bin/env python3
"""The answers of the command-memory benchmark, and the server that sends one.

    answers.py make KIND COUNT FILE   writes the answer of KIND with COUNT records
    answers.py serve FILE PORTFILE    answers every GET with FILE (its length
                                      stated), writing its port to PORTFILE
"""
import http.server
import json
import os
import sys


def log_message(kind, i):
    base = f"2017-06-01 08:{i // 60 % 60:02d}:{i % 60:02d} INFO request {i} handled in {i % 97}ms"
    if kind == "log-tabs":
        return base.replace(" handled", "\thandled", 1) + "\tstatus=200"
    if kind == "log-escapes":
        return base + ' "quoted" C:\\temp\\x 中文 é \u2028 ok'
    return base


def records(kind, count):
    if kind.startswith("log"):
        for i in range(count):
            yield json.dumps({"instance_id": f"i-7f3a9c2b{i % 16:06d}",
                              "message": log_message(kind, i),
                              "timestamp": f"2017-06-01T08:{i // 60 % 60:02d}:{i % 60:02d}.{i % 1000000:06d}+08:00",
                              "type": "stdout" if i % 3 else "stderr"},
                             separators=(",", ":"))
    elif kind == "list":
        for i in range(count):
            yield json.dumps({"desc": f"the service of team {i % 300} for region {i % 7}",
                              "mode": "PUBLIC" if i % 2 else "PRIVATE", "name": f"bench-vexa-{i}"},
                             separators=(",", ":"))
    elif kind in ("release", "release-detail"):
        for i in range(count):
            release = {"verstr": f"v{i}", "desc": f"build {i}", "image": f"bench/app:{i}",
                       "flavor": "C1M1", "network": "", "health_check":
                       {"path": "/health", "timeout": 3},
                       "env": {"z0": [{"key": "MODE", "value": "prod"}]}, "log_file_paths": ["/var/log/app.log"],
                       "ctime": "2017-06-01T08:00:00+08:00"}
            if kind == "release-detail":
                release["instances"] = [{"region": "z0", "expect": 2, "actual": i % 3}]
            yield json.dumps(release, separators=(",", ":"))
    elif kind == "instance":
        for i in range(count):
            yield json.dumps({"ctime": f"2017-06-01T08:{i // 60 % 60:02d}:{i % 60:02d}+08:00",
                              "id": f"i-7f3a9c2b{i:08d}", "status": "Running"},
                             separators=(",", ":"))
    else:
        sys.exit(f"unknown kind {kind}")


def make(kind, count, path):
    head, tail = {
        "list": ("[", "]"),
        "release": ('{"mode":"PUBLIC","releases":[', "]}"),
        "release-detail": ('{"mode":"PUBLIC","releases":[', "]}"),
        "instance": ('[{"region":"z0","verstr":"v1","instances":[', "]}]"),
    }.get(kind, ('{"records":[', "]}"))
    with open(path, "w", encoding="utf-8") as out:
        out.write(head)
        for i, r in enumerate(records(kind, count)):
            if i:
                out.write(",")
            out.write(r)
        out.write(tail)


def serve(path, port_file):
    body_path = path

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            size = os.path.getsize(body_path)
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            with open(body_path, "rb") as f:
                while chunk := f.read(1 << 20):
                    self.wfile.write(chunk)

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        serve(sys.argv[2], sys.argv[3])
