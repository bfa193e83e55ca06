#!/usr/bin/env python3
"""Write core/resources/themes/*.theme and themes.qrc from the theme dumps Debian ships.

Run by hand:  python3 tools/make_themes.py
Reads syntect's default.themedump (librust-syntect-dev) and bat's themes.bin (librust-bat-dev);
the four Catppuccin flavours are built from their published palette below. Each theme's scope rules
are mapped onto the highlighter's text styles by computing the style each rule set gives a
representative scope, the way a scope-based highlighter would for a piece of exactly that scope.
"""

import json
import os
import sys

import themedump

REGISTRY = "/usr/share/cargo/registry"
SYNTECT_DUMP = f"{REGISTRY}/syntect-5.0.0/assets/default.themedump"
BAT_DUMP = f"{REGISTRY}/bat-0.22.1/assets/themes.bin"
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "core", "resources")

# Above the built-in themes' revisions, so that a name we share with them is ours.
REVISION = 1000

SYNTECT_NAMES = ["InspiredGitHub", "Solarized (dark)", "Solarized (light)", "base16-eighties.dark",
                 "base16-mocha.dark", "base16-ocean.dark", "base16-ocean.light"]
BAT_NAMES = ["1337", "Coldark-Cold", "Coldark-Dark", "DarkNeon", "Dracula", "GitHub",
             "Monokai Extended", "Monokai Extended Bright", "Monokai Extended Light",
             "Monokai Extended Origin", "Nord", "OneHalfDark", "OneHalfLight", "Sublime Snazzy",
             "TwoDark", "gruvbox-dark", "gruvbox-light", "zenburn"]

# Each text style of the highlighter, with the scopes tried in order for its colour.
TEXT_STYLES = [
    ("Normal", []),
    ("Keyword", ["keyword.other", "storage.modifier", "keyword", "storage"]),
    ("Function", ["entity.name.function", "support.function", "variable.function",
                  "meta.function-call"]),
    ("Variable", ["variable.other.readwrite", "variable.other", "variable"]),
    ("ControlFlow", ["keyword.control.conditional", "keyword.control", "keyword"]),
    ("Operator", ["keyword.operator.arithmetic", "keyword.operator", "punctuation"]),
    ("BuiltIn", ["support.function.builtin", "support.function", "support"]),
    ("Extension", ["support.class", "entity.name.class", "support"]),
    ("Preprocessor", ["meta.preprocessor", "keyword.control.import.include",
                      "keyword.control.import", "keyword.control"]),
    ("Attribute", ["entity.other.attribute-name", "variable.parameter"]),
    ("Char", ["constant.character", "string.quoted.single", "string"]),
    ("SpecialChar", ["constant.character.escape", "constant.character"]),
    ("String", ["string.quoted.double", "string"]),
    ("VerbatimString", ["string.quoted.other", "string.unquoted", "string.quoted.double",
                        "string"]),
    ("SpecialString", ["string.regexp", "string.quoted.double", "string"]),
    ("Import", ["keyword.control.import", "keyword.other.import", "keyword.control"]),
    ("DataType", ["storage.type", "entity.name.type", "support.type"]),
    ("DecVal", ["constant.numeric.integer.decimal", "constant.numeric"]),
    ("BaseN", ["constant.numeric.integer.hexadecimal", "constant.numeric"]),
    ("Float", ["constant.numeric.float", "constant.numeric"]),
    ("Constant", ["constant.language", "constant.other", "constant"]),
    ("Comment", ["comment.line.double-slash", "comment.block", "comment"]),
    ("Documentation", ["comment.block.documentation", "comment.block", "comment"]),
    ("Annotation", ["storage.type.annotation", "meta.annotation", "entity.name.tag"]),
    ("CommentVar", ["comment.keyword", "keyword.other.documentation", "comment"]),
    ("RegionMarker", ["comment.region", "comment"]),
    ("Information", ["markup.heading", "comment"]),
    ("Warning", ["invalid.deprecated", "markup.changed", "invalid"]),
    ("Alert", ["invalid.illegal", "invalid"]),
    ("Others", ["entity.name.tag", "entity.name", "entity"]),
    ("Error", ["invalid.illegal", "invalid"]),
]

BOLD = 1

