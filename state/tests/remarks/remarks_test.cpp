/*
 * Checks remarks from storage to screen: turning them into note rows and back, numbering and
 * labelling them, quoting the lines they stand on, and placing their cards among the rows of a
 * diff. A remark's location decides most of this: none means the commits, a path alone means the
 * file, and a path with lines means one side of the diff. The placement test builds on
 * layout_rows, whose output place_remarks interleaves with hunk headers, cards, bars and editors,
 * and show prints the result as one string.
 */
#include "remarks/remarks.hpp"

#include <gtest/gtest.h>

#include "diff_fixtures.hpp"
#include "support/notebook.hpp"
#include "support/temp_dir.hpp"

namespace drevik::remarks {
namespace {

using layout::LayoutView;
using records::DraftScope;
using records::Location;
using records::QuotedLines;

// The fields are the id, the short id and the subject. Placement compares the ids with the run on
// screen, while labels print the short ids.
const CommitRef first_commit{"a1", "abc1234", "Add the parser"};
const CommitRef second_commit{"b2", "def5678", "Fix the lexer"};

Remark remark(std::string ident, std::vector<CommitRef> commits, std::optional<Location> location) {
  return Remark{std::move(ident), std::move(commits), std::move(location), "a remark",
                std::nullopt};
}

Location on_lines(std::string path, Side side, std::uint32_t start, std::uint32_t end) {
  return Location{std::move(path), QuotedLines{side, start, end, "quoted"}};
}

// A card prints its index in the remarks passed in, not its ident. Bars and editors print the
// selection's two ends in the order held, so one made backwards reads bar4-3. The last branch
// takes whatever alternative is left, so a new kind of PanelRow would print as file-editor until
// it gets a branch of its own.
std::string show(const std::vector<PanelRow>& rows) {
  std::string out;
  for (const PanelRow& row : rows) {
    std::string item;
    if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
      item = fmt::format("H{}", header->hunk);
    } else if (const auto* line = std::get_if<layout::LayoutRow>(&row)) {
      item = line->kind == layout::LayoutRow::Kind::Fold ? fmt::format("F{}", line->index)
             : line->kind == layout::LayoutRow::Kind::Whole
                 ? fmt::format("W{}", line->index)
                 : fmt::format("{}{}", line->paired ? 'c' : (line->side == Side::Old ? 'o' : 'n'),
                               line->index);
    } else if (const auto* card = std::get_if<RemarkCard>(&row)) {
      item = fmt::format("r{}", card->remark);
    } else if (const auto* bar = std::get_if<SelectionBar>(&row)) {
      item = fmt::format("bar{}-{}", bar->selection.start, bar->selection.end);
    } else if (const auto* editor = std::get_if<LineEditor>(&row)) {
      item = fmt::format("editor{}-{}", editor->selection.start, editor->selection.end);
    } else {
      item = "file-editor";
    }
    out += (out.empty() ? "" : " ") + item;
  }
  return out;
}

TEST(RemarksTest, StoredRowsComeBackAsTheRemarksTheyWere) {
  test::TempDir dir;
  cache::Connection db = test::progress_db(dir);
  const std::vector<CommitRef> run = {first_commit, second_commit};
  std::vector<Remark> remarks = {
      remark("c1", run, std::nullopt),
      remark("c2", run, Location{"src/main.rs", std::nullopt}),
      remark("c3", run, Location{"src/main.rs", QuotedLines{Side::Old, 3, 9, "one\ntwo"}}),
      remark("c7", run, Location{"docs/ä b.md", QuotedLines{Side::New, 1, 1, ""}}),
  };
  remarks[2].sent = "2026-12-01T10:00:00Z";
  std::vector<cache::NoteRow> rows;
  // A missing path marks a remark on the commits, and a path without a side marks one on the file.
  // The commits are handed back in when a row is read, so the caller must supply the run that
  // belongs to the scope.
  for (const Remark& r : remarks) {
    rows.push_back(note_from_remark(r, "scope:run"));
  }
  EXPECT_EQ(rows[0].path, std::nullopt);
  EXPECT_EQ(rows[1].side, std::nullopt);
  EXPECT_EQ(rows[2].side, "old");
  EXPECT_EQ(std::tuple(rows[2].start, rows[2].finish), std::tuple(3u, 9u));
  ASSERT_TRUE(cache::save_scope_notes(db, "scope:run", "/repo", rows).has_value());
  auto read = cache::read_notes(db);
  ASSERT_TRUE(read.has_value()) << read.error().one_line();
  ASSERT_EQ(read->rows.size(), remarks.size());
  for (std::size_t i = 0; i < remarks.size(); ++i) {
    EXPECT_EQ(read->rows[i].scope, "scope:run");
    EXPECT_EQ(remark_from_note(read->rows[i], run), remarks[i]) << i;
  }
  // The result is the highest number in use, not the count of rows or the next free number: c1,
  // c2, c3 and c7 give 7.
  EXPECT_EQ(next_remark_number(read->rows), 7u);
}

TEST(RemarksTest, RowsOfOtherShapesAndIdents) {
  cache::NoteRow row;
  row.ident = "c4";
  row.path = "a.rs";
  row.start = 2;
  row.finish = 5;
  // Only the exact text "old" gives the old side; other text, even empty, gives the new one.
  // Without a side the remark falls back to the whole file, although start and finish are still
  // set.
  for (const auto& [side, want] :
       std::vector<std::pair<std::optional<std::string>, std::optional<Side>>>{
           {"old", Side::Old},
           {"new", Side::New},
           {"New", Side::New},
           {"", Side::New},
           {"OLD", Side::New},
           {std::nullopt, std::nullopt}}) {
    row.side = side;
    const Remark r = remark_from_note(row, {first_commit});
    ASSERT_TRUE(r.location.has_value());
    EXPECT_EQ(r.location->lines ? std::optional(r.location->lines->side) : std::nullopt, want)
        << side.value_or("(none)");
  }
  // Without a path the side and line numbers left in the row are ignored.
  row.path.reset();
  row.side = "old";
  EXPECT_EQ(remark_from_note(row, {first_commit}).location, std::nullopt);

  const auto number = [](std::vector<std::string> idents) {
    std::vector<cache::NoteRow> rows;
    for (std::string& ident : idents) {
      rows.push_back(cache::NoteRow{.ident = std::move(ident)});
    }
    return next_remark_number(rows);
  };
  EXPECT_EQ(number({"c3", "c12", "c2"}), 12u);
  EXPECT_EQ(number({}), 0u);
  // An ident counts only if it is a small c, at most one plus sign and then digits to the end. The
  // last one is 2^64, one more than 64 bits can hold, and is skipped instead of wrapping round.
  EXPECT_EQ(number({"c", "c+", "c-1", "c12x", "d3", "c 5", "C9", "c++4", "c18446744073709551616"}),
            0u);
  EXPECT_EQ(number({"c007"}), 7u);
  EXPECT_EQ(number({"c+5", "c4"}), 5u);
  EXPECT_EQ(number({"c4294967295"}), 4294967295u);
  // The number after c4294967295 is larger, and counts in turn.
  EXPECT_EQ(number({"c4294967296", "c4294967295"}), 4294967296u);
}

TEST(RemarksTest, LabelsAndCaptions) {
  const std::vector<CommitRef> two = {first_commit, second_commit};
  struct Case {
    Remark remark;
    std::string label;
    std::string caption;
  };
  const Case cases[] = {
      {remark("c1", two, on_lines("src/main.rs", Side::New, 3, 9)),
       "abc1234..def5678  src/main.rs:3–9", "c1 · new lines 3–9"},
      {remark("c2", {first_commit}, on_lines("a.rs", Side::Old, 4, 4)), "abc1234  a.rs:4–4",
       "c2 · old line 4"},
      {remark("c3", {first_commit}, Location{"a.rs", std::nullopt}),
       "abc1234  a.rs  (the file itself)", "c3 · on the file"},
      {remark("c4", two, std::nullopt), "abc1234..def5678  (the commit itself)",
       "c4 · on the commit"},
      {remark("c5", {}, std::nullopt), "  (the commit itself)", "c5 · on the commit"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(remark_location_label(c.remark), c.label);
    EXPECT_EQ(remark_scope_caption(c.remark), c.caption);
  }
}

TEST(RemarksTest, QuotedLinesTakeOneSide) {
  // Line 6 exists only on the old side.
  model::FileDiff diff;
  diff.rows = {{test::row_side(5, "five", false), test::row_side(5, "five", false)},
               {test::row_side(6, "gone", true), std::nullopt},
               {test::row_side(7, "seven", false), test::row_side(7, "seven", false)}};
  EXPECT_EQ(quoted_lines(diff, Side::New, 5, 7), "five\nseven");
  EXPECT_EQ(quoted_lines(diff, Side::Old, 5, 6), "five\ngone");
  EXPECT_EQ(quoted_lines(diff, Side::New, 7, 5), "");
  EXPECT_EQ(quoted_lines(diff, Side::Old, 20, 30), "");
  const model::FileDiff styled = test::make_diff("~", {{0, 1}});
  model::FileDiff two_runs = styled;
  two_runs.rows[0].new_side->runs.push_back({" more", model::Rgb{1, 2, 3}, true, false});
  EXPECT_EQ(quoted_lines(two_runs, Side::New, 1, 1), "new 1 more");
}

TEST(RemarksTest, SpansOfTheCommitList) {
  std::vector<model::Commit> commits(3);
  for (std::size_t i = 0; i < commits.size(); ++i) {
    commits[i].id = fmt::format("id{}", i);
    commits[i].short_id = fmt::format("s{}", i);
    commits[i].subject = fmt::format("subject {}", i);
  }
  // Both ends of a span are included. A span that is reversed or runs past the list gives nothing
  // at all: 2 to 3 in a list of three is not cut down to 2.
  EXPECT_EQ(span_ids(commits, 1, 2), (std::vector<std::string>{"id1", "id2"}));
  EXPECT_EQ(span_ids(commits, 2, 3), std::vector<std::string>{});
  EXPECT_EQ(span_ids(commits, 2, 1), std::vector<std::string>{});
  EXPECT_EQ(span_ids(commits, 3, 1), std::vector<std::string>{});
  EXPECT_EQ(span_commit_refs(commits, 0, 0), (std::vector<CommitRef>{{"id0", "s0", "subject 0"}}));
}

TEST(RemarksTest, PlacesCardsBarsAndEditorsAmongTheRows) {
  // Rows: F0 (rows 0-1) W2 W3 W4 W5 W6 F1 (rows 7-11); row 3 is new line 4, row 4 new line 5,
  // row 5 old line 5, row 6 old and new line 6.
  const model::FileDiff diff = test::make_diff(
      "===~+-="
      "=====",
      {{2, 7}});
  const std::vector<std::string> run = {"a1"};
  // With the run being a1 alone, c3, c4 and c5 get no card: they stand on the commit, on another
  // file and on a longer run. A card follows the row of its last line, so c1 comes after row 4.
  // The line of c2 is inside the first fold, yet its card goes to the very end and not beside that
  // fold.
  const std::vector<Remark> remarks = {
      remark("c0", {first_commit}, Location{"src/lib.rs", std::nullopt}),
      remark("c1", {first_commit}, on_lines("src/lib.rs", Side::New, 4, 5)),
      remark("c2", {first_commit}, on_lines("src/lib.rs", Side::Old, 1, 1)),  // folded away
      remark("c3", {first_commit}, std::nullopt),
      remark("c4", {first_commit}, on_lines("src/other.rs", Side::New, 4, 4)),
      remark("c5", {first_commit, second_commit}, Location{"src/lib.rs", std::nullopt}),
      remark("c6", {first_commit}, on_lines("src/lib.rs", Side::Old, 6, 6)),
  };
  const Selection none;
  const Selection picked{4, 3, Side::New, true};
  const Draft file_draft{"", std::nullopt, 0, 0, DraftScope::WholeFile};
  const Draft editing_c1{"text", "c1", 5, 4, DraftScope::NewLines};
  const Draft commits_draft{"", std::nullopt, 0, 0, DraftScope::WholeCommits};
  struct Case {
    std::string what;
    LayoutView view;
    Selection selection;
    std::optional<SideLine> cursor;
    std::optional<Draft> draft;
    std::string rows;
  };
  const Case cases[] = {
      {"a selection", LayoutView::SideBySide, picked, SideLine{Side::New, 6}, std::nullopt,
       "r0 F0 H0 W2 W3 bar4-3 W4 r1 W5 W6 r6 F1 r2"},
      {"the whole-file editor after the cards on the file", LayoutView::SideBySide, none,
       std::nullopt, file_draft, "r0 file-editor F0 H0 W2 W3 W4 r1 W5 W6 r6 F1 r2"},
      {"the edited remark gives way to the line editor", LayoutView::SideBySide,
       Selection{5, 4, Side::New, true}, std::nullopt, editing_c1,
       "r0 F0 H0 W2 W3 W4 editor5-4 W5 W6 r6 F1 r2"},
      {"a draft on the commits stands elsewhere", LayoutView::SideBySide, none,
       SideLine{Side::New, 6}, commits_draft, "r0 F0 H0 W2 W3 W4 r1 W5 W6 r6 bar6-6 F1 r2"},
      {"the cursor's line folded away has no bar", LayoutView::SideBySide, none,
       SideLine{Side::New, 9}, std::nullopt, "r0 F0 H0 W2 W3 W4 r1 W5 W6 r6 F1 r2"},
      {"unified: an old line of a context row stands under it", LayoutView::Unified, none,
       SideLine{Side::Old, 5}, std::nullopt, "r0 F0 H0 c2 o3 o5 bar5-5 n3 n4 r1 c6 r6 F1 r2"},
  };
  for (const Case& c : cases) {
    const std::vector<layout::LayoutRow> rows = layout::layout_rows(diff, c.view, {});
    EXPECT_EQ(show(place_remarks(diff, rows, remarks, run, c.selection, c.cursor, c.draft)), c.rows)
        << c.what;
  }
  // A remark on three commits shows on none of the other runs.
  const std::vector<Remark> on_three = {
      remark("c9", {first_commit, second_commit, {"c3", "ghi9012", "Third"}},
             Location{"src/lib.rs", std::nullopt})};
  const std::vector<layout::LayoutRow> rows = layout::layout_rows(diff, LayoutView::SideBySide, {});
  // The ids must match in full and in order: one commit of the three, a longer run and the same
  // three reordered all hide the card.
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"b2"}, std::vector<std::string>{"a1", "b2", "c3", "d4"},
        std::vector<std::string>{"b2", "a1", "c3"}}) {
    EXPECT_EQ(show(place_remarks(diff, rows, on_three, other, none, std::nullopt, std::nullopt)),
              "F0 H0 W2 W3 W4 W5 W6 F1");
  }
  EXPECT_EQ(show(place_remarks(diff, rows, on_three, std::vector<std::string>{"a1", "b2", "c3"},
                               none, std::nullopt, std::nullopt)),
            "r0 F0 H0 W2 W3 W4 W5 W6 F1");
}

}  // namespace
}  // namespace drevik::remarks
