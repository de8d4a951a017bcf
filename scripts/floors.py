#!/usr/bin/env python3
"""Prints the include graph between the source folders and fails when a
folder includes a header from a floor above it, or when two folders include
each other (directly or round a longer circle).

Usage: scripts/floors.py [--quiet]
       scripts/floors.py --nm BINARY LIBRARY...   (fails when BINARY defines
       a function that one of the static LIBRARY files defines)
"""

import os
import re
import subprocess
import sys

# The floors, top first. A folder may include headers from its own floor and
# from any floor below it; folders on one floor never include each other.
FLOORS = [
    ["tools", "bench", "fuzz", "tests/unit"],
    ["tests/support", "app"],
    ["ui", "authoring/levels", "authoring/tracker"],
    ["play", "authoring/songs"],
    ["highscore", "settings", "music"],
    ["platform"],
]
SOURCE = re.compile(r"\.(cpp|h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def rank_of():
    rank = {}
    for i, floor in enumerate(FLOORS):
        for folder in floor:
            rank[folder] = i
    return rank


def folder_of(path, folders):
    """The longest known folder that holds `path`, or None."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def edges(root, folders):
    found = {}
    for folder in folders:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not SOURCE.search(name):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                if folder_of(rel, folders) != folder:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for header in INCLUDE.findall(text):
                    target = folder_of(header, folders)
                    if target and target != folder:
                        found.setdefault((folder, target), []).append(
                            "%s includes %s" % (rel, header))
    return found


def cycles(graph):
    """Folder circles, each as a list of folders."""
    out, state, stack = [], {}, []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                out.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return out


def defined_functions(path):
    """The global functions a binary or static library defines."""
    out = subprocess.run(["nm", "--defined-only", "-C", path],
                         capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[1] == "T":
            names.add(parts[2])
    return names


def check_binary(binary, libraries):
    inside = defined_functions(binary)
    shared = set()
    for library in libraries:
        shared |= defined_functions(library) & inside
    for name in sorted(shared):
        print("error: %s holds %s" % (binary, name), file=sys.stderr)
    if not shared:
        print("%s holds none of the %d libraries' functions" % (
            os.path.basename(binary), len(libraries)))
    return 1 if shared else 0


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--nm":
        return check_binary(sys.argv[2], sys.argv[3:])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    rank = rank_of()
    folders = [f for f in rank if os.path.isdir(os.path.join(root, f))]
    found = edges(root, folders)
    graph = {}
    for (a, b) in found:
        graph.setdefault(a, set()).add(b)
    problems = []
    for (a, b), why in sorted(found.items()):
        if rank[b] < rank[a] or (rank[b] == rank[a]):
            problems.append("%s -> %s goes %s (%s)" % (
                a, b, "up" if rank[b] < rank[a] else "sideways", why[0]))
    for circle in cycles(graph):
        problems.append("circle: " + " -> ".join(circle))
    if "--quiet" not in sys.argv:
        for folder in sorted(folders, key=lambda f: (rank[f], f)):
            below = sorted(graph.get(folder, ()), key=lambda f: (rank[f], f))
            print("%-18s -> %s" % (folder, ", ".join(below) or "(nothing)"))
    for p in problems:
        print("error:", p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
