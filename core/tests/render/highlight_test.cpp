/*
 * Follows text from theme and language tables to coloured pieces, and checks the limits, threads
 * and warm-up around that path. A Highlighter holds the current theme and languages; snapshot
 * freezes them, and syntax_for and highlight_side work from that frozen state, so a rendering is
 * not disturbed by a later set_theme. The result has one StyledLine for each line of text, and
 * joined and piece_with let the tests look at text and colour apart. Highlighting may use several
 * threads, whose loaded syntaxes are counted for the whole process, so the warm-up tests compare
 * counts before and after.
 */
#include "render/highlight.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace drevik::render {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::string joined(const StyledLine& line) {
  std::string text;
  // The pieces of a line hold its text without gaps, so joining them gives the line back.
  for (const StyledPiece& piece : line) text += piece.text;
  return text;
}

// The piece that holds the given text, or a default one.
StyledPiece piece_with(const std::vector<StyledLine>& lines, std::string_view text) {
  // The first piece that contains the text wins, so callers pick words that occur once or whose
  // first occurrence is the one they want. When none is found, the failure is recorded and the
  // test goes on with a default piece.
  for (const StyledLine& line : lines) {
    for (const StyledPiece& piece : line) {
      if (piece.text.find(text) != std::string::npos) return piece;
    }
  }
  ADD_FAILURE() << "no piece holds " << text;
  return {};
}

std::string lines_of(std::size_t count, std::string_view line) {
  std::string text;
  // The line is repeated as it is, so the caller has to supply the newline.
  for (std::size_t i = 0; i < count; ++i) text += line;
  return text;
}

TEST(ThemeNames, AreTheTwentyNineSortedByByteValueAndEachLoadsItself) {
  const auto& names = theme_names();
  ASSERT_EQ(names.size(), 29u);
  EXPECT_EQ(names.front(), "1337");
  EXPECT_EQ(names.back(), "zenburn");
  // Sorting by bytes puts digits before capitals and capitals before small letters, which is why
  // "1337" comes first and "zenburn" last.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_LT(std::find(names.begin(), names.end(), "InspiredGitHub"),
            std::find(names.begin(), names.end(), "Monokai Extended"));
  for (const std::string& name : names) {
    const auto theme = load_theme(name);
    EXPECT_EQ(theme->name, name);
    EXPECT_TRUE(theme->colours.background.has_value()) << name;
    ASSERT_TRUE(theme->colours.foreground.has_value()) << name;
    // Plain ink, the colour of text without highlighting, is the theme's foreground; the later
    // tests use it to tell plain lines from coloured ones.
    EXPECT_EQ(theme->plain_ink, *theme->colours.foreground) << name;
  }
}

TEST(LoadTheme, FallsBackToBase16OceanDarkButTheHighlighterKeepsTheNameAsGiven) {
  for (const char* name :
       {"ansi", "base16", "base16-256", "no such theme", "Base16-ocean.dark", "Breeze Dark", ""}) {
    EXPECT_EQ(load_theme(name)->name, "base16-ocean.dark") << name;
    // Two names are kept apart here: theme_name returns what was asked for, even if no such theme
    // exists, while the snapshot tells which theme is in use.
    Highlighter highlighter(name, 4000, {});
    EXPECT_EQ(highlighter.theme_name(), name);
    EXPECT_EQ(highlighter.snapshot().theme->name, "base16-ocean.dark");
  }
}

TEST(DiffColours, ComeFromTheCurrentThemeAndFollowSetTheme) {
  Highlighter highlighter("base16-ocean.dark", 4000, {});
  // The four colours are background, foreground, inserted and deleted, in that order.
  EXPECT_EQ(highlighter.diff_colours(),
            (ThemeColours{model::Rgb{0x2b, 0x30, 0x3b}, model::Rgb{0xc0, 0xc5, 0xce},
                          model::Rgb{0xa3, 0xbe, 0x8c}, model::Rgb{0xbf, 0x61, 0x6a}}));
  // Taken before the switch and checked after it: a rendering that has begun keeps its theme to
  // the end.
  const HighlightSnapshot before = highlighter.snapshot();
  highlighter.set_theme("Dracula");
  EXPECT_EQ(highlighter.theme_name(), "Dracula");
  EXPECT_EQ(highlighter.diff_colours().background, (model::Rgb{0x28, 0x2a, 0x36}));
  EXPECT_EQ(before.theme->name, "base16-ocean.dark");  // a snapshot taken earlier is unchanged
  // A theme that says nothing about the diff scopes has no diff colours.
  highlighter.set_theme("InspiredGitHub");
  // The two colours are left empty instead of being filled with a substitute, so a caller has to
  // cope with their absence.
  EXPECT_EQ(highlighter.diff_colours().inserted, std::nullopt);
  EXPECT_EQ(highlighter.diff_colours().deleted, std::nullopt);
}

