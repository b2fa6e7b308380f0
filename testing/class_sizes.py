#!/usr/bin/env python3
"""Lists the size of every class and struct defined in the headers of the
given folders, and marks those over a member or public-operation limit.

What it counts, per class body (nested types are classes of their own and
do not count for the class around them):
  members     data members (each declarator) and member functions declared in
              the class, every declaration once (an overload is a member of
              its own), constructors and destructor included; friends, type
              aliases, using-declarations and nested types are not members.
  public ops  the distinct names of the public member functions (overloads
              once), without constructors, the destructor, assignment
              operators, deleted functions and Qt signals.
  properties  the class's Q_PROPERTY lines (counted apart; their getters and
              setters are member functions and count as such).

It reads the text only (no preprocessor, no compiler): comments, strings and
preprocessor lines are dropped, and the Qt markers (Q_OBJECT, QML_ELEMENT,
Q_PROPERTY(...), Q_INVOKABLE, ...) are taken out before the body is read.

Usage: class_sizes.py [--members N] [--ops N] [--all] FOLDER...
By default only the classes over either limit (60 members, 40 public
operations) are printed, largest first; --all prints every class.
"""
import argparse
import os
import re
import sys

ACCESS = {"public", "private", "protected"}
SIGNALS = {"signals", "Q_SIGNALS"}
QT_MACRO = re.compile(r"\b(?:Q|QML)_[A-Z_]+\b")
CLASS_HEAD = re.compile(
    r"\b(class|struct)\s+(?:alignas\s*\([^)]*\)\s*)?([A-Za-z_]\w*)\s*(?:final\s*)?(?::(?!:)[^;{}()]*)?\{")


