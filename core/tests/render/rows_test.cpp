/*
 * Checks how two texts become the rows, runs and hunks that a reader sees. The tests follow the
 * data upwards: highlight_runs turns one styled line and its changed byte ranges into runs,
 * align_rows joins the lines of two sides into rows, cut_hunks picks windows of rows round the
 * changes, and render_file_diff goes from plain texts to rows, hunks, a note and notices. Small
 * helpers build styled lines and flatten a side back into a short string, so a table row can state
 * the whole expected cut. Many cases sit right at a limit or one past it.
 */
#include "render/rows.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff/line_diff.hpp"
#include "keys/keys.hpp"

namespace drevik::test {
namespace {

using model::ChangeStatus;
using model::DiffRow;
using model::RowSide;
using render::StyledLine;
using render::StyledPiece;

constexpr model::Rgb red{200, 0, 0};
constexpr model::Rgb blue{0, 0, 200};

/// A line made of pieces that alternate between red (bold) and blue.
StyledLine pieces(std::vector<std::string> texts) {
  StyledLine line;
  bool odd = false;
  for (auto& text : texts) {
    // The first piece is red and bold, the second blue and not bold, the third red again, so
    // neighbours differ in look and a run that took the wrong piece's style shows up. The vector
    // came in by value, so its texts can be moved out.
    line.push_back(StyledPiece{std::move(text), odd ? blue : red, !odd});
    odd = !odd;
  }
  return line;
}

/// The runs of a side written as text, a changed run in brackets: "a[b]c".
std::string shape(const RowSide& side) {
  std::string out;
  for (const auto& run : side.runs) {
    // The bar closes each run, the last one too, so a cut between two runs with the same mark
    // stays visible: "[b]|[c]|" differs from "[bc]|".
    out += run.changed ? "[" + run.text + "]" : run.text;
    out += "|";
  }
  return out;
}

// Gives each text a line of a single piece, red and bold. An empty text still gives a line,
// holding one empty piece, so line counts and numbers stay as the caller wrote them.
std::vector<StyledLine> lines_of(const std::vector<std::string>& texts) {
  std::vector<StyledLine> lines;
  for (const auto& text : texts) {
    lines.push_back(pieces({text}));
  }
  return lines;
}

TEST(HighlightRuns, CutsRunsWhereTheMaskFlipsOnlyAtCharacterBoundaries) {
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    std::vector<model::ByteRange> ranges;
    std::string expected;
  };
  // Ranges are half-open byte offsets into the whole line, not into a piece. In the first case {1,
  // 3} covers "b" and "c", which stay two runs because a piece ends between them. In the third,
  // "é" fills bytes 1 and 2, so a range from 2 starts inside it: the character stays whole and
  // unmarked, and marking begins with the blank at byte 3.
  const std::vector<Case> cases = {
      {"a range across two pieces", {"ab", "cd"}, {{1, 3}}, "a|[b]|[c]|d|"},
      {"a range past the line's end", {"abc"}, {{2, 100}}, "ab|[c]|"},
      {"a start inside a two-byte character", {"a\xc3\xa9 b"}, {{2, 4}}, "a\xc3\xa9|[ ]|b|"},
      {"empty and reversed ranges", {"abc"}, {{2, 2}, {3, 1}}, "abc|"},
      {"two ranges", {"abcdef"}, {{0, 1}, {4, 5}}, "[a]|bcd|[e]|f|"},
      {"an empty piece", {"ab", "", "cd"}, {{0, 4}}, "[ab]|[cd]|"},
      {"ranges on an empty line", {}, {{0, 3}}, ""},
  };
  for (const auto& c : cases) {
    // The first argument is a line index from zero while the side carries a number from one, so 6
    // must come back as 7.
    const RowSide side = render::highlight_runs(6, pieces(c.texts), &c.ranges);
    EXPECT_EQ(shape(side), c.expected) << c.what;
    EXPECT_EQ(side.line_number, 7u) << c.what;
    // A side counts as changed exactly when one of its runs is marked, so the bracket in the
    // expected shape answers for the flag too. This holds only while no case text contains a
    // bracket itself.
    EXPECT_EQ(side.changed, c.expected.find('[') != std::string::npos) << c.what;
  }
}

TEST(HighlightRuns, RunsKeepTheirPieceLookAndNoRangesMarkNothing) {
  // A null pointer stands for a line without change marks. The tab must come through as one
  // character, since widening it here would shift the byte offsets that ranges are given in.
  const RowSide side = render::highlight_runs(0, pieces({"ab", "\tcd"}), nullptr);
  ASSERT_EQ(side.runs.size(), 2u);
  EXPECT_FALSE(side.changed);
  EXPECT_EQ(side.runs[0], (model::StyledRun{"ab", red, true, false}));
  EXPECT_EQ(side.runs[1], (model::StyledRun{"\tcd", blue, false, false}));
}

TEST(AlignRows, PairsFollowTheEngineAndUnmarkedDifferencesStillChange) {
  const auto old_lines = lines_of({"same", "gone", "tail "});
  const auto new_lines = lines_of({"same", "tail"});
  model::EngineDiff engine{.language = "Rust",
                           .pairs = {{0, 0}, {1, std::nullopt}, {2, 1}, {7, 9}, {std::nullopt, 5}},
                           .old_changes = {{1, {{0, 4}}}},
                           .new_changes = {}};
  const auto aligned = render::align_rows(&old_lines, &new_lines, ChangeStatus::Modified, &engine);
  EXPECT_FALSE(aligned.truncated);
  // The last two pairs point past both sides: the first loses its sides, the second gives no row.
  ASSERT_EQ(aligned.rows.size(), 3u);
  EXPECT_FALSE(render::row_changed(aligned.rows[0]));
  EXPECT_EQ(shape(*aligned.rows[1].old_side), "[gone]|");
  EXPECT_FALSE(aligned.rows[1].new_side);
  // Trailing white space the engine did not mark: both sides changed, no run changed.
  const DiffRow& tail = aligned.rows[2];
  EXPECT_TRUE(tail.old_side->changed && tail.new_side->changed);
  EXPECT_EQ(shape(*tail.old_side), "tail |");
  EXPECT_EQ(tail.new_side->line_number, 2u);

  // The same text cut into other pieces is no difference; a longer one is.
  const std::vector<StyledLine> split_old{pieces({"ab", "c"}), pieces({"ab", "c"})};
  const std::vector<StyledLine> split_new{pieces({"a", "bc"}), pieces({"a", "bcd"})};
  // The engine marks nothing in either pair, so a changed row can come only from comparing the
  // joined texts: "ab" + "c" equals "a" + "bc", while "abc" and "abcd" differ.
  const model::EngineDiff two{.language = "Text", .pairs = {{0, 0}, {1, 1}}};
  const auto split = render::align_rows(&split_old, &split_new, ChangeStatus::Modified, &two);
  ASSERT_EQ(split.rows.size(), 2u);
  EXPECT_FALSE(render::row_changed(split.rows[0]));
  EXPECT_TRUE(render::row_changed(split.rows[1]));
}

TEST(AlignRows, WithoutPairsOneSideIsDrawnWhollyChanged) {
  const auto old_lines = lines_of({"x", "", "z"});
  const auto new_lines = lines_of({"n"});
  struct Case {
    const char* what;
    const std::vector<StyledLine>* new_side;
    ChangeStatus status;
    bool old_drawn;
  };
  // The middle case has the status of a modified file but no new side: which sides are there
  // decides the drawing, not the status alone.
  const std::vector<Case> cases = {
      {"a deleted file", nullptr, ChangeStatus::Deleted, true},
      {"no new text", nullptr, ChangeStatus::Modified, true},
      {"an added file", &new_lines, ChangeStatus::Added, false},
  };
  for (const auto& c : cases) {
    const auto aligned =
        render::align_rows(c.old_drawn ? &old_lines : nullptr, c.new_side, c.status, nullptr);
    const auto& drawn = c.old_drawn ? old_lines : new_lines;
    ASSERT_EQ(aligned.rows.size(), drawn.size()) << c.what;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      const DiffRow& row = aligned.rows[i];
      EXPECT_EQ(row.old_side.has_value(), c.old_drawn) << c.what;
      EXPECT_EQ(row.new_side.has_value(), !c.old_drawn) << c.what;
      const RowSide& side = c.old_drawn ? *row.old_side : *row.new_side;
      EXPECT_EQ(side.line_number, i + 1) << c.what;
      // The empty line in the middle of old_lines has no runs and so is not marked changed itself.
      // Its row still counts as changed in the next check, because one of its sides is missing;
      // otherwise a deleted blank line would split the hunk.
      EXPECT_EQ(side.changed, !side.runs.empty()) << c.what;
      EXPECT_TRUE(render::row_changed(row)) << c.what;
    }
  }
  // An engine result without pairs over two empty texts has no rows at all.
  const std::vector<StyledLine> none;
  const model::EngineDiff empty{.language = "Text"};
  EXPECT_TRUE(render::align_rows(&none, &none, ChangeStatus::Modified, &empty).rows.empty());
}