TEST(ResolveLanguages, MatchesExtensionsThenNamesIgnoringCaseAndReportsTheRest) {
  ::testing::internal::CaptureStderr();
  // "sh" is found as an extension and "Bourne Again Shell (bash)" as a name, and both give the
  // syntax's canonical name. Keys are lowered too, so "Justfile" is stored as "justfile", while a
  // leading dot stays. The entry that names no syntax is dropped from the result.
  const LanguageTable resolved = resolve_languages({
      {"do", "bash"},
      {"run", "sh"},
      {"bashy", "Bourne Again Shell (bash)"},
      {"Justfile", "make"},
      {".mjs", "javascript"},
      {"Notes", "plain text"},
      {"weird", "nosuchsyntax"},
  });
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "drevik: no syntax called nosuchsyntax, so weird is left to the guess\n");
  EXPECT_EQ(resolved, (LanguageTable{{"do", "Bash"},
                                     {"run", "Bash"},
                                     {"bashy", "Bash"},
                                     {"justfile", "Makefile"},
                                     {".mjs", "JavaScript"},
                                     {"notes", "Plain Text"}}));

  // A repository's table of many bad entries: the first few are told, then how many more.
  LanguageTable flood;
  for (int i = 0; i < 20000; ++i) {
    flood["e" + std::to_string(i)] = "nosuch" + std::to_string(i);
  }
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(resolve_languages(flood).empty());
  const std::string flooded = ::testing::internal::GetCapturedStderr();
  // Five entries are told one by one and one line sums up the other 20000 - 5 = 19995, so a bad
  // table can't flood the terminal.
  EXPECT_EQ(std::count(flooded.begin(), flooded.end(), '\n'), 6) << flooded;
  // The table is ordered by its keys as strings, which puts e10 straight after e1.
  EXPECT_TRUE(
      flooded.starts_with("drevik: no syntax called nosuch0, so e0 is left to the guess\n"
                          "drevik: no syntax called nosuch1, so e1 is left to the guess\n"
                          "drevik: no syntax called nosuch10, so e10 is left to the guess\n"))
      << "the first keys in the table's order: " << flooded;
  EXPECT_TRUE(flooded.ends_with(
      "\ndrevik: \u2026 and 19995 more [languages] entries that name no syntax\n"))
      << flooded;
}

TEST(LanguageOverride, TriesTheFileNameThenTheExtensionThenTheDottedExtension) {
  // The keys are in small letters, as resolve_languages leaves them; the file name and extension
  // of a path are lowered before they are looked up.
  const LanguageTable table{{"justfile", "Makefile"},
                            {"do", "Bash"},
                            {".mjs", "JavaScript"},
                            {".gitignore", "Plain Text"},
                            {"gz", "Diff"}};
  struct Case {
    const char* path;
    std::optional<std::string> expected;
  };
  // "do" matches as a whole file name and "build.do" by its extension, through the same entry.
  // Only the part after the last dot counts, so "a.tar.gz" is looked up as gz and "x.mjs.txt" as
  // txt. ".gitignore" is found as a name, since a leading dot starts no extension, and a path that
  // ends in a slash has no file name to look up.
  for (const Case& c : std::vector<Case>{
           {"justfile", "Makefile"},
           {"sub/JUSTFILE", "Makefile"},
           {"build.do", "Bash"},
           {"do", "Bash"},
           {"lib.MJS", "JavaScript"},
           {"a/.gitignore", "Plain Text"},
           {"a.tar.gz", "Diff"},
           {".do", std::nullopt},  // a leading dot does not start an extension
           {"x.mjs.txt", std::nullopt},
           {"a/..", std::nullopt},
           {"dir/", std::nullopt},
       }) {
    EXPECT_EQ(language_override(table, c.path), c.expected) << c.path;
  }
}

