#include "diff/line_diff.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "diff/lines.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace drevik::diff {
namespace {

using Changes = std::map<std::uint32_t, std::vector<model::ByteRange>>;

model::LinePair both(std::uint32_t i, std::uint32_t j) { return {i, j}; }
model::LinePair old_only(std::uint32_t i) { return {i, std::nullopt}; }
model::LinePair new_only(std::uint32_t j) { return {std::nullopt, j}; }

struct Case {
  const char* name;
  std::string old_text;
  std::string new_text;
  std::vector<model::LinePair> pairs;
  Changes old_changes;
  Changes new_changes;
};

TEST(LineDiff, AlignsRowsAndMarksWholeLines) {
  const std::vector<Case> cases = {
      {"equal texts", "a\nb\n", "a\nb\n", {both(0, 0), both(1, 1)}, {}, {}},
      {"both empty", "", "", {}, {}, {}},
      {"added from nothing",
       "",
       "a\nb\n",
       {new_only(0), new_only(1)},
       {},
       {{0, {{0, 1}}}, {1, {{0, 1}}}}},
      {"removed to nothing", "ab\n", "", {old_only(0)}, {{0, {{0, 2}}}}, {}},
      {"middle line changed",
       "a\nb\nc\n",
       "a\nB2\nc\n",
       {both(0, 0), both(1, 1), both(2, 2)},
       {{1, {{0, 1}}}},
       {{1, {{0, 2}}}}},
      {"two lines become three",
       "x\na\nb\ny\n",
       "x\nc\nd\ne\ny\n",
       {both(0, 0), both(1, 1), both(2, 2), new_only(3), both(3, 4)},
       {{1, {{0, 1}}}, {2, {{0, 1}}}},
       {{1, {{0, 1}}}, {2, {{0, 1}}}, {3, {{0, 1}}}}},
      {"empty changed line has an empty range",
       "a\n\nb\n",
       "a\nx\nb\n",
       {both(0, 0), both(1, 1), both(2, 2)},
       {{1, {{0, 0}}}},
       {{1, {{0, 1}}}}},
      {"missing final newline changes the line",
       "x\n",
       "x",
       {both(0, 0)},
       {{0, {{0, 1}}}},
       {{0, {{0, 1}}}}},
      {"carriage return before newline changes the line",
       "a\r\nb\n",
       "a\nb\n",
       {both(0, 0), both(1, 1)},
       {{0, {{0, 1}}}},
       {{0, {{0, 1}}}}},
      {"lone carriage return stays inside its line",
       "a\rb\nc\n",
       "a\rb\nd\n",
       {both(0, 0), both(1, 1)},
       {{1, {{0, 1}}}},
       {{1, {{0, 1}}}}},
  };
  for (const auto& c : cases) {
    const model::EngineDiff diff = diff_lines(c.old_text, c.new_text);
    EXPECT_EQ(diff.language, "Text") << c.name;
    EXPECT_EQ(diff.pairs, c.pairs) << c.name;
    EXPECT_EQ(diff.old_changes, c.old_changes) << c.name;
    EXPECT_EQ(diff.new_changes, c.new_changes) << c.name;
  }
}

TEST(LineTexts, CutsAtNewlinesAndDropsOneCarriageReturn) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(line_texts(""), V{});
  EXPECT_EQ(line_texts("\n"), V{""});
  EXPECT_EQ(line_texts("a\r\r\nb"), (V{"a\r", "b"}));
  EXPECT_EQ(line_texts("a\n\nb\n"), (V{"a", "", "b"}));
  EXPECT_EQ(line_tokens("a\r\nb"), (V{"a\r\n", "b"}));
}

TEST(LineDiff, SlidesAnInsertedBlockToItsBlankLineBoundary) {
  // The inserted function could be shown one line higher (starting with the blank line before
  // it); it is shown ending with its own blank line instead.
  const std::string old_text = "int a() {\n  return 1;\n}\n\nint c() {\n  return 3;\n}\n";
  const std::string new_text =
      "int a() {\n  return 1;\n}\n\nint b() {\n  return 2;\n}\n\nint c() {\n  return 3;\n}\n";
  const model::EngineDiff diff = diff_lines(old_text, new_text);
  std::set<std::uint32_t> added;
  for (const auto& [line, ranges] : diff.new_changes) added.insert(line);
  EXPECT_EQ(added, (std::set<std::uint32_t>{4, 5, 6, 7}));
  EXPECT_TRUE(diff.old_changes.empty());
}

