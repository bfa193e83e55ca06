#!/usr/bin/env python3
"""Writes one source that compiles several test files of a program as one object.

Each test file is copied in whole after a #line directive naming it by its path below the checkout,
so that failures and sanitizer reports name the file and line it came from. Its anonymous namespace
gets a named namespace of its own inside it: the helpers two files name alike then stay apart, as
they would in objects of their own. Code outside the anonymous namespace would meet the next
file's, so a test file with any is refused (a namespace's opening and closing lines and the
preprocessor's lines may stand outside). A quoted include of a header beside the test file is
rewritten to its path below the checkout, which the batch's compile line searches.

    test_batch.py ROOT OUTPUT FILE...

OUTPUT is written only when its text changes. With --check, the files are read and refused as for
a batch, and nothing is written.
"""

import pathlib
import re
import sys

OUTSIDE = ("code outside the anonymous namespace: a test file keeps its code in one, so that the "
           "files compiled with it cannot clash")
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
INCLUDE = re.compile(r'^(\s*#\s*include\s*")([^"]+)(".*)$')


class Refused(Exception):
    """A file the batch cannot hold: what is wrong, and the line where it is (0: none)."""

    def __init__(self, what, line=0):
        super().__init__(what)
        self.what = what
        self.line = line


def lex(text):
    """The tokens that shape namespaces: (kind, start, end), kind being "id", "{", "}", ";" or
    "other". Comments, literals and preprocessor lines are passed over."""
    i = 0
    n = len(text)
    line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line_start = True
            i += 1
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if line_start and c == "#":
            # A directive runs to the end of the line, and on past escaped line ends.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                elif text.startswith("/*", i):
                    end = text.find("*/", i + 2)
                    i = n if end < 0 else end + 1
                i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            if end < 0:
                raise Refused("a comment is never closed", line_of(text, i))
            i = end + 2
            continue
        raw = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(').match(text, i)
        if raw:
            close = ")" + raw.group(1) + '"'
            end = text.find(close, raw.end())
            if end < 0:
                raise Refused("a raw string is never closed", line_of(text, i))
            yield "other", i, end + len(close)
            i = end + len(close)
            continue
        if c in "\"'" or (c in "uUL" and re.compile(r"(?:u8|u|U|L)[\"']").match(text, i)):
            start = i
            while text[i] not in "\"'":
                i += 1
            quote = text[i]
            i += 1
            while i < n and text[i] != quote:
                if text[i] == "\n":
                    raise Refused("a literal runs past its line's end", line_of(text, start))
                i += 2 if text[i] == "\\" else 1
            i += 1
            yield "other", start, i
            continue
        if c.isdigit() or (c == "." and i + 1 < n and text[i + 1].isdigit()):
            # A number, with its digit separators and exponent signs.
            start = i
            i += 1
            while i < n and (text[i].isalnum() or text[i] in "._'" or
                             (text[i] in "+-" and text[i - 1] in "eEpP")):
                i += 1
            yield "other", start, i
            continue
        word = IDENTIFIER.match(text, i)
        if word:
            yield "id", i, word.end()
            i = word.end()
            continue
        yield (c if c in "{};" else "other"), i, i + 1
        i += 1


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def wrap(text, inner):
    """The text with `namespace inner {` opened inside every anonymous namespace and closed at its
    end. Refuses code outside the anonymous namespaces."""
    tokens = list(lex(text))
    inserts = []  # (offset, text)
    stack = []  # "named", "anonymous" or "other", one per open brace
    k = 0
    while k < len(tokens):
        kind, start, end = tokens[k]
        word = text[start:end]
        inside = "anonymous" in stack
        if kind == "id" and word in ("namespace", "inline") and not inside:
            # namespace a::b {, namespace {, inline namespace x {
            j = k + 1 if word == "namespace" else k + 2
            if word == "inline" and (k + 1 >= len(tokens) or text[tokens[k + 1][1]:tokens[k + 1][2]]
                                     != "namespace"):
                raise Refused(OUTSIDE, line_of(text, start))
            names = []
            while j < len(tokens) and tokens[j][0] in ("id", "other"):
                piece = text[tokens[j][1]:tokens[j][2]]
                if tokens[j][0] == "other" and piece != ":":
                    break
                names.append(piece)
                j += 1
            if j >= len(tokens) or tokens[j][0] != "{":
                raise Refused(OUTSIDE, line_of(text, start))
            if names:
                stack.append("named")
            else:
                if word == "inline":
                    raise Refused("an inline anonymous namespace", line_of(text, start))
                stack.append("anonymous")
                inserts.append((tokens[j][2], f" namespace {inner} {{"))
            k = j + 1
            continue
        if kind == "}":
            if not stack:
                raise Refused("a brace closes nothing", line_of(text, start))
            if stack.pop() == "anonymous":
                inserts.append((start, "} "))
            k += 1
            continue
        if not inside:
            raise Refused(OUTSIDE, line_of(text, start))
        if kind == "{":
            stack.append("other")
        k += 1
    if stack:
        raise Refused("a brace is never closed")
    out = []
    at = 0
    for offset, piece in inserts:
        out.append(text[at:offset])
        out.append(piece)
        at = offset
    out.append(text[at:])
    return "".join(out)


def batched(root, path, inner):
    """One test file as the batch holds it."""
    relative = path.relative_to(root).as_posix()
    text = path.read_text(encoding="utf-8")
    try:
        body = wrap(text, inner)
    except Refused as refusal:
        where = f"{relative}:{refusal.line}" if refusal.line else relative
        raise Refused(f"{where}: {refusal.what}") from None
    lines = []
    for line in body.split("\n"):
        include = INCLUDE.match(line)
        if include and (path.parent / include.group(2)).is_file():
            beside = (path.parent / include.group(2)).resolve().relative_to(root).as_posix()
            line = include.group(1) + beside + include.group(3)
        lines.append(line)
    return f'#line 1 "{relative}"\n' + "\n".join(lines)


def main(argv):
    check = argv[:1] == ["--check"]
    if check:
        argv = argv[1:]
    if len(argv) < 2 + (not check):
        sys.stderr.write(__doc__)
        return 2
    root = pathlib.Path(argv[0]).resolve()
    output = None if check else pathlib.Path(argv[1])
    files = argv[1:] if check else argv[2:]
    parts = []
    failed = False
    for index, name in enumerate(files):
        try:
            parts.append(batched(root, pathlib.Path(name).resolve(), f"batched_file_{index}"))
        except Refused as refusal:
            sys.stderr.write(f"test_batch: {refusal}\n")
            failed = True
    if failed:
        return 1
    if output is not None:
        text = "".join(part if part.endswith("\n") else part + "\n" for part in parts)
        if not output.is_file() or output.read_text(encoding="utf-8") != text:
            output.parent.mkdir(parents=True, exist_ok=True)
            output.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
