#!/usr/bin/env python3
"""Checks of the Debian package that `cpack -G DEB` makes of a build.

    check_package.py BUILD [CPACK]
        makes the package of BUILD with CPACK (cpack by default) in a temporary folder, prints
        its control fields and files, and checks them: the files `cmake --install` puts in place,
        under /usr, and nothing else; a stripped program that runs; dependencies read from the
        linked libraries; and what the program opens at run time recommended, not required
"""

import pathlib
import subprocess
import sys
import tempfile

from check_desktop import INSTALLED

# What the program opens with dlopen or as a plugin: the libraries never show it.
RECOMMENDED = ["libenchant-2-2", "hunspell-en-us", "qt5-image-formats-plugins"]
# Libraries the program links, whose packages dpkg-shlibdeps must have found.
LINKED = ["libqt5widgets5", "libkf5syntaxhighlighting5", "libre2-9", "libsqlite3-0", "libc6"]


def names(field):
    """The package names of a Depends or Recommends field, alternatives included."""
    return [
        choice.split("(")[0].strip()
        for entry in field.split(",")
        for choice in entry.split("|")
        if choice.strip()
    ]


def section_names(program):
    """The names of an ELF file's sections."""
    listing = subprocess.run(
        ["readelf", "--section-headers", "--wide", str(program)],
        capture_output=True,
        text=True,
        check=True,
    ).stdout
    found = set()
    for line in listing.splitlines():
        line = line.strip()
        if line.startswith("[") and "]" in line:
            rest = line.split("]", 1)[1].split()
            if rest:
                found.add(rest[0])
    return found


def check_package(build, cpack):
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        made = subprocess.run(
            [cpack, "-G", "DEB", "-B", scratch],
            cwd=build,
            capture_output=True,
            text=True,
        )
        print(made.stdout, end="")
        packages = sorted(pathlib.Path(scratch).glob("*.deb"))
        if made.returncode != 0 or len(packages) != 1:
            print(made.stderr, end="", file=sys.stderr)
            return [f"cpack made {[p.name for p in packages]}"]
        package = packages[0]

        fields = {}
        for name in ("Package", "Version", "Architecture", "Depends", "Recommends", "Section"):
            fields[name] = subprocess.run(
                ["dpkg-deb", "--field", str(package), name],
                capture_output=True,
                text=True,
                check=True,
            ).stdout.strip()
            print(f"{name}: {fields[name]}")

        listing = subprocess.run(
            ["dpkg-deb", "--contents", str(package)], capture_output=True, text=True, check=True
        ).stdout
        print(listing, end="")
        files = {}
        for line in listing.splitlines():
            mode, owner, _, _, _, path = line.split(None, 5)
            if not mode.startswith("d"):
                files[path.removeprefix("./")] = (mode, owner)
        want = sorted(f"usr/{path}" for path in INSTALLED)
        if sorted(files) != want:
            failures.append(
                f"missing {sorted(set(want) - set(files))}, "
                f"unexpected {sorted(set(files) - set(want))}"
            )
        for path, (mode, owner) in sorted(files.items()):
            wanted = "-rwxr-xr-x" if path.startswith("usr/bin/") else "-rw-r--r--"
            if mode != wanted or owner != "root/root":
                failures.append(f"{path} is {mode} {owner}, not {wanted} root/root")

        root = pathlib.Path(scratch) / "root"
        subprocess.run(["dpkg-deb", "--extract", str(package), str(root)], check=True)
        program = root / "usr/bin/drevik"
        if program.exists():
            left = sorted(
                s for s in section_names(program) if s == ".symtab" or s.startswith(".debug")
            )
            if left:
                failures.append(f"usr/bin/drevik is not stripped: it has {left}")
            version = subprocess.run(
                [str(program), "--version"], capture_output=True, text=True
            ).stdout.split()
            if version[-1:] != [fields["Version"]]:
                failures.append(f"usr/bin/drevik says {version}, the package {fields['Version']}")

        if fields["Package"] != "drevik":
            failures.append(f"the package is called {fields['Package']!r}")
        depends = names(fields["Depends"])
        for library in LINKED:
            if library not in depends:
                failures.append(f"Depends lacks {library} (were the libraries read?): {depends}")
        if names(fields["Recommends"]) != RECOMMENDED:
            failures.append(f"Recommends is {fields['Recommends']!r}, not {RECOMMENDED}")
        required = sorted(set(depends) & set(RECOMMENDED))
        if required:
            failures.append(f"Depends requires what is only recommended: {required}")
    return failures


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    failures = check_package(argv[1], argv[2] if len(argv) == 3 else "cpack")
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