TEST(AlignRows, StopsAtTheRowLimit) {
  // One line more than the limit, the smallest input that must lose a row.
  const std::vector<StyledLine> many(model::max_diff_rows + 1, pieces({"line"}));
  const auto added = render::align_rows(nullptr, &many, ChangeStatus::Added, nullptr);
  EXPECT_TRUE(added.truncated);
  EXPECT_EQ(added.rows.size(), model::max_diff_rows);
  // Each row of an added file is changed, so the windows run together into one hunk that ends at
  // the last kept row, not at the length of the input.
  const auto hunks = render::cut_hunks(added.rows);
  ASSERT_EQ(hunks.size(), 1u);
  EXPECT_EQ(hunks[0].start, 0u);
  EXPECT_EQ(hunks[0].end, model::max_diff_rows);

  model::EngineDiff engine{.language = "Text"};
  // The loop includes the limit itself and so makes one pair too many, to show that the path with
  // engine pairs stops at the same count as the one-sided path.
  for (std::uint32_t i = 0; i <= model::max_diff_rows; ++i) {
    engine.pairs.push_back({i, i});
  }
  const auto paired = render::align_rows(&many, &many, ChangeStatus::Modified, &engine);
  EXPECT_TRUE(paired.truncated);
  EXPECT_EQ(paired.rows.size(), model::max_diff_rows);
  // A file of exactly the limit loses nothing and must not be called truncated: the flag means
  // that rows were dropped, not that the limit was reached.
  const auto exact = std::vector<StyledLine>(model::max_diff_rows, pieces({"line"}));
  EXPECT_FALSE(render::align_rows(nullptr, &exact, ChangeStatus::Added, nullptr).truncated);
}