CATPPUCCIN = {
    "Latte": dict(rosewater="dc8a78", flamingo="dd7878", pink="ea76cb", mauve="8839ef",
                  red="d20f39", maroon="e64553", peach="fe640b", yellow="df8e1d", green="40a02b",
                  teal="179299", sky="04a5e5", sapphire="209fb5", blue="1e66f5",
                  lavender="7287fd", text="4c4f69", subtext1="5c5f77", subtext0="6c6f85",
                  overlay2="7c7f93", overlay1="8c8fa1", overlay0="9ca0b0", surface2="acb0be",
                  surface1="bcc0cc", surface0="ccd0da", base="eff1f5", mantle="e6e9ef",
                  crust="dce0e8"),
    "Frappe": dict(rosewater="f2d5cf", flamingo="eebebe", pink="f4b8e4", mauve="ca9ee6",
                   red="e78284", maroon="ea999c", peach="ef9f76", yellow="e5c890", green="a6d189",
                   teal="81c8be", sky="99d1db", sapphire="85c1dc", blue="8caaee",
                   lavender="babbf1", text="c6d0f5", subtext1="b5bfe2", subtext0="a5adce",
                   overlay2="949cbb", overlay1="838ba7", overlay0="737994", surface2="626880",
                   surface1="51576d", surface0="414559", base="303446", mantle="292c3c",
                   crust="232634"),
    "Macchiato": dict(rosewater="f4dbd6", flamingo="f0c6c6", pink="f5bde6", mauve="c6a0f6",
                      red="ed8796", maroon="ee99a0", peach="f5a97f", yellow="eed49f",
                      green="a6da95", teal="8bd5ca", sky="91d7e3", sapphire="7dc4e4",
                      blue="8aadf4", lavender="b7bdf8", text="cad3f5", subtext1="b8c0e0",
                      subtext0="a5adcb", overlay2="939ab7", overlay1="8087a2", overlay0="6e738d",
                      surface2="5b6078", surface1="494d64", surface0="363a4f", base="24273a",
                      mantle="1e2030", crust="181926"),
    "Mocha": dict(rosewater="f5e0dc", flamingo="f2cdcd", pink="f5c2e7", mauve="cba6f7",
                  red="f38ba8", maroon="eba0ac", peach="fab387", yellow="f9e2af", green="a6e3a1",
                  teal="94e2d5", sky="89dceb", sapphire="74c7ec", blue="89b4fa",
                  lavender="b4befe", text="cdd6f4", subtext1="bac2de", subtext0="a6adc8",
                  overlay2="9399b2", overlay1="7f849c", overlay0="6c7086", surface2="585b70",
                  surface1="45475a", surface0="313244", base="1e1e2e", mantle="181825",
                  crust="11111b"),
}

# The Catppuccin style guide's colour for each kind of scope.
CATPPUCCIN_RULES = [
    ("comment", "overlay2", 0), ("string", "green", 0), ("string.regexp", "pink", 0),
    ("constant.character.escape", "pink", 0), ("constant.character", "teal", 0),
    ("constant.numeric", "peach", 0), ("constant", "peach", 0), ("keyword", "mauve", 0),
    ("keyword.operator", "sky", 0), ("keyword.control.import", "mauve", 0),
    ("storage", "mauve", 0), ("storage.type", "yellow", 0), ("entity.name.type", "yellow", 0),
    ("support.type", "yellow", 0), ("support.class", "yellow", 0),
    ("entity.name.function", "blue", 0), ("support.function", "blue", 0),
    ("support.function.builtin", "red", 0), ("variable", "text", 0),
    ("variable.parameter", "maroon", 0), ("entity.other.attribute-name", "yellow", 0),
    ("entity.name.tag", "blue", 0), ("meta.preprocessor", "pink", 0), ("entity.name", "blue", 0),
    ("markup.heading", "red", BOLD), ("markup.inserted", "green", 0),
    ("markup.deleted", "red", 0), ("markup.changed", "blue", 0), ("invalid", "red", 0),
    ("invalid.deprecated", "mauve", 0), ("punctuation", "overlay2", 0),
]


def rgba(hex6):
    return (int(hex6[0:2], 16), int(hex6[2:4], 16), int(hex6[4:6], 16), 255)


def catppuccin_theme(flavour):
    palette = CATPPUCCIN[flavour]
    scopes = [{"selectors": [{"path": [scope], "excludes": []}],
               "style": {"foreground": rgba(palette[colour]), "background": None,
                         "font_style": font}}
              for scope, colour, font in CATPPUCCIN_RULES]
    return {"name": f"Catppuccin {flavour}", "author": "Catppuccin",
            "settings": {"foreground": rgba(palette["text"]),
                         "background": rgba(palette["base"]),
                         "selection": rgba(palette["surface2"]),
                         "line_highlight": rgba(palette["surface0"]),
                         "gutter_foreground": rgba(palette["overlay1"])},
            "scopes": scopes}


