#!/usr/bin/env python3
"""Checks the layering of src/: each folder includes only the folders it
declares as dependencies in its CMakeLists.txt (morva_module DEPS), uses
each one it declares, and declares exactly the arrows ARCHITECTURE.md's
"Layers" block gives it; the arrows have no cycle, so no folder includes
one above it.

    python3 scripts/check_layers.py [checkout]
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
src = os.path.join(root, "src")
folders = sorted(d for d in os.listdir(src) if os.path.isfile(os.path.join(src, d, "CMakeLists.txt")))
problems = []


def declared(folder):
    text = open(os.path.join(src, folder, "CMakeLists.txt")).read()
    m = re.search(r"morva_module\(\s*(\w+)(.*?)\)", text, re.S)
    if not m:
        problems.append(f"src/{folder}/CMakeLists.txt: no morva_module")
        return set()
    deps = re.search(r"DEPS(.*)", m.group(2), re.S)
    words = deps.group(1).split() if deps else []
    return {w[len("morva_"):] for w in words if w.startswith("morva_") and w[6:] in folders}


def included(folder):
    uses = {}
    for dirpath, _, files in os.walk(os.path.join(src, folder)):
        for name in files:
            if not name.endswith((".cpp", ".h", ".def")):
                continue
            path = os.path.join(dirpath, name)
            for line in open(path, encoding="utf-8"):
                m = re.match(r'\s*#\s*include\s+"(\w+)/', line)
                if m and m.group(1) in folders and m.group(1) != folder:
                    uses.setdefault(m.group(1), os.path.relpath(path, root))
    return uses


def arrows():
    text = open(os.path.join(root, "ARCHITECTURE.md")).read()
    m = re.search(r"## Layers\n.*?```\n(.*?)```", text, re.S)
    if not m:
        problems.append('ARCHITECTURE.md: no "## Layers" block of arrows')
        return {}
    out = {}
    for line in m.group(1).splitlines():
        if ":" in line:
            name, targets = line.split(":", 1)
            out[name.strip()] = set(targets.split())
    return out


layers = arrows()
for folder in folders:
    deps, uses, allowed = declared(folder), included(folder), layers.get(folder)
    for used, where in sorted(uses.items()):
        if used not in deps:
            problems.append(f"{where}: includes {used}/, which src/{folder} does not declare")
    for dep in sorted(deps - set(uses)):
        problems.append(f"src/{folder}/CMakeLists.txt: declares {dep}, which it never includes")
    if allowed is None:
        problems.append(f"ARCHITECTURE.md: no arrows for {folder}")
    elif allowed != deps:
        problems.append(f"src/{folder}: declares {' '.join(sorted(deps)) or 'nothing'}, "
                        f"ARCHITECTURE.md draws {' '.join(sorted(allowed)) or 'nothing'}")

# An upward include is a cycle among the arrows.
state = {}


def visit(node, path):
    if state.get(node) == "done":
        return
    if state.get(node) == "open":
        problems.append("a cycle of arrows: " + " -> ".join(path[path.index(node):] + [node]))
        return
    state[node] = "open"
    for nxt in sorted(layers.get(node, ())):
        visit(nxt, path + [node])
    state[node] = "done"


for folder in sorted(layers):
    visit(folder, [])

for p in problems:
    print(p)
if problems:
    sys.exit(1)
print(f"{len(folders)} folders of src/ hold to their arrows")