/// `count` two-sided rows, those at `changed` with a changed new side.
std::vector<DiffRow> rows_with_changes(std::size_t count, const std::vector<std::size_t>& changed) {
  std::vector<DiffRow> rows;
  for (std::size_t i = 0; i < count; ++i) {
    const auto number = static_cast<std::uint32_t>(i + 1);
    // Each row has its own text, so hunks at different places get different line keys. Neither the
    // side nor its run is marked changed at this point.
    RowSide side{number, false, {{"line " + std::to_string(i), red, false, false}}};
    rows.push_back({side, side});
  }
  for (const auto i : changed) {
    // Sets the flag of the side alone and leaves its run unmarked, which is enough for a row to
    // count as changed. The positions must be below `count`, for they index the rows directly.
    rows[i].new_side->changed = true;
  }
  return rows;
}

TEST(CutHunks, KeepsThreeRowsOfContextAndMergesCloseChanges) {
  struct Case {
    std::size_t rows;
    std::vector<std::size_t> changed;
    std::vector<std::pair<std::size_t, std::size_t>> hunks;
  };
  // A change at row i asks for the window from i - 3 up to but not including i + 4, clipped to the
  // rows there are. Changes at 5 and 12 give 2–9 and 9–16, which touch and become 2–16; changes at
  // 5 and 13 give 2–9 and 10–17, which leave row 9 between them and stay apart.
  const std::vector<Case> cases = {
      {10, {}, {}},
      {10, {0}, {{0, 4}}},
      {10, {9}, {{6, 10}}},
      {20, {5, 12}, {{2, 16}}},
      {20, {5, 13}, {{2, 9}, {10, 17}}},
      {3, {0, 1, 2}, {{0, 3}}},
  };
  for (const auto& c : cases) {
    const auto rows = rows_with_changes(c.rows, c.changed);
    const auto hunks = render::cut_hunks(rows);
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    for (const auto& hunk : hunks) {
      windows.emplace_back(hunk.start, hunk.end);
      // Each hunk is keyed over its own rows.
      const auto keyed = keys::hunk_key(std::span(rows).subspan(hunk.start, hunk.end - hunk.start));
      EXPECT_EQ(hunk.key, keyed.key);
      EXPECT_EQ(hunk.line_keys, keyed.line_keys);
    }
    EXPECT_EQ(windows, c.hunks) << c.rows << " rows";
  }
}

