#!/usr/bin/env python3
"""Fails on an include cycle between the source folders.

A folder is the directory of a source file; an `#include "x/y.h"` in a file
of folder A is an edge from A to the folder x that holds y.h (a generated
header counts for the source folder it is generated for). Test code is left
out: tests, their fixtures, fakes and test mains sit beside the code they
test and reach into the folders they test from.

The cycles the tree has today are listed, edge by edge with the reason, in
testing/folder_cycles_known.txt. The check fails on an edge that lies on a
cycle and is not listed (printing one such cycle, with one include for each
of its edges), and on a listed edge that no longer exists or no longer lies on
a cycle, so that the list only shrinks.

Usage: folder_cycles.py [--known FILE] SOURCE_ROOT
"""
import argparse
import collections
import os
import re
import sys

SOURCE = re.compile(r"\.(h|hpp|c|cc|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
# Test code, by the names the tree gives it.
TEST_NAME = re.compile(r"(^|_)(test|tests|fixture|fixtures|fake)(_|\.|$)|_for_test\.")
TEST_FOLDER = "testsupport"


def is_test_code(path):
    parts = path.split("/")
    return TEST_FOLDER in parts[:-1] or TEST_NAME.search(parts[-1]) is not None


def source_files(root):
    """The repository-relative paths of every C and C++ source under root,
    without build trees (any folder with a CMakeCache.txt) and hidden
    folders."""
    out = []
    for here, dirs, files in os.walk(root):
        if "CMakeCache.txt" in files:
            dirs[:] = []
            continue
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        rel = os.path.relpath(here, root)
        for f in sorted(files):
            if SOURCE.search(f):
                out.append(f if rel == "." else rel.replace(os.sep, "/") + "/" + f)
    return out


def folder_graph(root):
    """{(from, to): [first include]...} between folders of product code."""
    files = source_files(root)
    folders = {os.path.dirname(f) for f in files}
    edges = collections.defaultdict(list)
    for f in files:
        if is_test_code(f):
            continue
        here = os.path.dirname(f)
        with open(os.path.join(root, f), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                there = os.path.dirname(m.group(1))
                if there and there != here and there in folders:
                    edges[(here, there)].append(f"{f}:{number}: #include \"{m.group(1)}\"")
    return edges


def strongly_connected(nodes, succ):
    """The component index of each node (iterative Tarjan)."""
    index, low, comp = {}, {}, {}
    stack, on_stack = [], set()
    counter = 0
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(succ[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            v, it = work[-1]
            advanced = False
            for w in it:
                if w not in index:
                    index[w] = low[w] = counter
                    counter += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(succ[w]))))
                    advanced = True
                    break
                if w in on_stack:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp[w] = v
                    if w == v:
                        break
    return comp


def shortest_path(succ, start, goal, allowed):
    """The folders from start to goal, both included, within allowed."""
    before = {start: None}
    queue = collections.deque([start])
    while queue:
        v = queue.popleft()
        if v == goal:
            path = []
            while v is not None:
                path.append(v)
                v = before[v]
            return path[::-1]
        for w in sorted(succ[v]):
            if w in allowed and w not in before:
                before[w] = v
                queue.append(w)
    return None


def read_known(path):
    """{(from, to): line number}; a line is `from -> to  # reason`."""
    known, problems = {}, []
    if not os.path.exists(path):
        return known, problems
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            m = re.fullmatch(r"(\S+)\s*->\s*(\S+)", text)
            if not m or "#" not in line or not line.split("#", 1)[1].strip():
                problems.append(f"{path}:{number}: not `from -> to  # reason`: {line.rstrip()}")
                continue
            known[(m.group(1), m.group(2))] = number
    return known, problems


def check(root, known_path):
    edges = folder_graph(root)
    succ = collections.defaultdict(set)
    nodes = set()
    for a, b in edges:
        succ[a].add(b)
        nodes.update((a, b))
    comp = strongly_connected(nodes, succ)
    on_cycle = {e for e in edges if comp[e[0]] == comp[e[1]]}
    known, problems = read_known(known_path)

    for a, b in sorted(on_cycle):
        if (a, b) in known:
            continue
        members = {v for v in nodes if comp[v] == comp[a]}
        back = shortest_path(succ, b, a, members)
        cycle = [a] + back
        lines = [f"include cycle between folders through {a} -> {b}, which is not a known one:"]
        for x, y in zip(cycle, cycle[1:]):
            mark = "" if (x, y) in known else "  (not listed)"
            lines.append(f"  {x} -> {y}{mark}")
            lines.append(f"      {edges[(x, y)][0]}")
        problems.append("\n".join(lines))

    for (a, b), number in sorted(known.items(), key=lambda kv: kv[1]):
        if (a, b) not in edges:
            problems.append(f"{known_path}:{number}: {a} -> {b} no longer exists: "
                            "take it off the list")
        elif (a, b) not in on_cycle:
            problems.append(f"{known_path}:{number}: {a} -> {b} no longer lies on a cycle: "
                            "take it off the list")

    for p in problems:
        print(p)
    cycles = len({comp[a] for a, _ in on_cycle})
    print(f"folder include graph: {len(nodes)} folders, {len(edges)} edges, "
          f"{len(on_cycle)} edges on {cycles} cycles, {len(known)} known")
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("root")
    parser.add_argument("--known", help="the list of known cycle edges "
                        "(default: ROOT/testing/folder_cycles_known.txt)")
    args = parser.parse_args()
    known = args.known or os.path.join(args.root, "testing", "folder_cycles_known.txt")
    return check(args.root, known)


if __name__ == "__main__":
    sys.exit(main())
