#!/usr/bin/env python3
"""Runs qmllint over the app's QML modules and fails on any warning that is
not in the list of known ones.

A warning is known by its file, its message and the text it points at, not
by its line, so that edits elsewhere in a file leave the list valid. The list
may only shrink: a known warning that no longer shows is reported too, so
that whoever removed it also takes it off the list (--update rewrites the
list from what qmllint prints now).
"""

import argparse
import collections
import json
import os
import subprocess
import sys


def warning_key(source_root, entry, warning):
    path = entry["filename"]
    name = os.path.relpath(path, source_root)
    snippet = ""
    offset, length = warning.get("charOffset"), warning.get("length")
    if offset is not None and length:
        # qmllint counts in UTF-16 units, as Qt's strings do.
        with open(path, encoding="utf-8") as f:
            text = f.read().encode("utf-16-le")
        snippet = text[2 * offset : 2 * (offset + length)].decode("utf-16-le", "replace")
    key = f"{name}: {warning['message']}"
    return f"{key} `{snippet}`" if snippet else key


def lint(args, files):
    command = [args.qmllint, "--bare", "--json", "-"]
    for path in args.imports:
        command += ["-I", path]
    # qmllint's exit status counts every warning: the JSON is what is read.
    run = subprocess.run(
        command + files, cwd=args.source, capture_output=True, text=True
    )
    try:
        report = json.loads(run.stdout)
    except json.JSONDecodeError:
        sys.stderr.write(run.stdout + run.stderr)
        sys.exit(f"qml lint: qmllint gave no report (exit status {run.returncode})")
    if not report.get("success") and not any(
        entry.get("warnings") for entry in report["files"]
    ):
        sys.stderr.write(run.stderr)
        sys.exit("qml lint: qmllint failed without a warning")
    found = collections.Counter()
    for entry in report["files"]:
        for warning in entry.get("warnings", []):
            if warning["type"] == "info":
                continue
            found[warning_key(args.source, entry, warning)] += 1
    return found


def read_known(path):
    known = collections.Counter()
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            count, _, key = line.partition(" ")
            known[key] += int(count)
    return known


def write_known(path, found):
    with open(path, encoding="utf-8") as f:
        header = [line for line in f if line.startswith("#")]
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(header)
        for key in sorted(found):
            f.write(f"{found[key]} {key}\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qmllint", required=True)
    parser.add_argument("--source", required=True, help="the repository's root")
    parser.add_argument("--files", required=True, help="a list of QML files, one a line")
    parser.add_argument("--known", required=True, help="the list of known warnings")
    parser.add_argument("-I", dest="imports", action="append", default=[])
    parser.add_argument("--update", action="store_true", help="rewrite the known list")
    args = parser.parse_args()

    with open(args.files, encoding="utf-8") as f:
        files = [line.strip() for line in f if line.strip()]
    if not files:
        sys.exit("qml lint: no QML file to check")
    found = lint(args, files)
    if args.update:
        write_known(args.known, found)
        print(f"qml lint: {sum(found.values())} warnings written to {args.known}")
        return 0

    known = read_known(args.known)
    new = found - known
    gone = known - found
    for key, count in sorted(new.items()):
        print(f"new warning ({count}x): {key}")
    for key, count in sorted(gone.items()):
        print(f"fixed, take it off {args.known} ({count}x): {key}")
    print(
        f"qml lint: {len(files)} files, {sum(found.values())} warnings, {sum(known.values())} known, "
        f"{sum(new.values())} new, {sum(gone.values())} fixed"
    )
    if new or gone:
        print("qml lint: rerun with --update after fixing the new ones to rewrite the list")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
