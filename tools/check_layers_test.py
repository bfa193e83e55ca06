#!/usr/bin/env python3
"""Tests of check_layers.py on small trees: what it must refuse, and a tree it must accept."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402

CONFIG = {
    "libraries": ["core", "state", "app"],
    "layers": {"core": [["base"], ["model"], ["vcs", "diff"], ["session"]]},
    "qt": {"allowed": ["core/src/pictures/", "app/"], "plain_headers": ["core/src/"]},
    "inner": {"app/src/window": [["kit"], ["input", "model"], ["window"]]},
    "units": ["core", "state", "app"],
}

# A tree that keeps every rule: downward includes, a same-layer edge, a test including its
# module, Qt in app, and an include beside the includer.
CLEAN = {
    "core/src/base/error.hpp": "#pragma once\n#include <string>\n",
    "core/src/model/commit.hpp": '#include "base/error.hpp"\n',
    "core/src/vcs/log.hpp": '#include "model/commit.hpp"\n#include "diff/engine.hpp"\n',
    "core/src/diff/engine.hpp": '#include "model/commit.hpp"\n#include "local.hpp"\n',
    "core/src/diff/local.hpp": "",
    "core/src/session/session.cpp": '#include "vcs/log.hpp"\n/* #include "app/x.hpp" */\n',
    "core/tests/vcs/log_test.cpp": '#include "session/session.cpp"\n',
    "state/src/review/model.hpp": '#include "session/session.cpp"\n',
    "app/src/window/window.cpp": '#include <QWidget>\n#include "review/model.hpp"\n'
                                 '#include "window/model/state.hpp"\n',
    "app/src/window/kit/look.hpp": "",
    "app/src/window/input/text_box.hpp": '#include "window/kit/look.hpp"\n',
    "app/src/window/model/state.hpp": '#include "window/input/text_box.hpp"\n#include "message.hpp"\n',
    "app/src/window/model/message.hpp": '#include "window/kit/look.hpp"\n',
    "app/src/entry/entry.cpp": '#include "window/window.hpp"\n',
    "app/src/window/window.hpp": "",
}


class CheckLayers(unittest.TestCase):
    def run_check(self, changes, config=None):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in {**CLEAN, **changes}.items():
                path = root / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            errors, graphs, _ = check_layers.check(root, {**CONFIG, **(config or {})})
            return errors, graphs

    def test_a_clean_tree_passes_with_its_graph(self):
        errors, graphs = self.run_check({})
        self.assertEqual(errors, [])
        self.assertEqual(graphs["core"]["vcs"], {"model", "diff"})
        self.assertEqual(graphs["core"]["diff"], {"model"})
        self.assertEqual(graphs["app/src/window"],
                         {"kit": set(), "input": {"kit"}, "model": {"input", "kit"},
                          "window": {"model"}})

    def test_each_broken_rule_is_named(self):
        cases = [
            ("upward module", {"core/src/model/commit.hpp": '#include "vcs/log.hpp"\n'},
             'core/src/model/commit.hpp: includes "vcs/log.hpp" of vcs, a layer above model'),
            ("cycle in a layer", {"core/src/diff/engine.hpp": '#include "vcs/log.hpp"\n'},
             "core: the modules form a cycle: diff -> vcs -> diff"),
            ("upward library", {"core/src/base/error.hpp": '#include "review/model.hpp"\n'},
             'core/src/base/error.hpp: includes "review/model.hpp" of state, a library above core'),
            ("test of a lower library", {"core/tests/vcs/log_test.cpp": '#include "window/window.cpp"\n'},
             'core/tests/vcs/log_test.cpp: includes "window/window.cpp" of app, a library above core'),
            ("Qt in state", {"state/src/review/model.hpp": "#include <QString>\n"},
             "state/src/review/model.hpp: includes <QString>, but Qt is used only in "
             "core/src/pictures/, app/"),
            ("KF5 in core", {"core/src/diff/engine.hpp": "#include <KSyntaxHighlighting/Theme>\n"},
             "core/src/diff/engine.hpp: includes <KSyntaxHighlighting/Theme>, but Qt is used "
             "only in core/src/pictures/, app/"),
            ("unlisted module", {"core/src/hooks/run.hpp": ""},
             "core/src/hooks/run.hpp: module 'hooks' is in no layer of tools/layers.toml"),
            ("upward folder of the window",
             {"app/src/window/kit/look.hpp": '#include "window/model/message.hpp"\n'},
             'app/src/window/kit/look.hpp: includes "window/model/message.hpp" of model, a layer '
             "above kit in app/src/window"),
            ("the window's door from below",
             {"app/src/window/model/message.hpp": '#include "window/window.hpp"\n'},
             'app/src/window/model/message.hpp: includes "window/window.hpp" of window, a layer '
             "above model in app/src/window"),
            ("cycle of the window's folders",
             {"app/src/window/input/text_box.hpp": '#include "window/model/message.hpp"\n'},
             "app/src/window: the folders form a cycle: input -> model -> input"),
            ("past the window's door",
             {"app/src/entry/entry.cpp": '#include "window/model/state.hpp"\n'},
             'app/src/entry/entry.cpp: includes "window/model/state.hpp" inside app/src/window; '
             "from outside it only the files directly in it are included"),
            ("cycle of two units in one folder",
             {"app/src/window/model/message.hpp": '#include "window/kit/look.hpp"\n'
                                                  '#include "state.hpp"\n'},
             "app: the units form a cycle: window/model/message -> window/model/state -> "
             "window/model/message"),
            ("cycle through a unit's source",
             {"app/src/window/model/message.cpp": '#include "window/model/state.hpp"\n',
              "app/src/window/model/state.cpp": '#include "message.hpp"\n',
              "app/src/window/model/state.hpp": '#include "window/input/text_box.hpp"\n'},
             "app: the units form a cycle: window/model/message -> window/model/state -> "
             "window/model/message"),
            ("cycle of units in core",
             {"core/src/diff/local.hpp": '#include "engine.hpp"\n'},
             "core: the units form a cycle: diff/engine -> diff/local -> diff/engine"),
            ("cycle of units in state",
             {"state/src/review/model.cpp": '#include "review/tick.hpp"\n',
              "state/src/review/tick.hpp": "",
              "state/src/review/tick.cpp": '#include "review/model.hpp"\n'},
             "state: the units form a cycle: review/model -> review/tick -> review/model"),
            ("Qt in a header of core", {"core/src/pictures/picture.hpp": "#include <QImage>\n"},
             "core/src/pictures/picture.hpp: includes <QImage> in a header, but the interfaces "
             "there are plain C++"),
            ("unlisted folder of the window", {"app/src/window/extra/part.hpp": ""},
             "app/src/window/extra/part.hpp: 'extra' is in no layer of app/src/window in "
             "tools/layers.toml"),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                errors, _ = self.run_check(changes)
                self.assertIn(expected, errors)

    def test_every_cycle_is_named_once(self):
        # Two cycles apart and a third unit joining one of them: one line for each cycle.
        errors, _ = self.run_check({
            "core/src/diff/local.hpp": '#include "engine.hpp"\n',
            "core/src/diff/extra.hpp": '#include "engine.hpp"\n',
            "core/src/diff/engine.cpp": '#include "extra.hpp"\n',
            "core/src/vcs/log.cpp": '#include "vcs/walk.hpp"\n',
            "core/src/vcs/walk.hpp": "",
            "core/src/vcs/walk.cpp": '#include "vcs/log.hpp"\n',
        })
        cycles = [e for e in errors if "form a cycle" in e]
        self.assertEqual(cycles, [
            "core: the units form a cycle: diff/engine -> diff/extra -> diff/engine",
            "core: the units form a cycle: vcs/log -> vcs/walk -> vcs/log",
        ])

    def test_a_standing_cycle_passes_only_as_it_is(self):
        pair = {"state/src/review/model.cpp": '#include "review/tick.hpp"\n',
                "state/src/review/tick.hpp": "",
                "state/src/review/tick.cpp": '#include "review/model.hpp"\n'}
        standing = {"standing_cycles": {"state": [["review/model", "review/tick"]]}}
        cases = [
            ("as it is", pair, []),
            ("grown", {**pair, "state/src/review/tick.hpp": '#include "review/mark.hpp"\n',
                       "state/src/review/mark.hpp": "",
                       "state/src/review/mark.cpp": '#include "review/model.hpp"\n'},
             ["state: the units review/mark, review/model, review/tick form a cycle, larger than "
              "the standing one"]),
            ("gone", {}, ["state: the units review/model, review/tick no longer form a cycle of "
                          "their own; take them out of [standing_cycles] in tools/layers.toml"]),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                errors, _ = self.run_check(changes, standing)
                self.assertEqual(errors, expected)


if __name__ == "__main__":
    unittest.main()