def atoms_match(selector_scope, scope):
    """How many atoms of the selector's scope prefix the scope; 0 when it does not."""
    want = selector_scope.split(".")
    have = scope.split(".")
    if len(want) > len(have) or have[:len(want)] != want:
        return 0
    return len(want)


def style_of(theme, scope):
    """The foreground and font style the theme's rules give a piece of exactly this scope.

    Rules with more matching atoms win; among equal ones the later rule wins. Each of foreground
    and font style comes from the best rule that sets it. Selectors naming several scopes cannot
    match a lone scope and are skipped.
    """
    matches = []
    for index, item in enumerate(theme["scopes"]):
        best = 0
        for selector in item["selectors"]:
            if len(selector["path"]) != 1:
                continue
            if any(len(ex) == 1 and atoms_match(ex[0], scope) for ex in selector["excludes"]):
                continue
            best = max(best, atoms_match(selector["path"][0], scope))
        if best:
            matches.append((best, index, item["style"]))
    matches.sort(key=lambda m: (m[0], m[1]))
    foreground = None
    font = None
    for _, _, style in matches:
        if style["foreground"] is not None:
            foreground = style["foreground"]
        if style["font_style"] is not None:
            font = style["font_style"]
    return foreground, font


def hex_colour(c):
    return None if c is None else "#%02x%02x%02x" % c[:3]


def diff_colour(theme, scope):
    """The foreground the theme gives the scope, or None when it leaves the default one."""
    start = theme["settings"].get("foreground") or (0, 0, 0, 255)
    foreground, _ = style_of(theme, scope)
    if foreground is None or tuple(foreground) == tuple(start):
        return None
    return hex_colour(foreground)


def theme_file(name, theme, licence):
    settings = theme["settings"]
    default_fg = settings.get("foreground")
    normal = hex_colour(default_fg) or "#c0c5ce"
    background = settings.get("background")
    selection = settings.get("selection")
    styles = {}
    for style_name, scopes in TEXT_STYLES:
        colour, font = None, None
        for scope in scopes:
            colour, font = style_of(theme, scope)
            if colour is not None:
                break
        styles[style_name] = {
            "text-color": hex_colour(colour) or normal,
            "bold": bool(font and font & BOLD),
        }
    editor = {}
    if background is not None:
        editor["BackgroundColor"] = hex_colour(background)
    if selection is not None:
        editor["TextSelection"] = hex_colour(selection)
    if settings.get("line_highlight") is not None:
        editor["CurrentLine"] = hex_colour(settings["line_highlight"])
    return {
        "metadata": {"name": name, "revision": REVISION, "license": licence,
                     "author": theme.get("author") or ""},
        "text-styles": styles,
        "editor-colors": editor,
        "diff-colours": {
            "background": hex_colour(background),
            "foreground": hex_colour(default_fg),
            "inserted": diff_colour(theme, "markup.inserted"),
            "deleted": diff_colour(theme, "markup.deleted"),
        },
    }


def file_name(name):
    return "".join(ch if ch.isalnum() or ch in "-." else "_" for ch in name) + ".theme"


def main():
    syntect = themedump.syntect_themes(SYNTECT_DUMP)
    bat = themedump.lazy_themes(BAT_DUMP)
    themes = [(n, syntect[n]) for n in SYNTECT_NAMES] + [(n, bat[n]) for n in BAT_NAMES]
    themes += [(f"Catppuccin {f}", catppuccin_theme(f)) for f in CATPPUCCIN]
    folder = os.path.join(OUT, "themes")
    os.makedirs(folder, exist_ok=True)
    files = []
    for name, theme in sorted(themes):
        path = file_name(name)
        with open(os.path.join(folder, path), "w", encoding="utf-8") as out:
            json.dump(theme_file(name, theme, "see LICENSES"), out, indent=2, sort_keys=False)
            out.write("\n")
        files.append(path)
    with open(os.path.join(OUT, "themes.qrc"), "w", encoding="utf-8") as out:
        out.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n')
        out.write('  <qresource prefix="/org.kde.syntax-highlighting/themes-addons">\n')
        for path in files:
            out.write(f'    <file alias="{path}">themes/{path}</file>\n')
        out.write("  </qresource>\n</RCC>\n")
    print(f"wrote {len(files)} themes", file=sys.stderr)


if __name__ == "__main__":
    main()
