"""Decoding of the bincode theme dumps (syntect's ThemeSet dump and bat's lazy theme set)."""

import struct
import zlib


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("truncated dump")
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def u8(self):
        return self.take(1)[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def string(self):
        return self.take(self.u64()).decode("utf-8")

    def option(self, read):
        tag = self.u8()
        if tag == 0:
            return None
        if tag != 1:
            raise ValueError(f"bad option tag {tag} at {self.pos - 1}")
        return read()

    def vec(self, read):
        return [read() for _ in range(self.u64())]

    def colour(self):
        return tuple(self.take(4))  # r, g, b, a


SETTINGS = [
    ("foreground", "c"), ("background", "c"), ("caret", "c"), ("line_highlight", "c"),
    ("misspelling", "c"), ("minimap_border", "c"), ("accent", "c"), ("popup_css", "s"),
    ("phantom_css", "s"), ("bracket_contents_foreground", "c"), ("bracket_contents_options", "u"),
    ("brackets_foreground", "c"), ("brackets_background", "c"), ("brackets_options", "u"),
    ("tags_foreground", "c"), ("tags_options", "u"), ("highlight", "c"), ("find_highlight", "c"),
    ("find_highlight_foreground", "c"), ("gutter", "c"), ("gutter_foreground", "c"),
    ("selection", "c"), ("selection_foreground", "c"), ("selection_border", "c"),
    ("inactive_selection", "c"), ("inactive_selection_foreground", "c"), ("guide", "c"),
    ("active_guide", "c"), ("stack_guide", "c"), ("shadow", "c"),
]


def read_scope_stack(r):
    r.vec(lambda: r.vec(r.string))  # clear_stack
    return r.vec(r.string)


def read_selector(r):
    path = read_scope_stack(r)
    excludes = r.vec(lambda: read_scope_stack(r))
    return {"path": path, "excludes": excludes}


def read_item(r):
    selectors = r.vec(lambda: read_selector(r))
    style = {
        "foreground": r.option(r.colour),
        "background": r.option(r.colour),
        "font_style": r.option(r.u8),
    }
    return {"selectors": selectors, "style": style}


def read_theme(r):
    theme = {"name": r.option(r.string), "author": r.option(r.string)}
    settings = {}
    for key, kind in SETTINGS:
        read = {"c": r.colour, "s": r.string, "u": r.u32}[kind]
        settings[key] = r.option(read)
    theme["settings"] = settings
    theme["scopes"] = r.vec(lambda: read_item(r))
    return theme


def syntect_themes(path):
    """The themes of a zlib-compressed ThemeSet dump: {name: theme}."""
    r = Reader(zlib.decompress(open(path, "rb").read()))
    themes = {}
    for _ in range(r.u64()):
        name = r.string()
        themes[name] = read_theme(r)
    return themes


def lazy_themes(path):
    """The themes of an uncompressed map of names to zlib-compressed theme dumps."""
    r = Reader(open(path, "rb").read())
    themes = {}
    for _ in range(r.u64()):
        name = r.string()
        blob = r.take(r.u64())
        inner = Reader(zlib.decompress(blob))
        themes[name] = read_theme(inner)
        if inner.pos != len(inner.data):
            raise ValueError(f"{name}: {len(inner.data) - inner.pos} bytes left over")
    return themes
