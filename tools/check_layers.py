#!/usr/bin/env python3
"""Checks the layering of drevik's sources against tools/layers.toml.

Reads the quoted includes of every source under <library>/src and <library>/tests and fails
on an include of a later library, a cycle between the modules (folders) of a library, an
include from a module of core into a module of a higher layer, a module of core that no layer
names, a Qt or KF5 include outside the places allowed, and one in a header of the places whose
interfaces are plain C++. The folders inside a module that
[inner] lists (the window's) are checked the same way: no cycle, no include of a higher layer,
none unnamed; from outside such a module only the files directly in it (its door) are included.
In the libraries that `units` lists, the units (a header and its source, named by their path
without the suffix) have no cycle either, but for the standing ones that [standing_cycles] names
(which must still be there, no larger). With --graph it prints each library's module graph, and
each such module's, layer by layer.
"""

import argparse
import pathlib
import re
import sys
import tomllib

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
QT_HEADER = re.compile(r"^(Q[A-Za-z0-9_]+($|/)|Qt[A-Za-z]*/|KF5/|KSyntaxHighlighting/)")
SUFFIXES = {".cpp", ".hpp", ".h", ".cc"}
HEADERS = {".hpp", ".h"}


def strip_comments(text):
    """The text with block comments removed, so that a commented-out include is not read."""
    return re.sub(r"/\*.*?\*/", "", text, flags=re.S)


def sources(root, library):
    for part in ("src", "tests"):
        folder = root / library / part
        if folder.is_dir():
            for path in sorted(folder.rglob("*")):
                if path.suffix in SUFFIXES and path.is_file():
                    yield part, path


def resolve(root, libraries, including, name):
    """The file a quoted include names: beside the includer, else under a library's src or tests."""
    beside = including.parent / name
    if beside.is_file():
        return beside
    for library in libraries:
        for part in ("src", "tests"):
            candidate = root / library / part / name
            if candidate.is_file():
                return candidate
    return None


def place(root, libraries, path):
    """(library, part, module) of a file: the module is its first folder under src."""
    relative = path.relative_to(root).parts
    if len(relative) < 3 or relative[0] not in libraries:
        return None
    library, part = relative[0], relative[1]
    module = relative[2] if len(relative) > 3 else relative[2].rsplit(".", 1)[0]
    return library, part, module


def inner_place(inner, path_text):
    """(module path, part) of a source inside a module that [inner] lists: its first folder there,
    or for a file directly in it the file's stem (window.cpp is the part `window`)."""
    for folder in inner:
        prefix = folder + "/"
        if path_text.startswith(prefix):
            rest = path_text[len(prefix):].split("/")
            return folder, rest[0] if len(rest) > 1 else rest[0].rsplit(".", 1)[0]
    return None