TEST(LanguageKey, IsTheExtensionWithItsCaseElseTheFileNameElseThePath) {
  // The case is kept here, unlike in the override lookup, because case can decide the syntax: ".c"
  // and ".C" are different languages.
  EXPECT_EQ(language_key("src/main.RS"), "RS");
  EXPECT_EQ(language_key("Makefile"), "Makefile");
  EXPECT_EQ(language_key("dir/.gitignore"), ".gitignore");
  EXPECT_EQ(language_key("a.tar.gz"), "gz");
  EXPECT_EQ(language_key(".."), "..");
}

TEST(SyntaxFor, UsesTheOverrideThenFileNameExtensionFirstLineAndPlainText) {
  // The table is handed over as a user would write it, with "make" and a capital letter; the
  // results below show that it is resolved before use.
  Highlighter highlighter("base16-ocean.dark", 4000,
                          {{"Justfile", "make"}, {"special.cpp", "python"}});
  const HighlightSnapshot snapshot = highlighter.snapshot();
  struct Case {
    const char* path;
    const char* text;
    const char* syntax;
  };
  // The first ten cases have no text, so the path alone decides, and the override for
  // "special.cpp" beats its extension. The "run" cases have no telling name and fall to the first
  // line, where a carriage return, a byte order mark, and the options after env and the
  // interpreter must not get in the way.
  for (const Case& c : std::vector<Case>{
           {"src/main.cpp", "", "C++"},
           {"src/MAIN.CPP", "", "C++"},
           {"src/main.c", "", "C"},
           {"src/MAIN.C", "", "C++"},  // "*.C" is a C++ extension
           {"src/main.h", "", "C++"},  // the higher priority of two syntaxes wins
           {"special.cpp", "", "Python"},
           {"justfile", "", "Makefile"},
           {"JUSTFILE", "", "Makefile"},
           {"Makefile", "", "Makefile"},
           {"home/.bashrc", "", "Bash"},
           {"run", "#!/usr/bin/env bash\necho hi\n", "Bash"},
           {"run", "#!/bin/sh\r\n", "Bash"},
           {"run", "\xEF\xBB\xBF#!/usr/bin/env -S python3 -u\n", "Python"},
           {"run", "#!/usr/local/bin/perl -w\n", "Perl"},
           {"data", "<?xml version=\"1.0\"?>\n<a/>\n", "XML"},
           {"notes", "just some words\n", "Plain Text"},
           {"ps", "%!PS-Adobe-3.0\n", "PostScript"},  // told by the content's media type
           {"a.nosuchext", "", "Plain Text"},
       }) {
    EXPECT_EQ(highlighter.syntax_for(snapshot, c.path, c.text), c.syntax) << c.path;
  }
}

TEST(SyntaxNames, AreSortedUniqueVisibleAndHoldPlainText) {
  const auto names = Highlighter("Nord", 4000, {}).syntax_names();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // Looking at neighbours finds all duplicates because the names are sorted.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (const char* name : {"Plain Text", "C++", "Bash", "Makefile"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  EXPECT_EQ(std::find(names.begin(), names.end(), "None"), names.end());
}

TEST(HighlightSide, PiecesRebuildEachLineWithoutLineEndings) {
  Highlighter highlighter("base16-ocean.dark", 4000, {});
  const std::string text =
      "// caf\xC3\xA9 \xF0\x9F\x98\x80 note\r\n"
      "int main() { return \"\xF0\x9F\x98\x80 x\" [0]; }\r\n"
      "\n"
      "bad \xFF byte\n"
      "/* open\n"
      "still comment */ int y;";
  const auto lines = highlighter.highlight_side(highlighter.snapshot(), "a.cpp", text);
  // The last line counts although no newline ends it, and no further empty line is added after it.
  ASSERT_EQ(lines.size(), 6u);
  // The emoji takes four bytes in UTF-8 but two units in UTF-16, so an offset counted in the wrong
  // unit would show as damaged text after it, here and in the next line.
  EXPECT_EQ(joined(lines[0]), "// caf\xC3\xA9 \xF0\x9F\x98\x80 note");
  EXPECT_EQ(joined(lines[1]), "int main() { return \"\xF0\x9F\x98\x80 x\" [0]; }");
  // An empty line that was highlighted has no pieces at all; drawn plain, it would have one empty
  // piece.
  EXPECT_THAT(lines[2], IsEmpty());
  // The byte FF is not valid UTF-8 and comes out as the replacement character U+FFFD, which is EF
  // BF BD.
  EXPECT_EQ(joined(lines[3]), "bad \xEF\xBF\xBD byte");
  for (const StyledLine& line : lines) {
    for (const StyledPiece& piece : line) {
      EXPECT_FALSE(piece.text.empty());
      EXPECT_EQ(piece.text.find_first_of("\r\n"), std::string::npos);
    }
  }
  // Keywords, strings and comments get the theme's colours; the comment's state carries over.
  const model::Rgb ink = highlighter.snapshot().theme->plain_ink;
  const StyledPiece comment = piece_with(lines, "open");
  EXPECT_NE(comment.colour, ink);
  // Taken alone, the second line of the comment would look like code. The same colour shows that
  // the open comment was handed on from the line before.
  EXPECT_EQ(piece_with(lines, "still comment").colour, comment.colour);
  EXPECT_NE(piece_with(lines, "return").colour, ink);
  EXPECT_NE(piece_with(lines, "return").colour, comment.colour);
}

