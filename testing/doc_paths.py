#!/usr/bin/env python3
"""Checks that the maps of the tree still match it.

Every path named in backticks in README.md and docs/life-of-a-message.md must
exist: from the top of the tree, or inside the folder named last from the top
before it in the same paragraph (`harness/` after `testing/acceptance/`,
`message_list_model_changes.cpp` after `app/chat/messages/...`); a bare name
with no slash inside may also be a file or folder anywhere in the tree
(`qml_tests/`). Names that are not paths of the tree (build trees, the local server's
data folders, patterns with `*` or `<...>`, commands with spaces) are left
alone.

And every folder that holds sources must be findable in the README's "Where
things live" table: listed itself, or inside a listed folder.

Usage: doc_paths.py [ROOT]   (ROOT defaults to the top of this tree)
Prints one line per fault and exits 1 when there is any.
"""
import os
import re
import sys

DOCS = ("README.md", "docs/life-of-a-message.md")
MAP_DOC = "README.md"
MAP_HEADING = "## Where things live"
SOURCE_TOPS = ("app", "sdk", "pkg", "internal", "share-extension", "testing", "bench")
SOURCE_EXTS = (".cpp", ".h", ".qml")
FILE_EXTS = (".cpp", ".h", ".qml", ".md", ".py", ".sh", ".txt", ".cmake", ".proto", ".in",
             ".supp", ".json", ".png")
# Folders that the docs name but the tree never holds: build trees and what
# the local server and the apps write at run time.
NOT_IN_TREE = ("build", "build-asan", "build-tsan", "build-fuzz", "mail", "instances")

SPAN = re.compile(r"`([^`\n]+)`")
PATHLIKE = re.compile(r"^[A-Za-z0-9_.\-/]+$")


def pathlike(name):
    if not PATHLIKE.match(name) or name in (".", ".."):
        return False
    return "/" in name or name.endswith(FILE_EXTS)


def paragraphs(text):
    """Yields (first line number, text) of each blank-line separated block."""
    start, lines = 1, []
    for number, line in enumerate(text.split("\n"), 1):
        if line.strip():
            if not lines:
                start = number
            lines.append(line)
        elif lines:
            yield start, "\n".join(lines)
            lines = []
    if lines:
        yield start, "\n".join(lines)


def file_names(root):
    """The names of every file and folder in the tree."""
    names = set()
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".") and d not in NOT_IN_TREE]
        names.update(files)
        names.update(dirs)
    return names


def from_top(root, name):
    """The folder a name from the top of the tree stands for (itself, or the
    folder of a file), or None when there is no such path."""
    full = os.path.join(root, name)
    if os.path.isdir(full):
        return name
    if os.path.isfile(full):
        return os.path.dirname(name)
    return None


def found(root, name, context, everywhere):
    if context and os.path.exists(os.path.join(root, context, name)):
        return True
    return "/" not in name and name in everywhere


def check_paths(root, doc, everywhere):
    faults = []
    path = os.path.join(root, doc)
    if not os.path.isfile(path):
        return [f"{doc}: missing"]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for start, block in paragraphs(text):
        context = None
        for offset, line in enumerate(block.split("\n")):
            for span in SPAN.findall(line):
                name = span.strip()
                if not pathlike(name):
                    continue
                first = name.lstrip("./").split("/")[0]
                if first in NOT_IN_TREE:
                    continue
                clean = (name[2:] if name.startswith("./") else name).rstrip("/")
                folder = from_top(root, clean)
                if folder is not None:
                    context = folder
                elif not found(root, clean, context, everywhere):
                    faults.append(f"{doc}:{start + offset}: `{name}` is not in the tree")
    return faults


def map_folders(root):
    """The folders of the README's table, from its first column."""
    with open(os.path.join(root, MAP_DOC), encoding="utf-8") as f:
        text = f.read()
    at = text.find(MAP_HEADING)
    if at < 0:
        return None
    section = text[at + len(MAP_HEADING):]
    end = section.find("\n## ")
    if end >= 0:
        section = section[:end]
    folders = set()
    for line in section.split("\n"):
        cells = line.split("|")
        if len(cells) < 3 or not line.startswith("|"):
            continue
        for name in SPAN.findall(cells[1]):
            folders.add(name.strip().rstrip("/"))
    return folders


def source_folders(root):
    found = set()
    for top in SOURCE_TOPS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if not d.startswith(".")]
            if any(f.endswith(SOURCE_EXTS) for f in files):
                found.add(os.path.relpath(folder, root))
    return found


def check_map(root):
    listed = map_folders(root)
    if listed is None:
        return [f"{MAP_DOC}: no \"{MAP_HEADING[3:]}\" section"]
    faults = []
    for folder in sorted(source_folders(root)):
        parts = folder.split("/")
        if not any("/".join(parts[:n]) in listed for n in range(len(parts), 0, -1)):
            faults.append(f"{MAP_DOC}: the source folder {folder}/ is in no line of the "
                          f"\"{MAP_HEADING[3:]}\" table, nor inside a folder of one")
    return faults


def check(root):
    everywhere = file_names(root)
    faults = []
    for doc in DOCS:
        faults += check_paths(root, doc, everywhere)
    faults += check_map(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else here))