def find_cycles(graph):
    """One cycle (first node repeated at the end) for each strongly connected part of the graph
    that has more than one node, each from its smallest node, in the order of those nodes."""
    index, low, on_stack, stack, parts = {}, {}, set(), [], []

    def connect(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(graph.get(node, ())):
            if target not in index:
                connect(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            part = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                part.add(member)
                if member == node:
                    break
            if len(part) > 1:
                parts.append(part)

    for node in sorted(graph):
        if node not in index:
            connect(node)

    def cycle_in(part):
        # The shortest way from the smallest node back to itself, breadth first.
        start = min(part)
        before = {}
        frontier = [start]
        while frontier:
            following = []
            for node in frontier:
                for target in sorted(graph.get(node, ())):
                    if target == start:
                        path = [node]
                        while path[-1] != start:
                            path.append(before[path[-1]])
                        return path[::-1] + [start]
                    if target in part and target not in before:
                        before[target] = node
                        following.append(target)
            frontier = following
        return [start, start]

    return [(sorted(part), cycle_in(part)) for part in sorted(parts, key=min)]


def unit_of(path_text):
    """The unit a source belongs to: its path without the suffix (a.hpp and a.cpp are `a`)."""
    return path_text.rsplit(".", 1)[0]


def check(root, config):
    libraries = config["libraries"]
    layers = {library: {module: rank for rank, names in enumerate(ranks) for module in names}
              for library, ranks in config.get("layers", {}).items()}
    inner = config.get("inner", {})
    inner_layers = {folder: {name: rank for rank, names in enumerate(ranks) for name in names}
                    for folder, ranks in inner.items()}
    qt_allowed = config["qt"]["allowed"]
    qt_plain = config["qt"].get("plain_headers", [])
    errors = []
    graphs = {library: {} for library in libraries}
    inner_graphs = {folder: {} for folder in inner}
    unit_libraries = config.get("units", [])
    unit_graphs = {library: {} for library in unit_libraries}

    for library in libraries:
        for part, path in sources(root, library):
            shown = path.relative_to(root).as_posix()
            own = place(root, libraries, path)
            text = strip_comments(path.read_text(encoding="utf-8", errors="replace"))
            if part == "src" and library in layers and own[2] not in layers[library]:
                errors.append(f"{shown}: module {own[2]!r} is in no layer of tools/layers.toml")
            own_inner = inner_place(inner, shown) if part == "src" else None
            if part == "src":
                graphs[library].setdefault(own[2], set())
            if own_inner:
                folder, name_in = own_inner
                inner_graphs[folder].setdefault(name_in, set())
                if name_in not in inner_layers[folder]:
                    errors.append(f"{shown}: {name_in!r} is in no layer of {folder} in tools/layers.toml")
            for kind, name in INCLUDE.findall(text):
                if kind == "<":
                    if not QT_HEADER.match(name):
                        continue
                    if not any(shown.startswith(a) for a in qt_allowed):
                        errors.append(f"{shown}: includes <{name}>, but Qt is used only in "
                                      + ", ".join(qt_allowed))
                    elif path.suffix in HEADERS and any(shown.startswith(plain) for plain in qt_plain):
                        errors.append(f"{shown}: includes <{name}> in a header, but the "
                                      "interfaces there are plain C++")
                    continue
                target = resolve(root, libraries, path, name)
                if target is None:
                    continue  # generated, or not ours
                other = place(root, libraries, target)
                if other is None:
                    continue
                if libraries.index(other[0]) > libraries.index(library):
                    errors.append(f'{shown}: includes "{name}" of {other[0]}, a library above {library}')
                    continue
                if other[0] != library or part != "src" or other[1] != "src":
                    continue
                target_text = target.relative_to(root).as_posix()
                if library in unit_graphs and unit_of(target_text) != unit_of(shown):
                    unit_graphs[library].setdefault(unit_of(shown), set()).add(unit_of(target_text))
                target_inner = inner_place(inner, target_text)
                if target_inner and (not own_inner or own_inner[0] != target_inner[0]) \
                        and "/" in target_text[len(target_inner[0]) + 1:]:
                    errors.append(f'{shown}: includes "{name}" inside {target_inner[0]}; from '
                                  "outside it only the files directly in it are included")
                if own_inner and target_inner and own_inner[0] == target_inner[0] \
                        and own_inner[1] != target_inner[1]:
                    folder, source_part, target_part = own_inner[0], own_inner[1], target_inner[1]
                    inner_graphs[folder][source_part].add(target_part)
                    rank = inner_layers[folder]
                    if source_part in rank and target_part in rank \
                            and rank[target_part] > rank[source_part]:
                        errors.append(f'{shown}: includes "{name}" of {target_part}, '
                                      f"a layer above {source_part} in {folder}")
                if other[2] == own[2]:
                    continue
                graphs[library][own[2]].add(other[2])
                rank = layers.get(library, {})
                if own[2] in rank and other[2] in rank and rank[other[2]] > rank[own[2]]:
                    errors.append(f'{shown}: includes "{name}" of {other[2]}, a layer above {own[2]}')

    for library, graph in graphs.items():
        for _, cycle in find_cycles(graph):
            errors.append(f"{library}: the modules form a cycle: " + " -> ".join(cycle))
    for folder, graph in inner_graphs.items():
        for _, cycle in find_cycles(graph):
            errors.append(f"{folder}: the folders form a cycle: " + " -> ".join(cycle))
    for library, graph in unit_graphs.items():
        def short(unit):
            return unit[len(library) + len("/src/"):]
        standing = {frozenset(units) for units in config.get("standing_cycles", {}).get(library, [])}
        found = set()
        for part, cycle in find_cycles(graph):
            units = frozenset(short(unit) for unit in part)
            if units in standing:
                found.add(units)
                continue
            grown = {known for known in standing if known < units}
            if grown:
                found |= grown
                errors.append(f"{library}: the units {', '.join(sorted(units))} form a cycle, "
                              "larger than the standing one")
                continue
            errors.append(f"{library}: the units form a cycle: " + " -> ".join(map(short, cycle)))
        for units in sorted(standing - found, key=sorted):
            errors.append(f"{library}: the units {', '.join(sorted(units))} no longer form a cycle "
                          "of their own; take them out of [standing_cycles] in tools/layers.toml")
    return errors, {**graphs, **inner_graphs}, {**layers, **inner_layers}


def print_graph(graphs, layers, config):
    ranks = {**config.get("layers", {}), **config.get("inner", {})}
    for library in [*config["libraries"], *config.get("inner", {})]:
        graph = graphs[library]
        if not graph:
            continue
        print(f"{library}:")
        rank = layers.get(library)
        if rank:
            groups = [[m for m in names if m in graph] for names in ranks[library]]
        else:
            groups = [sorted(graph)]
        for number, names in enumerate(groups):
            if rank:
                print(f"  layer {number}:")
            for module in names:
                targets = ", ".join(sorted(graph[module])) or "-"
                print(f"    {module} -> {targets}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent)
    parser.add_argument("--graph", action="store_true", help="print the module graph")
    args = parser.parse_args()
    root = args.root.resolve()
    with open(root / "tools" / "layers.toml", "rb") as file:
        config = tomllib.load(file)
    errors, graphs, layers = check(root, config)
    if args.graph:
        print_graph(graphs, layers, config)
    for error in errors:
        print(f"layers: {error}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