def strip_text(text):
    """Drops comments, string and character literals and preprocessor lines,
    keeping the line breaks."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end))
            i = end
            continue
        if c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append('""')
                i = end
                continue
        if c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            line_start = False
            continue
        out.append(c)
        if c == "\n":
            line_start = True
        elif not c.isspace():
            line_start = False
        i += 1
    return "".join(out)


def closing(text, i, opener="{", closer="}"):
    """From an opening bracket at i, the index of its closing one (the last
    index when it is missing)."""
    depth = 0
    while i < len(text):
        if text[i] == opener:
            depth += 1
        elif text[i] == closer:
            depth -= 1
            if depth == 0:
                return i
        i += 1
    return len(text) - 1


def take_qt_markers(body):
    """The body without Qt markers, and its Q_PROPERTY count."""
    properties = 0
    out = []
    i = 0
    for m in QT_MACRO.finditer(body):
        if m.start() < i:
            continue
        out.append(body[i:m.start()])
        name = m.group(0)
        j = m.end()
        k = j
        while k < len(body) and body[k] in " \t\n":
            k += 1
        if name == "Q_PROPERTY":
            properties += 1
        if name in ("Q_SIGNALS", "Q_SLOTS"):
            out.append(name)  # access labels, read as such
            i = j
            continue
        if k < len(body) and body[k] == "(":
            j = closing(body, k, "(", ")") + 1
            # A marker used as a statement may end with its own ';'.
        out.append(" ")
        i = j
    out.append(body[i:])
    return "".join(out), properties


def without_angles(s):
    """s with the text inside template brackets removed (operator names are
    handled before this is used)."""
    out = []
    depth = 0
    for c in s:
        if c == "<":
            depth += 1
            continue
        if c == ">" and depth:
            depth -= 1
            continue
        if depth == 0:
            out.append(c)
    return "".join(out)


def top_level(s, opener="([{", closer=")]}"):
    """s with everything inside brackets removed, brackets kept."""
    out = []
    depth = 0
    for c in s:
        if c in closer and depth:
            depth -= 1
            if depth == 0:
                out.append(c)
            continue
        if depth == 0:
            out.append(c)
        if c in opener:
            depth += 1
    return "".join(out)


TYPE_HEAD = re.compile(r"^(?:template\s*<.*>\s*)?(class|struct|union)\b")


class Statement:
    def __init__(self, text):
        self.text = " ".join(text.split())


def statements(body):
    """Splits a class body (without its braces) into (access, statement)
    pairs. Nested type definitions are left out (they are read as classes of
    their own), but a data member declared with one (`struct {...} x;`) is
    kept."""
    out = []
    access = None
    buf = []
    i = 0
    n = len(body)

    def flush():
        text = "".join(buf).strip()
        buf.clear()
        if text:
            out.append((access, Statement(text)))

    while i < n:
        c = body[i]
        if c == ":" and not (i + 1 < n and body[i + 1] == ":") and not (i > 0 and body[i - 1] == ":"):
            label = " ".join("".join(buf).split())
            words = label.split()
            if words and (words[0] in ACCESS or words[0] in SIGNALS) and all(
                    w in ACCESS or w in SIGNALS or w in ("slots", "Q_SLOTS") for w in words):
                access = "signals" if any(w in SIGNALS for w in words) else words[0]
                buf.clear()
                i += 1
                continue
        if c == ";":
            flush()
            i += 1
            continue
        if c == "{":
            head = " ".join("".join(buf).split())
            end = closing(body, i)
            if TYPE_HEAD.match(head):
                # A type defined here; what follows up to ';' may declare a
                # data member of it (`struct {...} x;`).
                j = end + 1
                rest = []
                while j < n and body[j] != ";":
                    rest.append(body[j])
                    j += 1
                buf.clear()
                if "".join(rest).strip():
                    buf.extend("__nested " + "".join(rest))
                    flush()
                i = j + 1
                continue
            if head.startswith("enum"):
                j = end + 1
                while j < n and body[j] != ";":
                    j += 1
                buf.clear()
                i = j + 1
                continue
            flat = top_level(without_angles_keep_ops(head))
            ctor_init = re.search(r"\)\s*(?:noexcept\s*(?:\(\))?\s*)?:(?!:)", flat) is not None and "=" not in flat.split("(")[0]
            prev = head.rstrip()[-1:] if head else ""
            if ctor_init and prev not in (")", "}"):
                # A braced initializer in a constructor's initializer list.
                buf.append(body[i:end + 1])
                i = end + 1
                continue
            if is_function_head(head):
                buf.append("{}")
                i = end + 1
                flush()
                # A ';' after an inline body is allowed.
                j = i
                while j < n and body[j] in " \t\n":
                    j += 1
                if j < n and body[j] == ";":
                    i = j + 1
                continue
            # A braced initializer of a data member.
            buf.append("{}")
            i = end + 1
            continue
        buf.append(c)
        i += 1
    flush()
    return out


def without_angles_keep_ops(s):
    return re.sub(r"\boperator\s*(?:<<=|>>=|<=>|<<|>>|<=|>=|->\*|->|\(\)|\[\]|[-+*/%^&|~!=<>,]=?|new|delete)",
                  " operator@ ", s)


def is_function_head(head):
    flat = top_level(without_angles(without_angles_keep_ops(head)))
    if "operator@" in flat:
        return True
    before = flat.split("=")[0]
    return re.search(r"[\w~]\s*\(\)", before) is not None


def classify(stmt, class_name):
    """('data', [names]) / ('function', name, flags) / None (not a member)."""
    text = stmt.text
    text = re.sub(r"^template\s*<.*?>\s*(?=[A-Za-z_~])", "", text) if text.startswith("template") else text
    first = text.split()[0] if text.split() else ""
    if first in ("friend", "using", "typedef", "static_assert", "enum") or first.startswith("static_assert("):
        return None
    if re.match(r"^(class|struct|union)\s+[\w:]+\s*$", text):
        return None  # a forward declaration
    if text.startswith("__nested"):
        rest = text[len("__nested"):].strip()
        return ("data", [d for d in top_level(rest).split(",") if d.strip()])
    ops = without_angles_keep_ops(text)
    flat = top_level(without_angles(ops))
    before_eq = re.split(r"(?<![=!<>])=(?!=)", flat)[0]
    m = re.search(r"(operator@|~?[A-Za-z_]\w*)\s*\(\)", before_eq)
    if m:
        name = m.group(1)
        if name == "operator@":
            om = re.search(r"\boperator\s*([^\s(]+(?:\s*\(\))?|\s\w[\w:<>* &]*)", text)
            name = "operator" + (om.group(1).strip() if om else "?")
        deleted = re.search(r"=\s*delete\s*$", text) is not None
        flags = set()
        if name == class_name:
            flags.add("ctor")
        if name.startswith("~"):
            flags.add("dtor")
        if name in ("operator=",):
            flags.add("assign")
        if deleted:
            flags.add("deleted")
        return ("function", name, flags)
    # Data members: one per top-level declarator.
    decls = [d for d in top_level(before_eq if "," not in flat else flat).split(",") if d.strip()]
    return ("data", decls or [text])


class ClassInfo:
    def __init__(self, path, line, name):
        self.path, self.line, self.name = path, line, name
        self.members = 0
        self.data = 0
        self.functions = 0
        self.public_ops = set()
        self.properties = 0
        self.listing = []


def classes_in(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = f.read()
    text = strip_text(raw)
    found = []
    for m in CLASS_HEAD.finditer(text):
        start = m.start()
        prefix = text[max(0, start - 12):start]
        if re.search(r"\benum\s*$", prefix) or re.search(r"\bfriend\s*$", prefix):
            continue
        # `template <class T> ...` brackets: the head is inside <...>.
        before = text[max(0, start - 200):start]
        if before.count("<") > before.count(">") and re.search(r"template\s*<[^>]*$", before):
            continue
        open_brace = m.end() - 1
        close = closing(text, open_brace)
        body = text[open_brace + 1:close]
        body, props = take_qt_markers(body)
        info = ClassInfo(path, text.count("\n", 0, start) + 1, m.group(2))
        info.properties = props
        default_access = "private" if m.group(1) == "class" else "public"
        stmts = statements(body)
        for access, stmt in stmts:
            access = access or default_access
            kind = classify(stmt, info.name)
            if kind is None:
                continue
            info.listing.append((access, kind[0], kind[1] if kind[0] == "function" else stmt.text))
            if kind[0] == "data":
                info.data += len(kind[1])
                info.members += len(kind[1])
                continue
            _, name, flags = kind
            info.functions += 1
            info.members += 1
            if access == "public" and not flags:
                info.public_ops.add(name)
        found.append(info)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--members", type=int, default=60)
    parser.add_argument("--ops", type=int, default=40)
    parser.add_argument("--all", action="store_true")
    parser.add_argument("--show", metavar="CLASS", help="lists what was counted for CLASS")
    parser.add_argument("folders", nargs="+")
    args = parser.parse_args()
    infos = []
    for folder in args.folders:
        for root, _, files in os.walk(folder):
            for name in sorted(files):
                if name.endswith((".h", ".hpp")):
                    infos.extend(classes_in(os.path.join(root, name)))
    infos.sort(key=lambda c: (-c.members, -len(c.public_ops), c.name))
    over = 0
    for c in infos:
        big = c.members > args.members or len(c.public_ops) > args.ops
        over += big
        if not (args.all or big):
            continue
        if args.show == c.name:
            for access, kind, what in c.listing:
                print(f"  {access:9s} {kind:8s} {what}")
        mark = " *" if big else ""
        print(f"{c.members:4d} members ({c.data:3d} data, {c.functions:3d} functions) "
              f"{len(c.public_ops):3d} public ops {c.properties:3d} properties  "
              f"{c.name}  {c.path}:{c.line}{mark}")
    print(f"{over} of {len(infos)} classes over {args.members} members or {args.ops} public operations",
          file=sys.stderr)


if __name__ == "__main__":
    main()
