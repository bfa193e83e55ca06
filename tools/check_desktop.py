#!/usr/bin/env python3
"""Checks of the files that give drevik its place on the desktop.

    check_desktop.py install BUILD   installs BUILD into a temporary prefix, prints what was
                                     installed and checks it: the file list, the icon sizes, the
                                     names the files give each other, and a manual page that names
                                     every option and subcommand of the program's --help
    check_desktop.py icons           checks that each carried PNG is the SVG drawn at its size
"""

import gzip
import os
import pathlib
import re
import struct
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent.parent
DESKTOP = HERE / "app" / "desktop"
SIZES = (48, 128, 256)
# The AppStream component id, which names its file.
COMPONENT = "org.drevik.drevik"

INSTALLED = sorted(
    [
        "bin/drevik",
        "share/applications/drevik.desktop",
        "share/icons/hicolor/scalable/apps/drevik.svg",
        "share/man/man1/drevik.1.gz",
        f"share/metainfo/{COMPONENT}.metainfo.xml",
    ]
    + [f"share/icons/hicolor/{s}x{s}/apps/drevik.png" for s in SIZES]
)


def png_size(path):
    """The width and height a PNG file's header gives."""
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def entry_keys(text):
    """The keys of a desktop entry's [Desktop Entry] group."""
    keys = {}
    group = None
    for line in text.splitlines():
        if line.startswith("[") and line.endswith("]"):
            group = line[1:-1]
        elif group == "Desktop Entry" and "=" in line and not line.startswith("#"):
            key, value = line.split("=", 1)
            keys[key.strip()] = value.strip()
    return keys


def help_words(help_text):
    """The long options and the subcommands a --help output lists."""
    options = set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", help_text))
    commands = set()
    in_commands = False
    for line in help_text.splitlines():
        if line.startswith("Subcommands:"):
            in_commands = True
        elif in_commands and line.startswith("  ") and line.strip():
            commands.add(line.split()[0])
        elif in_commands and line and not line.startswith(" "):
            in_commands = False
    return options, commands


def tagged_words(page):
    """The words that head the manual page's tagged paragraphs: the line after each .TP."""
    lines = page.replace("\\-", "-").splitlines()
    words = set()
    for at, line in enumerate(lines[:-1]):
        if line.strip() == ".TP":
            words.update(re.findall(r"--?[\w-]+|\b[a-z]+\b", lines[at + 1]))
    return words


def check_install(build):
    failures = []
    with tempfile.TemporaryDirectory() as prefix:
        root = pathlib.Path(prefix)
        done = subprocess.run(
            ["cmake", "--install", build, "--prefix", prefix],
            capture_output=True,
            text=True,
        )
        print(done.stdout, end="")
        if done.returncode != 0:
            print(done.stderr, end="", file=sys.stderr)
            return ["cmake --install failed"]
        found = sorted(
            str(p.relative_to(root)) for p in root.rglob("*") if p.is_file() or p.is_symlink()
        )
        print("installed:\n" + "".join(f"  {f}\n" for f in found), end="")
        if found != INSTALLED:
            failures.append(
                f"missing {sorted(set(INSTALLED) - set(found))}, "
                f"unexpected {sorted(set(found) - set(INSTALLED))}"
            )
            return failures

        for size in SIZES:
            png = root / f"share/icons/hicolor/{size}x{size}/apps/drevik.png"
            if png_size(png) != (size, size):
                failures.append(f"{png.relative_to(root)} is {png_size(png)}, not {size}x{size}")

        entry = entry_keys((root / "share/applications/drevik.desktop").read_text())
        if entry.get("Icon") != "drevik":
            failures.append(f"the entry's icon is {entry.get('Icon')!r}, the theme has 'drevik'")
        program = entry.get("Exec", "").split()
        if not program or program[0] != "drevik" or entry.get("TryExec") != "drevik":
            failures.append(f"the entry runs {entry.get('Exec')!r}, the installed program is drevik")
        metainfo = (root / f"share/metainfo/{COMPONENT}.metainfo.xml").read_text()
        version = subprocess.run(
            [str(root / "bin/drevik"), "--version"], capture_output=True, text=True, check=True
        ).stdout.split()[-1]
        for tag, want in (
            ('<launchable type="desktop-id">', "drevik.desktop"),
            ("<binary>", "drevik"),
            ("<id>", COMPONENT),
        ):
            if f"{tag}{want}<" not in metainfo:
                failures.append(f"the metainfo does not name {want} in {tag}")
        # The newest release comes first; appstream and the software centres show it as the
        # version installed.
        release = re.search(r'<release version="([^"]+)"', metainfo)
        if not release or release.group(1) != version:
            failures.append(
                f"the metainfo's newest release is {release and release.group(1)!r}, the program "
                f"is {version!r}: add a <release> for it"
            )

        page = gzip.decompress((root / "share/man/man1/drevik.1.gz").read_bytes()).decode()
        lint = subprocess.run(
            ["groff", "-man", "-ww", "-z"],
            input=page,
            capture_output=True,
            text=True,
            env={**os.environ, "LC_ALL": "C.UTF-8"},
        )
        if lint.returncode != 0 or lint.stderr:
            failures.append(f"groff warns about the manual page:\n{lint.stderr}")
        help_text = subprocess.run(
            [str(root / "bin/drevik"), "--help"], capture_output=True, text=True, check=True
        ).stdout
        options, commands = help_words(help_text)
        if len(options) < 10 or not {"vcs", "hooks", "trust"} <= commands:
            failures.append(f"--help was not read: {sorted(options)}, {sorted(commands)}")
        described = tagged_words(page)
        for word in sorted(options | commands):
            if word not in described:
                failures.append(f"the manual page has no paragraph on {word}")
    return failures


def check_icons():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        for size in SIZES:
            carried = DESKTOP / "icons" / f"drevik-{size}.png"
            drawn = pathlib.Path(scratch) / f"{size}.png"
            subprocess.run(
                ["rsvg-convert", "-w", str(size), "-h", str(size), "-o", str(drawn),
                 str(DESKTOP / "drevik.svg")],
                check=True,
            )
            if png_size(carried) != (size, size):
                failures.append(f"{carried.name} is {png_size(carried)}, not {size}x{size}")
                continue
            # The number of pixels that differ by more than a rounding step: the same SVG drawn
            # by another version of the renderer may round an edge differently.
            compared = subprocess.run(
                ["compare", "-metric", "AE", "-fuzz", "3%", str(carried), str(drawn), "null:"],
                capture_output=True,
                text=True,
            )
            differing = compared.stderr.strip()
            if compared.returncode > 1 or not differing.replace(".", "").isdigit():
                failures.append(f"could not compare {carried.name}: {compared.stderr}")
            elif float(differing) > size * size / 1000:
                failures.append(
                    f"{carried.name} is not drevik.svg drawn at {size}: {differing} pixels differ"
                    " (draw it again with rsvg-convert)"
                )
    return failures


def main(argv):
    if len(argv) == 3 and argv[1] == "install":
        failures = check_install(argv[2])
    elif len(argv) == 2 and argv[1] == "icons":
        failures = check_icons()
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for failure in failures:
        print(f"FAIL: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