TEST(HighlightSide, UsesOurOwnThemesOverTheEnginesBuiltInOnesOfTheSameName) {
  // Colours of the engine's own "Dracula" and "Nord" differ from ours for these pieces.
  Highlighter highlighter("Dracula", 4000, {});
  auto lines = highlighter.highlight_side(highlighter.snapshot(), "a.cpp", "char c = 'x';\n");
  // With the engine's own theme of this name the piece would have another colour, so an exact
  // value is needed here; "not plain ink" would prove nothing.
  EXPECT_EQ(piece_with(lines, "'x'").colour, (model::Rgb{0xbd, 0x93, 0xf9}));
  highlighter.set_theme("Nord");
  lines = highlighter.highlight_side(highlighter.snapshot(), "a.cpp", "#include <vector>\n");
  EXPECT_EQ(piece_with(lines, "include").colour, (model::Rgb{0x81, 0xa1, 0xc1}));
}

TEST(HighlightSide, DrawsASideOverTheLimitInPlainInk) {
  struct Case {
    std::uint64_t limit;
    std::string text;
    bool plain;
  };
  const std::string at_limit = lines_of(4000, "int x = 1;\n");
  // The last line has no newline, which makes 4001 lines: an unfinished line counts towards the
  // limit.
  const std::string over_limit = lines_of(4000, "int x = 1;\n") + "int x = 1;";
  // A side with exactly as many lines as the limit is still highlighted. A limit of 0 turns
  // highlighting off.
  for (const Case& c : std::vector<Case>{{4000, at_limit, false},
                                         {4000, over_limit, true},
                                         {0, "int x;\n\nint y;\r\n", true},
                                         {1, "int x;\n", false}}) {
    Highlighter highlighter("Dracula", c.limit, {});
    const auto snapshot = highlighter.snapshot();
    const auto lines = highlighter.highlight_side(snapshot, "a.cpp", c.text);
    // Plain means a single piece in plain ink that isn't bold. The line `int x = 1;` has several
    // kinds of token, so a highlighted line can't pass for plain.
    const bool plain = std::all_of(lines.begin(), lines.end(), [&](const StyledLine& line) {
      return line.size() == 1 && line[0].colour == snapshot.theme->plain_ink && !line[0].bold;
    });
    EXPECT_EQ(plain, c.plain) << c.limit << " " << lines.size();
  }
  Highlighter off("Dracula", 0, {});
  const auto snapshot = off.snapshot();
  EXPECT_THAT(off.highlight_side(snapshot, "a.cpp", ""), IsEmpty());
  const model::Rgb ink = snapshot.theme->plain_ink;
  // Plain drawing keeps the lines as they are but gives the empty one a piece with empty text, and
  // the carriage return is dropped here as well.
  EXPECT_THAT(off.highlight_side(snapshot, "a.cpp", "int x;\n\nint y;\r\n"),
              ElementsAre(ElementsAre(StyledPiece{"int x;", ink, false}),
                          ElementsAre(StyledPiece{"", ink, false}),
                          ElementsAre(StyledPiece{"int y;", ink, false})));
}

