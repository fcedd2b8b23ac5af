"""Runs clang-tidy over the translation units of a build tree, in parallel,
and skips those whose result is known: a unit that was found clean is kept
in the cache under a key made of clang-tidy's version, the .clang-tidy
settings (the root's and those of the folders below it) and the unit's preprocessed text (so any change to it or to a
header it includes runs it again). Findings are never cached.

    python3 scripts/lib/tidy.py BUILD_DIR CACHE_DIR JOBS [PATH_PREFIX...]
"""

import concurrent.futures
import glob
import hashlib
import json
import os
import shlex
import subprocess
import sys

TIDY = "clang-tidy"
EXTRA = ["--extra-arg=-Wno-unknown-warning-option", "--quiet"]


def preprocess_command(entry):
    """The unit's compile command, made to write its preprocessed text."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    return out + ["-E", "-P"]


def unit_key(entry, settings):
    text = subprocess.run(preprocess_command(entry), cwd=entry["directory"], check=True,
                          capture_output=True).stdout
    # __FILE__ leaves the checkout's path in the text (the tests' assertions
    # name their file): without it, another clone of the same sources finds
    # the same keys.
    text = text.replace(os.getcwd().encode(), b"<checkout>")
    h = hashlib.sha256(settings)
    h.update(text)
    return h.hexdigest()


def check(entry, build_dir, cache_dir, settings):
    """(file, findings or None); None when the unit is clean."""
    path = entry["file"]
    try:
        key = unit_key(entry, settings)
    except subprocess.CalledProcessError as e:
        return path, "cannot preprocess: " + e.stderr.decode(errors="replace")
    marker = os.path.join(cache_dir, key)
    if os.path.exists(marker):
        return path, None
    r = subprocess.run([TIDY, "-p", build_dir, *EXTRA, path], capture_output=True)
    report = (r.stdout + r.stderr).decode(errors="replace")
    if r.returncode != 0 or "warning:" in report or "error:" in report:
        return path, report.strip()
    open(marker, "w").close()
    return path, None


def main():
    build_dir, cache_dir, jobs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    prefixes = [os.path.abspath(p) for p in sys.argv[4:]]
    os.makedirs(cache_dir, exist_ok=True)
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        entries = json.load(f)
    if prefixes:
        entries = [e for e in entries if any(e["file"].startswith(p + os.sep) for p in prefixes)]
    version = subprocess.run([TIDY, "--version"], capture_output=True, check=True).stdout
    settings = version
    configs = [".clang-tidy"] + sorted(
        p for top in ("src", "tests", "bench", "zarn-local")
        for p in glob.glob(os.path.join(top, "**", ".clang-tidy"), recursive=True))
    for config in configs:
        with open(config, "rb") as f:
            settings += config.encode() + f.read()
    found = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        results = pool.map(lambda e: check(e, build_dir, cache_dir, settings), entries)
        for path, findings in results:
            if findings is not None:
                found += 1
                print(findings, flush=True)
    print(f"{len(entries)} units checked, {found} with findings")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
