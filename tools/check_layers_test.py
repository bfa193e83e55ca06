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
    "qt": {"allowed": ["core/src/pictures/", "app/"]},
    "inner": {"app/src/window": [["kit"], ["input", "model"], ["window"]]},
    "units": ["app"],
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
    def run_check(self, changes):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in {**CLEAN, **changes}.items():
                path = root / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text)
            errors, graphs, _ = check_layers.check(root, CONFIG)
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
             "app: the units form a cycle: window/model/state -> window/model/message -> "
             "window/model/state"),
            ("cycle through a unit's source",
             {"app/src/window/model/message.cpp": '#include "window/model/state.hpp"\n',
              "app/src/window/model/state.cpp": '#include "message.hpp"\n',
              "app/src/window/model/state.hpp": '#include "window/input/text_box.hpp"\n'},
             "app: the units form a cycle: window/model/state -> window/model/message -> "
             "window/model/state"),
            ("unlisted folder of the window", {"app/src/window/extra/part.hpp": ""},
             "app/src/window/extra/part.hpp: 'extra' is in no layer of app/src/window in "
             "tools/layers.toml"),
        ]
        for what, changes, expected in cases:
            with self.subTest(what):
                errors, _ = self.run_check(changes)
                self.assertIn(expected, errors)


if __name__ == "__main__":
    unittest.main()
