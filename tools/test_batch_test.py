#!/usr/bin/env python3
"""Tests of test_batch.py: files that define the same helpers compile as one batch, with the
compiler's messages naming each file's own lines, and a file with code outside its anonymous
namespace is refused."""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import test_batch  # noqa: E402

# Two files whose helpers share their names, with braces, "namespace {" and quotes inside
# literals and comments, a header beside each, and a second anonymous namespace in one.
FILES = {
    "tests/a_test.cpp": """#include "helper.hpp"

namespace app::tests {
namespace {

struct Running {
  int a = 1;
};
constexpr int count = 1'000;
const char* text() { return "namespace { } }"; }
const char* raw() { return R"x(})" namespace { )x"; }
char brace() { return '}'; }  // namespace {

}  // namespace
}  // namespace app::tests
""",
    "tests/deeper/b_test.cpp": """#include "helper.hpp"

namespace app::tests {
namespace {
/* } namespace { */
struct Running {
  int b = 2;
};
int count() { return Running{}.b + helper_b(); }
}  // namespace
}  // namespace app::tests

namespace app::tests {
namespace {
int again() { return count(); }
}  // namespace
}  // namespace app::tests
""",
    "tests/helper.hpp": "#pragma once\ninline int helper_a() { return 1; }\n",
    "tests/deeper/helper.hpp": "#pragma once\ninline int helper_b() { return 2; }\n",
}


class TestBatch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.folder.name)
        for name, text in FILES.items():
            path = self.root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)

    def tearDown(self):
        self.folder.cleanup()

    def batch(self, *names):
        output = self.root / "batch.cpp"
        status = test_batch.main([str(self.root), str(output)] +
                                 [str(self.root / name) for name in names])
        return status, output

    def compile(self, source):
        compiler = os.environ.get("CXX") or shutil.which("g++") or shutil.which("c++")
        return subprocess.run([compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-Werror",
                               "-iquote", str(self.root), str(source)],
                              cwd=self.root, capture_output=True, text=True)

    def test_files_with_the_same_helpers_compile_together(self):
        status, output = self.batch("tests/a_test.cpp", "tests/deeper/b_test.cpp")
        self.assertEqual(status, 0)
        compiled = self.compile(output)
        self.assertEqual(compiled.returncode, 0, compiled.stderr)
        # Each header beside its file, by its path below the checkout.
        text = output.read_text()
        self.assertIn('#include "tests/helper.hpp"', text)
        self.assertIn('#include "tests/deeper/helper.hpp"', text)

    def test_the_compiler_names_the_file_and_line(self):
        path = self.root / "tests/deeper/b_test.cpp"
        # An unknown name on the file's line 15.
        wrong = path.read_text().replace("int again()", "int wrong() { return x; }\nint y()")
        path.write_text(wrong)
        _, output = self.batch("tests/a_test.cpp", "tests/deeper/b_test.cpp")
        compiled = self.compile(output)
        self.assertNotEqual(compiled.returncode, 0)
        self.assertIn("tests/deeper/b_test.cpp:15:", compiled.stderr)

    def test_code_outside_the_anonymous_namespace_is_refused(self):
        cases = {
            "a helper beside it":
                ("namespace app {\nint loose() { return 1; }\n}  // namespace app\n", 2),
            "a using at file scope": ("#include <string>\nusing Text = std::string;\n", 2),
            "a test at file scope": ("namespace {\n}  // namespace\nTEST(A, B) {}\n", 3),
            "an alias": ("namespace fs = std::filesystem;\n", 1),
        }
        for what, (text, line) in cases.items():
            with self.subTest(what):
                (self.root / "tests/c_test.cpp").write_text(text)
                with self.assertRaises(test_batch.Refused) as refusal:
                    test_batch.batched(self.root, self.root / "tests/c_test.cpp", "f")
                self.assertTrue(str(refusal.exception).startswith(
                    f"tests/c_test.cpp:{line}: code outside the anonymous namespace"),
                    str(refusal.exception))

    def test_a_refused_file_fails_the_batch_and_writes_nothing(self):
        (self.root / "tests/c_test.cpp").write_text("int loose() { return 1; }\n")
        status, output = self.batch("tests/a_test.cpp", "tests/c_test.cpp")
        self.assertEqual(status, 1)
        self.assertFalse(output.exists())


if __name__ == "__main__":
    unittest.main()