// Highlighting stops at the line and side bounds; past them the text is drawn in plain ink, and
// nothing of it is lost.
TEST(HighlightSide, DrawsPlainPastTheByteBounds) {
  // The line limit is set high so that it is the byte bounds that stop the highlighting.
  Highlighter highlighter("Dracula", 100000, {});
  const auto snapshot = highlighter.snapshot();
  const model::Rgb ink = snapshot.theme->plain_ink;
  // Code up to the bound, then a keyword that would be coloured and a character across it.
  std::string long_line = "int x = 1;";
  // The padding puts the first byte of the two-byte é in the last place within the bound and its
  // second byte just past it. The cut has to move back before the character, or both pieces would
  // hold broken text.
  long_line += std::string(highlight_line_bytes - 1 - long_line.size(), ' ') + "\xC3\xA9 return";
  const auto lines = highlighter.highlight_side(snapshot, "a.cpp", long_line + "\nint y;\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(joined(lines[0]), long_line);
  EXPECT_NE(piece_with(lines, "int").colour, ink);
  // "return" would be coloured as a keyword, so plain ink shows that highlighting had stopped.
  EXPECT_EQ(piece_with(lines, "\xC3\xA9 return").colour, ink);
  EXPECT_TRUE(lines[0].back().text.ends_with("\xC3\xA9 return"));
  EXPECT_NE(lines[1][0].colour, ink) << "the next line is highlighted again";
  EXPECT_EQ(highlight_cut(long_line), HighlightCut::LongLine);
  // A line of exactly the bound is not over it.
  EXPECT_EQ(highlight_cut(long_line.substr(0, highlight_line_bytes)), HighlightCut::None);

  // A side past its byte bound: the lines after it are plain, one piece each.
  const std::string line = "return 1; // " + std::string(1000, 'c') + "\n";
  // A line is 1,014 bytes long. The division rounds down, and one more line would already pass the
  // bound; the second extra line makes the last one start beyond it, so that line has to be plain
  // as a whole.
  const std::string side = lines_of(highlight_side_bytes / line.size() + 2, line);
  const auto many = highlighter.highlight_side(snapshot, "a.cpp", side);
  EXPECT_EQ(highlight_cut(side), HighlightCut::LongSide);
  EXPECT_NE(many.front().front().colour, ink);
  EXPECT_EQ(many.back(), (StyledLine{StyledPiece{line.substr(0, line.size() - 1), ink, false}}));
  EXPECT_EQ(highlight_cut(lines_of(4000, "int x = 1;\n")), HighlightCut::None);
}

TEST(HighlightSide, StopsBetweenLinesWhenAskedAndGivesEveryLinePlain) {
  Highlighter highlighter("Dracula", 10000, {});
  const auto snapshot = highlighter.snapshot();
  const std::string text = lines_of(3000, "int x = 1; // a comment\n");
  std::atomic<int> asked = 0;
  // The answer turns to stop at the 101st question. The counter is atomic because the parts of the
  // side ask from different threads.
  const auto lines =
      highlighter.highlight_side(snapshot, "a.cpp", text, [&] { return ++asked > 100; });
  // Asked about once a line until it said stop, on each of the parts at once.
  EXPECT_GT(asked.load(), 100);
  // The other parts may each ask once more before they notice the stop, so a few questions beyond
  // 101 are allowed.
  EXPECT_LT(asked.load(), 100 + 8);
  // A stopped side still has all its lines, and those already coloured are plain as well: the
  // caller gets no half-coloured result.
  ASSERT_EQ(lines.size(), 3000u);
  for (const StyledLine& line : lines) {
    ASSERT_EQ(
        line,
        (StyledLine{StyledPiece{"int x = 1; // a comment", snapshot.theme->plain_ink, false}}));
  }
  // The same text with a callback that doesn't stop it comes out coloured, which proves that the
  // plain lines above were due to the stop.
  EXPECT_NE(highlighter.highlight_side(snapshot, "a.cpp", text, [] { return false; }).front(),
            lines.front());
}

TEST(HighlightSide, AOneLineMinifiedScriptTakesAMomentNotAMinute) {
  Highlighter highlighter("Dracula", 4000, {});
  std::string line;
  // The number makes each function name different. The loop ends once the line has at least
  // 1,500,000 bytes.
  for (std::size_t k = 0; line.size() < 1'500'000; ++k) {
    line += "function a" + std::to_string(k) + "(e,t){if(e<\"s\\\"\"&&/re+/g.test(t))return e+t};";
  }
  const auto start = std::chrono::steady_clock::now();
  const auto lines = highlighter.highlight_side(highlighter.snapshot(), "bundle.min.js", line);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(lines.size(), 1u);
  // However early the colouring ends, the text must be complete.
  EXPECT_EQ(joined(lines[0]).size(), line.size());
}

// A long side is highlighted in parts at once; joined, they are the side highlighted in one pass,
// whatever a line before a part's start left open.
TEST(HighlightSide, PartsOfALongSideJoinAsOnePass) {
  Highlighter highlighter("Dracula", 10000, {});
  const auto snapshot = highlighter.snapshot();
  // Each text is 2,200 lines, cut in two at line 1,100; its first 1,000 lines leave the first
  // state, so the lines after them are highlighted as the tail alone, which is too short to cut.
  const std::string head = lines_of(1000, "int x = 1;\n");
  struct Case {
    std::string what;
    std::string tail;
  };
  for (const Case& c : std::vector<Case>{
           {"a comment across the cut", lines_of(90, "int y;\n") + "/* open\n" +
                                            lines_of(20, "still comment\n") + "*/ int z;\n" +
                                            lines_of(1088, "int w = 2;\n")},
           {"a comment never closed",
            lines_of(95, "int y;\n") + "/* open\n" + lines_of(1104, "still comment\n")},
           {"a raw string across the cut", lines_of(95, "int y;\n") + "auto s = R\"xy(\n" +
                                               lines_of(10, ")\" not the end\n") + ")xy\";\n" +
                                               lines_of(1093, "int w;\n")},
           {"a comment closed on the cut's line",
            lines_of(99, "int y;\n") + "/*\n*/ int z;\n" + lines_of(1099, "int w;\n")},
       }) {
    const auto whole = highlighter.highlight_side(snapshot, "a.cpp", head + c.tail);
    const auto tail = highlighter.highlight_side(snapshot, "a.cpp", c.tail);
    ASSERT_EQ(whole.size(), 2200U) << c.what;
    ASSERT_EQ(tail.size(), 1200U) << c.what;
    // The lines from 1000 on must match the tail's own rendering, colours included, so a part that
    // started from a wrong state would show.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 1000)) << c.what;
  }
}

TEST(HighlightSide, GivesTheSameResultOnManyThreadsWhileThemesSwitch) {
  Highlighter highlighter("Dracula", 4000, {});
  const std::string text = lines_of(200, "for (int i = 0; i < 10; ++i) { f(\"s\"); } // c\n");
  const auto dracula = highlighter.highlight_side(highlighter.snapshot(), "a.cpp", text);
  highlighter.set_theme("Nord");
  const auto nord = highlighter.highlight_side(highlighter.snapshot(), "a.cpp", text);
  // If the two themes gave the same lines, the threads below could not tell a mixed-up result from
  // a right one.
  ASSERT_NE(dracula, nord);
  std::vector<int> wrong(4, 0);
  {
    // The inner block makes the jthreads join before wrong is read. Each worker writes only its
    // own counter.
    std::vector<std::jthread> workers;
    for (std::size_t w = 0; w < 4; ++w) {
      workers.emplace_back([&, w] {
        for (int round = 0; round < 10; ++round) {
          // The snapshot decides both the colours and the expected result. Asking the highlighter
          // for its theme afterwards could meet a switch in between.
          const HighlightSnapshot snapshot = highlighter.snapshot();
          const auto lines = highlighter.highlight_side(snapshot, "a.cpp", text);
          if (lines != (snapshot.theme->name == "Dracula" ? dracula : nord)) ++wrong[w];
        }
      });
    }
    // The switching runs on the test's own thread while the workers render, and no lock is taken
    // here: the highlighter has to cope with that itself.
    for (int round = 0; round < 20; ++round) highlighter.set_theme(round % 2 ? "Nord" : "Dracula");
  }
  EXPECT_THAT(wrong, ElementsAre(0, 0, 0, 0));
}

// The threads warmed up for the listed files load none of their syntaxes at the first rendering
// of one, however many parts it is cut in, and give what a thread loading the syntax just then
// gave; a syntax not listed is loaded by the rendering that first wants it.
TEST(WarmUp, LeavesNoSyntaxOfTheListedFilesToLoadAtTheirFirstRendering) {
  Highlighter highlighter("Dracula", 100000, {});
  // One repetition is three lines with a block comment across two of them, so 2,000 of them make
  // the 6,000 lines expected below.
  const std::string head = "local t = { 1, 2 } -- c\n--[[ long\ncomment ]] print(\"s\")\n";
  const std::string text = lines_of(2000, head);
  // The counters cover the whole process, so only differences mean anything. Lua, Haskell and Ruby
  // are highlighted by no other test in this file, which keeps their first load inside this one.
  const HighlightingWarmth cold_before = highlighting_warmth();
  const auto fresh = highlighter.highlight_side(highlighter.snapshot(), "short.lua", head);
  EXPECT_EQ(highlighting_warmth().cold_passes, cold_before.cold_passes + 1);

  // Two of the paths share a syntax. The files rendered later, d.lua and e.hs, are not in the
  // list: what is warmed is the syntax, not the path.
  const std::vector<std::filesystem::path> listed{"README", "src/a.lua", "src/b.lua", "c.hs"};
  highlighter.warm_up(listed);
  // warm_up only starts the work, so counting before this wait would read an unfinished state.
  wait_until_warm();
  const HighlightingWarmth warmed = highlighting_warmth();
  EXPECT_GE(warmed.threads, 2U);
  const auto lua = highlighter.highlight_side(highlighter.snapshot(), "d.lua", text);
  const auto haskell = highlighter.highlight_side(highlighter.snapshot(), "e.hs", "main = 1\n");
  EXPECT_EQ(highlighting_warmth().cold_passes, warmed.cold_passes);
  ASSERT_EQ(lua.size(), 6000U);
  // The first three lines are compared with the rendering made while the syntax was being loaded.
  EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), lua.begin()));
  EXPECT_THAT(haskell, ElementsAre(::testing::SizeIs(::testing::Gt(1U))));

  (void)highlighter.highlight_side(highlighter.snapshot(), "f.rb", "puts 1\n");
  // Ruby was not listed, so this rendering loads it and adds exactly one pass. It also shows that
  // the counter still moves, so the unchanged count above means something.
  EXPECT_EQ(highlighting_warmth().cold_passes, warmed.cold_passes + 1);
}