TEST(LineDiff, PlacesASlidableRunByIndentation) {
  // The three added lines could stand at new lines 1 to 3 or 2 to 4; sliding down as far as
  // possible would give 2 to 4, the indentation heuristic prefers 1 to 3 (as git does).
  const model::EngineDiff diff =
      diff_lines("void f() {\n}\n  x();\n", "void f() {\n}\n\n\n}\n  x();\n");
  std::set<std::uint32_t> added;
  for (const auto& [line, ranges] : diff.new_changes) added.insert(line);
  EXPECT_EQ(added, (std::set<std::uint32_t>{1, 2, 3}));
  EXPECT_TRUE(diff.old_changes.empty());
}

// ---------------------------------------------------------------- against git

// A small deterministic generator (the standard distributions differ between libraries).
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : engine_(seed) {}
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  bool chance(std::uint32_t percent) { return below(100) < percent; }

  // A line of code-like text: indentation, a few words from a small vocabulary (so that lines
  // repeat), braces and blank lines.
  std::string line(std::uint32_t vocabulary) {
    static const char* words[] = {"int", "x", "return", "if", "y", "foo", "bar",
                                  "(",   ")", ";",      "=",  "+", "z"};
    switch (below(10)) {
      case 0:
        return "";
      case 1:
        return std::string(below(3) * 4, ' ') + "}";
      case 2:
        return "\t" + std::string(below(2) ? "\t" : "") +
               "x = " + std::to_string(below(vocabulary));
      default: {
        std::string text(below(4) * 2, ' ');
        const std::uint32_t n = 1 + below(4);
        for (std::uint32_t k = 0; k < n; ++k) {
          text += words[below(std::min<std::uint32_t>(vocabulary, 13))];
          text += ' ';
        }
        return text + std::to_string(below(vocabulary));
      }
    }
  }

  std::vector<std::string> lines(std::uint32_t count, std::uint32_t vocabulary) {
    std::vector<std::string> out;
    for (std::uint32_t k = 0; k < count; ++k) out.push_back(line(vocabulary));
    return out;
  }

  // Edits of the kinds people make: insert, delete or replace blocks, move and duplicate them.
  std::vector<std::string> edit(std::vector<std::string> lines, std::uint32_t edits,
                                std::uint32_t vocabulary) {
    for (std::uint32_t e = 0; e < edits; ++e) {
      const auto size = static_cast<std::uint32_t>(lines.size());
      const std::uint32_t at = size ? below(size + 1) : 0;
      const std::uint32_t length = 1 + below(6);
      switch (below(5)) {
        case 0: {
          auto block = this->lines(length, vocabulary);
          lines.insert(lines.begin() + at, block.begin(), block.end());
          break;
        }
        case 1:
          lines.erase(lines.begin() + at, lines.begin() + std::min(size, at + length));
          break;
        case 2:
          for (std::uint32_t k = at; k < std::min(size, at + length); ++k)
            lines[k] = line(vocabulary);
          break;
        case 3: {
          if (at + length > size) break;
          std::vector<std::string> block(lines.begin() + at, lines.begin() + at + length);
          lines.insert(lines.begin() + below(size + 1), block.begin(), block.end());
          break;
        }
        default:
          if (at < size) lines.insert(lines.begin() + at, lines[at]);
      }
    }
    return lines;
  }

  static std::string join(const std::vector<std::string>& lines, const char* ending,
                          bool final_newline) {
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      text += lines[k];
      if (k + 1 < lines.size() || final_newline) text += ending;
    }
    return text;
  }

 private:
  std::mt19937 engine_;
};

struct ChangedLines {
  std::set<std::uint32_t> old_lines;
  std::set<std::uint32_t> new_lines;
  friend bool operator==(const ChangedLines&, const ChangedLines&) = default;
};

std::string run_capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[65536];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
    out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

