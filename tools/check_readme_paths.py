#!/usr/bin/env python3
"""Checks that every path of the checkout that README.md names in backticks exists.

A name whose first folder is one of the checkout's ("core/src/vcs/log.hpp", "bench/*_bench.cpp")
is looked up from the root, a pattern matching at least one path. A shorter name of a source file
("runtime.cpp", "view_model/binder.cpp"), or of a folder ("kit/") right after a full name in a
library's sources, is looked up in the folders of the full names before it and the folders above
those, as the README writes them once it has said where they are.
"""

import argparse
import pathlib
import re
import sys

CODE = re.compile(r"`([^`\n]+)`")
NAME = re.compile(r"^[\w.*/-]+$")
SOURCE = (".cpp", ".hpp", ".h")
SOURCE_ROOTS = ("core/src/", "state/src/", "app/src/")


def top_folders(root):
    """The checkout's own top-level folders: build folders are made, not kept."""
    return {p.name for p in root.iterdir() if p.is_dir() and not p.name.startswith("build")}


def found(root, name):
    return any(root.glob(name)) if "*" in name else (root / name).exists()


def check(root, text):
    tops = top_folders(root)
    errors = []
    named = []  # the full names so far, the last first
    for number, line in enumerate(text.splitlines(), 1):
        for name in CODE.findall(line):
            if not NAME.match(name) or name.startswith("-"):
                continue
            first = name.split("/", 1)[0]
            if "/" in name and first in tops:
                if not found(root, name):
                    errors.append(f"README.md:{number}: `{name}` is not in the checkout")
                named.insert(0, name)
                continue
            folder_name = name.endswith("/") and "/" not in name[:-1]
            if not name.endswith(SOURCE) and not (
                    folder_name and named and named[0].startswith(SOURCE_ROOTS)):
                continue
            places = {folder for full in named for folder in pathlib.PurePosixPath(full).parents}
            if not any(found(root, str(place / name)) for place in places):
                errors.append(f"README.md:{number}: `{name}` is in no folder of a path named "
                              "before it")
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent)
    args = parser.parse_args()
    root = args.root.resolve()
    errors = check(root, (root / "README.md").read_text(encoding="utf-8"))
    for error in errors:
        print(f"readme: {error}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