// With no warm-up asked, a first rendering finds two threads with a repository: the first, given
// the one the syntaxes were read from, and the second, which makes its own as the first
// highlighter is made. A long side is cut between them, and no other thread makes a repository.
TEST(WarmUp, AFirstRenderingWithoutWarmingFindsTwoThreadsAndMakesNoRepository) {
  Highlighter highlighter("Dracula", 10000, {});
  // Another thread is still making its repository when the constructor returns; without the wait,
  // before.threads could be read too early and the last check would fail.
  wait_until_warm();
  const HighlightingWarmth before = highlighting_warmth();
  EXPECT_GE(before.threads, 2U);
  // 3,000 lines are enough to be cut in parts, the case in which further threads might be called
  // in.
  const auto lines = highlighter.highlight_side(highlighter.snapshot(), "a.cpp",
                                                lines_of(3000, "int x = 1; // c\n"));
  EXPECT_EQ(lines.size(), 3000U);
  EXPECT_EQ(highlighting_warmth().threads, before.threads);
}

// A thread keeps its repository and the syntaxes loaded into it, never a theme or a table: a
// change of either reaches the next rendering on a warm thread.
TEST(WarmUp, ThemeAndLanguagesChangesReachWarmThreads) {
  Highlighter highlighter("Dracula", 4000, {});
  const std::vector<std::filesystem::path> listed{"a.cpp", "b.ini"};
  highlighter.warm_up(listed);
  wait_until_warm();
  const std::string text = "#include <vector>\nint x; // note\n";
  // A new snapshot is taken at each call, so a change made in between is picked up; one snapshot
  // for all the calls would keep the old theme and languages.
  const auto side = [&](const char* path) {
    return highlighter.highlight_side(highlighter.snapshot(), path, text);
  };
  const auto as_cpp = side("a.cpp");
  // Read as an ini file, the text has to look different first, or the equality after set_languages
  // would prove nothing.
  EXPECT_NE(side("b.ini"), as_cpp);
  highlighter.set_languages({{"ini", "C++"}});
  EXPECT_EQ(side("b.ini"), as_cpp);
  highlighter.set_theme("Nord");
  // This is the colour Nord gives to "include" in a C++ file, so the new language and the new
  // theme have both reached the warm thread.
  EXPECT_EQ(piece_with(side("b.ini"), "include").colour, (model::Rgb{0x81, 0xa1, 0xc1}));
}

}  // namespace
}  // namespace drevik::render