// Runs git once over two folders of files and reads the changed lines of each file from the
// hunks. One line of context, not none: without context git cuts the common tail of the two
// texts in 1 KiB blocks before diffing, and a run that could slide into that tail lands
// elsewhere than in the diff of the whole texts.
std::map<std::string, ChangedLines> git_changed_lines(const std::filesystem::path& root) {
  const std::string output =
      run_capture("cd '" + root.string() +
                  "' && git -c core.quotepath=off diff --no-index --no-renames --histogram "
                  "--indent-heuristic -U1 --no-color a b");
  std::map<std::string, ChangedLines> result;
  std::string current;
  unsigned old_line = 0, new_line = 0, old_left = 0, new_left = 0;
  std::size_t pos = 0;
  while (pos < output.size()) {
    std::size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(pos, end - pos);
    pos = end + 1;
    if (old_left > 0 || new_left > 0) {
      // Inside a hunk: count its lines, so that a text line that looks like a header is read
      // as text.
      const char kind = line.empty() ? ' ' : line[0];
      if (kind == '-' || kind == ' ') {
        if (kind == '-') result[current].old_lines.insert(old_line);
        ++old_line;
        --old_left;
      }
      if (kind == '+' || kind == ' ') {
        if (kind == '+') result[current].new_lines.insert(new_line);
        ++new_line;
        --new_left;
      }
    } else if (line.rfind("diff --git a/", 0) == 0) {
      current = line.substr(line.rfind('/') + 1);
      result[current];
    } else if (line.rfind("@@ -", 0) == 0) {
      unsigned a = 0, b = 1, c = 0, d = 1;
      const std::string ranges = line.substr(4, line.find(" @@") - 4);
      const std::string minus = ranges.substr(0, ranges.find(' '));
      const std::string plus = ranges.substr(ranges.find('+') + 1);
      if (std::sscanf(minus.c_str(), "%u,%u", &a, &b) < 1) continue;
      if (std::sscanf(plus.c_str(), "%u,%u", &c, &d) < 1) continue;
      // A side of no lines names the line before the hunk.
      old_line = b == 0 ? a : a - 1;
      new_line = d == 0 ? c : c - 1;
      old_left = b;
      new_left = d;
    }
  }
  return result;
}

ChangedLines our_changed_lines(const std::string& old_text, const std::string& new_text) {
  ChangedLines lines;
  const model::EngineDiff diff = diff_lines(old_text, new_text);
  for (const auto& [line, ranges] : diff.old_changes) lines.old_lines.insert(line);
  for (const auto& [line, ranges] : diff.new_changes) lines.new_lines.insert(line);
  return lines;
}