// Line i, counted from zero, reads "int value_i = i;" followed by `body`, and ends with a line
// feed. No two lines are alike, so a text can be searched for one of them.
std::string numbered_lines(int count, std::string_view body) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += fmt::format("int value_{} = {};{}\n", i, i, body);
  }
  return text;
}

TEST(RenderFileDiff, NotesSayWhatTheReaderMisses) {
  const auto highlighter = render::load_syntaxes("base16-ocean.dark", 4000, {});
  // The lambda may share its name with the namespace: a name before "::" is looked up only among
  // namespaces, types and templates. It runs the line diff only when both texts are there; an
  // empty text counts as there, a missing one does not.
  const auto render = [&](std::optional<std::string_view> old_text,
                          std::optional<std::string_view> new_text, ChangeStatus status) {
    std::optional<model::EngineDiff> engine;
    if (old_text && new_text) {
      engine = diff::diff_lines(*old_text, *new_text);
      // A language no lookup by path would give, so the check below can tell that the engine's
      // word was used. One-sided files have no engine result and fall back to "Text".
      engine->language = "C++ said the engine";
    }
    return render::render_file_diff(*highlighter, "src/x.cpp", std::nullopt, status, old_text,
                                    new_text, engine ? &*engine : nullptr);
  };

  const auto empty = render("", "", ChangeStatus::Modified);
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.note, "no textual changes");
  EXPECT_EQ(empty.language, "C++ said the engine");

  EXPECT_EQ(render(std::nullopt, "", ChangeStatus::Added).note, "empty file");
  EXPECT_EQ(render("", std::nullopt, ChangeStatus::Deleted).note, "empty file, deleted");

  const auto added = render(std::nullopt, numbered_lines(5, ""), ChangeStatus::Added);
  EXPECT_EQ(added.language, "Text");
  EXPECT_EQ(added.note, std::nullopt);
  ASSERT_EQ(added.hunks.size(), 1u);
  EXPECT_EQ(added.hunks[0].start, 0u);
  EXPECT_EQ(added.hunks[0].end, 5u);

  // The limit is 100000 rows, so two lines more leave exactly the range 100001–100002 for the note
  // to name.
  const auto truncated =
      render(std::nullopt, numbered_lines(model::max_diff_rows + 2, ""), ChangeStatus::Added);
  EXPECT_EQ(truncated.note,
            "diff truncated at 100000 rows: new lines 100001–100002 not shown, so it is read only "
            "when ticked");
  EXPECT_EQ(truncated.rows.size(), model::max_diff_rows);
  EXPECT_TRUE(truncated.cut);
  EXPECT_FALSE(added.cut);
  // A 25,000-line file is whole, its edit at line 24,500 among its rows.
  std::string long_old = numbered_lines(25000, "");
  std::string long_new = long_old;
  const std::string at_24500 = "int value_24499 = 24499;";
  long_new.replace(long_new.find(at_24500), at_24500.size(), "int value_24499 = -1;");
  const auto long_file = render(long_old, long_new, ChangeStatus::Modified);
  EXPECT_FALSE(long_file.cut);
  ASSERT_EQ(long_file.hunks.size(), 1u);
  // The 24499 lines before the edit are alike and take one row each, so the edited row has index
  // 24499 and its hunk starts three rows of context earlier, at 24496.
  EXPECT_EQ(long_file.rows[long_file.hunks[0].start + 3].new_side->line_number, 24500u);

  // What the rows alone cannot say: line endings only, blanks only; and which lines of a side
  // whose endings are mixed end with a carriage return.
  struct Note {
    const char* what;
    std::string old_text;
    std::string new_text;
    std::vector<std::string> notices;
    bool old_crlf;
    bool new_crlf;
    std::vector<std::uint32_t> old_cr_lines = {};
    std::vector<std::uint32_t> new_cr_lines = {};
  };
  // The flag of a side is true only when its lines all end in CRLF. A mixed side has the flag off
  // and lists its CRLF lines, counted from one: "a\r\nb\nc\r\nd\r\n" gives 1, 3 and 4. The third
  // case also turns "d" into "D", so the change is more than line endings and no notice is due.
  const std::vector<Note> notes{
      {"CRLF made LF", "a\r\nb\r\n", "a\nb\n", {"line endings only: CRLF → LF"}, true, false},
      {"some lines made CRLF",
       "a\nb\n",
       "a\r\nb\n",
       {"line endings only: LF → mixed"},
       false,
       false,
       {},
       {1}},
      {"some CRLF lines of a mixed file made LF, one line edited",
       "a\r\nb\nc\r\nd\r\n",
       "a\nb\nc\r\nD\r\n",
       {},
       false,
       false,
       {1, 3, 4},
       {3, 4}},
      {"a tab made spaces and a trailing blank",
       "f\n\tx\n",
       "f\n    x \n",
       {"blanks only: the two sides differ in spaces, tabs or line ends alone"},
       false,
       false},
      {"a real edit", "a\r\nb\r\n", "a\r\nc\r\n", {}, true, true},
  };
  for (const Note& c : notes) {
    const auto rendered = render(c.old_text, c.new_text, ChangeStatus::Modified);
    EXPECT_EQ(rendered.notices, c.notices) << c.what;
    EXPECT_EQ(rendered.old_crlf, c.old_crlf) << c.what;
    EXPECT_EQ(rendered.new_crlf, c.new_crlf) << c.what;
    EXPECT_EQ(rendered.old_cr_lines, c.old_cr_lines) << c.what;
    EXPECT_EQ(rendered.new_cr_lines, c.new_cr_lines) << c.what;
  }

  // Which side ends without a line feed.
  const auto unended = render("a\nb", "a\nb\n", ChangeStatus::Modified);
  EXPECT_TRUE(unended.old_unended);
  EXPECT_FALSE(unended.new_unended);
  EXPECT_FALSE(empty.old_unended) << "an empty side has no last line";

  // Only the side over the limit is drawn plain, one run a line in the theme's plain ink.
  const std::string old_text = numbered_lines(5000, "");
  // 5000 old lines are over the highlighter's limit of 4000 and 3000 new ones are under it, so one
  // result shows both treatments.
  const std::string new_text = numbered_lines(3000, " // kept");
  const auto mixed = render(old_text, new_text, ChangeStatus::Modified);
  EXPECT_EQ(mixed.note, "over 4000 lines, so not highlighted");
  const model::Rgb plain_ink = highlighter->snapshot().theme->plain_ink;
  bool new_side_highlighted = false;
  for (const auto& row : mixed.rows) {
    if (row.old_side) {
      ASSERT_EQ(row.old_side->runs.size(), 1u);
      EXPECT_EQ(row.old_side->runs[0].colour, plain_ink);
    }
    // One highlighted line is enough: the flag gathers over the rows because some of them may have
    // no new side.
    new_side_highlighted = new_side_highlighted || (row.new_side && row.new_side->runs.size() > 1);
  }
  EXPECT_TRUE(new_side_highlighted);

  // Within the line limit, the byte bounds of highlighting; a long line says more than a long side.
  const std::string long_line = std::string(render::highlight_line_bytes + 1, 'x') + "\n";
  // The byte bound of 262144 gives 2621 lines, each with 100 blanks on top of its statement. The
  // first takes 117 bytes with its line feed, so the side passes the bound while it stays under
  // 4000 lines and each line far under 2048 bytes.
  const std::string long_side =
      numbered_lines(static_cast<int>(render::highlight_side_bytes / 100), std::string(100, ' '));
  struct Case {
    std::string old_text;
    std::string new_text;
    std::optional<std::string> note;
  };
  // A side that breaks both bounds gets the note about the line, whichever part comes first in the
  // text; one side over a bound is enough for a note.
  for (const Case& c : std::vector<Case>{
           {"a\n", "b\n" + long_line, "a line over 2048 bytes, so not highlighted past them"},
           {long_side, long_side + "b\n", "over 262144 bytes, so not highlighted past them"},
           {long_side + long_line, "b\n" + long_line,
            "a line over 2048 bytes, so not highlighted past them"},
           {long_line + long_side, "b\n", "a line over 2048 bytes, so not highlighted past them"},
           {"a\n", "b\n", std::nullopt},
       }) {
    // The message gives sizes instead of texts, which run to hundreds of kilobytes.
    EXPECT_EQ(render(c.old_text, c.new_text, ChangeStatus::Modified).note, c.note)
        << c.old_text.size() << " " << c.new_text.size();
  }
}

}  // namespace
}  // namespace drevik::test