TEST(LineDiff, ChangesTheSameLinesAsGit) {
  test::TempDir dir;
  std::map<std::string, std::pair<std::string, std::string>> pairs;
  auto add = [&](std::string old_text, std::string new_text) {
    const std::string name = "f" + std::to_string(pairs.size());
    dir.write(std::filesystem::path("a") / name, old_text);
    dir.write(std::filesystem::path("b") / name, new_text);
    pairs[name] = {std::move(old_text), std::move(new_text)};
  };

  // Generated pairs: small and large vocabularies, few and many edits, the three line endings.
  Generator gen(20240517);
  for (std::uint32_t k = 0; k < 240; ++k) {
    const std::uint32_t vocabulary = k % 3 == 0 ? 4 : k % 3 == 1 ? 30 : 1000;
    const auto base = gen.lines(k % 4 == 0 ? 300 + gen.below(900) : gen.below(80), vocabulary);
    const auto edited = gen.edit(base, 1 + gen.below(k % 5 == 0 ? 40 : 6), vocabulary);
    const char* ending = k % 7 == 0 ? "\r\n" : "\n";
    add(Generator::join(base, ending, !gen.chance(10)),
        Generator::join(edited, ending, !gen.chance(10)));
  }
  // Files made of a few lines that each repeat more than 64 times: histogram finds no anchor
  // and the classic algorithm diffs them, its cost cut-offs reached in the larger ones.
  for (std::uint32_t k = 0; k < 24; ++k) {
    const char* pool[] = {"}", "", "  x"};
    const std::uint32_t size = k < 20 ? 300 + gen.below(500) : 2500 + gen.below(1000);
    std::vector<std::string> base;
    for (std::uint32_t n = 0; n < size; ++n) base.push_back(pool[gen.below(3)]);
    std::vector<std::string> edited;
    if (k < 20) {
      for (std::uint32_t n = 0; n < 2 + gen.below(30); ++n) {
        const auto size_now = static_cast<std::uint32_t>(base.size());
        const auto at = gen.below(size_now);
        if (gen.chance(50))
          base.erase(base.begin() + at);
        else
          base.insert(base.begin() + at, pool[gen.below(3)]);
      }
      edited = base;
      base.clear();
      for (std::uint32_t n = 0; n < size; ++n) base.push_back(pool[gen.below(3)]);
      base.insert(base.begin(), edited.begin(),
                  edited.begin() + static_cast<long>(edited.size() / 2));
    } else {
      for (std::uint32_t n = 0; n < size; ++n) edited.push_back(pool[gen.below(3)]);
    }
    for (auto& line : edited) {
      if (gen.chance(3)) line = "unique " + std::to_string(gen.below(1000000));
    }
    add(Generator::join(base, "\n", true), Generator::join(edited, "\n", true));
  }
  // One large region of that kind with scattered edits: long snakes and a high cost, where the
  // classic algorithm takes its shortcuts.
  {
    const char* pool[] = {"}", "", "  x"};
    std::vector<std::string> base;
    for (std::uint32_t n = 0; n < 40000; ++n) base.push_back(pool[gen.below(3)]);
    std::vector<std::string> edited = base;
    for (std::uint32_t n = 0; n < 1500; ++n) {
      const auto at = gen.below(static_cast<std::uint32_t>(edited.size()));
      if (gen.chance(50))
        edited.erase(edited.begin() + at);
      else
        edited.insert(edited.begin() + at,
                      gen.chance(30) ? "unique " + std::to_string(n) : pool[gen.below(3)]);
    }
    add(Generator::join(base, "\n", true), Generator::join(edited, "\n", true));
  }
  // Real files: copies of this program's own sources (frozen, so that editing a source never
  // changes the pairs), edited the way the generator edits lines.
  for (const char* source :
       {"histogram.cpp.txt", "line_diff.cpp.txt", "engine.cpp.txt", "cmake_lists.txt"}) {
    const std::string text = test::read_file(std::filesystem::path(test::fixtures_dir()) /
                                             "line_diff" / "sources" / source);
    std::vector<std::string> lines;
    for (auto line : line_texts(text)) lines.emplace_back(line);
    for (std::uint32_t round = 0; round < 5; ++round) {
      std::vector<std::string> edited = lines;
      for (std::uint32_t e = 0; e < 1 + round * 3; ++e) {
        const auto at = gen.below(static_cast<std::uint32_t>(edited.size()));
        const auto to = gen.below(static_cast<std::uint32_t>(edited.size()));
        switch (gen.below(3)) {
          case 0:
            edited.insert(edited.begin() + at, edited.begin() + to,
                          edited.begin() + std::min(to + 8, static_cast<unsigned>(edited.size())));
            break;
          case 1:
            edited.erase(edited.begin() + at,
                         edited.begin() + std::min(at + 5, static_cast<unsigned>(edited.size())));
            break;
          default:
            edited[at] += " // changed";
        }
      }
      add(text, Generator::join(edited, "\n", true));
    }
  }

  // Real edits: earlier and later versions of files of this program (one where the inserted
  // lines can slide down to three places, and the common tail is longer than 1 KiB).
  const std::filesystem::path recorded = std::filesystem::path(test::fixtures_dir()) / "line_diff";
  for (const auto& entry : std::filesystem::directory_iterator(recorded)) {
    if (entry.path().extension() != ".old") continue;
    auto later = entry.path();
    later.replace_extension(".new");
    add(test::read_file(entry.path()), test::read_file(later));
  }

  const auto expected = git_changed_lines(dir.path());
  ASSERT_FALSE(expected.empty()) << "git printed no diff";
  int differing = 0;
  for (const auto& [name, texts] : pairs) {
    const auto it = expected.find(name);
    const ChangedLines theirs = it == expected.end() ? ChangedLines{} : it->second;
    const ChangedLines ours = our_changed_lines(texts.first, texts.second);
    if (ours != theirs && ++differing <= 5) {
      ADD_FAILURE() << name << ": the changed lines differ from git's (" << ours.old_lines.size()
                    << "/" << ours.new_lines.size() << " against " << theirs.old_lines.size() << "/"
                    << theirs.new_lines.size() << ")";
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(LineDiff, DenseEditsAndRepeatedLinesCostLittle) {
  // Every third line replaced, so every common run is two lines long and as rare as the next:
  // the histogram would take out one run per pass over the rest of the file. Over unique lines
  // and over lines that repeat every 30,000.
  struct Shape {
    const char* what;
    std::uint32_t period;
  };
  for (const Shape shape : {Shape{"unique lines", 90'000}, Shape{"repeated lines", 30'000}}) {
    std::string old_text;
    std::string new_text;
    for (std::uint32_t k = 0; k < 90'000; ++k) {
      const std::string line = "line " + std::to_string(k % shape.period) + "\n";
      old_text += line;
      new_text += k % 3 == 0 ? "edit " + std::to_string(k) + "\n" : line;
    }
    const auto start = std::chrono::steady_clock::now();
    const model::EngineDiff diff = diff_lines(old_text, new_text);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(2)) << shape.what;
    // Still a diff of the two texts: paired lines are equal, and only the edits are changed.
    const auto old_lines = line_texts(old_text);
    const auto new_lines = line_texts(new_text);
    for (const auto& pair : diff.pairs) {
      if (pair.old_index && pair.new_index && !diff.old_changes.contains(*pair.old_index)) {
        ASSERT_EQ(old_lines[*pair.old_index], new_lines[*pair.new_index]) << shape.what;
      }
    }
    EXPECT_EQ(diff.old_changes.size(), 30'000u) << shape.what;
    EXPECT_EQ(diff.new_changes.size(), 30'000u) << shape.what;
  }
}

}  // namespace
}  // namespace drevik::diff
