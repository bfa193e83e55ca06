/*
 * Checks how a diff's rows are laid out side by side or unified, on hand-made diffs where each
 * fixture character is one row and each pair is a half-open row range of a hunk. The results of
 * layout_rows and cursor_rows are printed by the show helpers, so one string states a whole
 * layout, and some are passed on to the hunk lookups. The last tests cover choosing between the
 * two views from the setting, the diff and the width.
 */
#include "layout/layout.hpp"

#include <gtest/gtest.h>

#include "diff_fixtures.hpp"

namespace drevik::layout {
namespace {

using test::make_diff;

// F0:2 is fold 0 with two rows still hidden, and W3 is diff row 3 drawn whole. For one-sided rows
// pairing is tested before the side, so a context row in the unified view prints c whatever side
// it holds.
std::string show(const std::vector<LayoutRow>& rows) {
  std::string out;
  for (const LayoutRow& row : rows) {
    if (!out.empty()) {
      out += ' ';
    }
    switch (row.kind) {
      case LayoutRow::Kind::Fold:
        out += fmt::format("F{}:{}", row.index, row.hidden);
        break;
      case LayoutRow::Kind::Whole:
        out += fmt::format("W{}", row.index);
        break;
      case LayoutRow::Kind::OneSide:
        out +=
            fmt::format("{}{}", row.paired ? 'c' : (row.side == Side::Old ? 'o' : 'n'), row.index);
        break;
    }
  }
  return out;
}

std::string show(const std::vector<CursorRow>& rows) {
  std::string out;
  for (const CursorRow& row : rows) {
    out +=
        fmt::format("{}{}{}", out.empty() ? "" : " ", row.row, row.side == Side::Old ? 'o' : 'n');
  }
  return out;
}

// "W4 W5 W6" for prefix W and rows [first, end).
std::string run(std::string_view prefix, std::size_t first, std::size_t end) {
  std::string out;
  for (std::size_t i = first; i < end; ++i) {
    out += fmt::format("{}{}{}", out.empty() ? "" : " ", prefix, i);
  }
  return out;
}

// 12 rows: a fold of 2, one hunk with a changed row, an added and a removed line, a fold of 5.
const model::FileDiff small = make_diff(
    "=="
    "=~+-="
    "=====",
    {{2, 7}});
// 30 rows: a hunk of context around two changed rows, a fold of 25, a hunk of one added line.
const model::FileDiff large = make_diff("=~~=" + std::string(25, '=') + "+", {{0, 4}, {29, 30}});
// An added file and a deleted file, each one hunk over every row.
const model::FileDiff added = make_diff(std::string(10, '+'), {{0, 10}});
const model::FileDiff deleted = make_diff(std::string(10, '-'), {{0, 10}});

TEST(LayoutTest, RowsOfBothLayoutsWithFoldsOpenedOrNot) {
  const auto S = LayoutView::SideBySide;
  const auto U = LayoutView::Unified;
  struct Case {
    std::string what;
    const model::FileDiff* diff;
    LayoutView view;
    Unfolded unfolded;
    std::string rows;
  };
  // An unfolded entry maps a fold's number to the rows opened from its top and from its bottom.
  // With {10, 0} on rows 4-28, rows 4-13 show and 15 stay hidden; with {0, 1} on rows 0-1 only row
  // 1 shows. Once both counts together cover the fold, as 10 + 20 does for 25 rows, the fold row
  // goes and no row is drawn twice.
  const Case cases[] = {
      {"folds closed", &small, S, {}, "F0:2 W2 W3 W4 W5 W6 F1:5"},
      {"old lines of a block first, the added line before the next context line",
       &small,
       U,
       {},
       "F0:2 c2 o3 o5 n3 n4 c6 F1:5"},
      {"a fold opened completely has no fold row",
       &small,
       U,
       {{1, {10, 0}}},
       "F0:2 c2 o3 o5 n3 n4 c6 c7 c8 c9 c10 c11"},
      {"opened upward",
       &small,
       S,
       {{0, {0, 1}}, {1, {0, 2}}},
       "F0:1 W1 W2 W3 W4 W5 W6 F1:3 W10 W11"},
      {"a context hunk with two changed rows", &large, U, {}, "c0 o1 o2 n1 n2 c3 F0:25 n29"},
      {"25 rows opened down once", &large, S, {{0, {10, 0}}}, run("W", 0, 14) + " F0:15 W29"},
      {"then up twice", &large, S, {{0, {10, 20}}}, run("W", 0, 30)},
      {"an only hunk over every row", &added, S, {}, run("W", 0, 10)},
      {"an only hunk over every row, unified", &deleted, U, {}, run("o", 0, 10)},
      {"no hunks lays out to nothing", nullptr, S, {}, ""},
  };
  // Five rows but no hunk give an empty layout, not one big fold. A null diff in the table selects
  // this one.
  const model::FileDiff no_hunks = make_diff("=====", {});
  for (const Case& c : cases) {
    const model::FileDiff& diff = c.diff ? *c.diff : no_hunks;
    EXPECT_EQ(show(layout_rows(diff, c.view, c.unfolded)), c.rows) << c.what;
  }
}

// In the unified order changed row 3 is visited twice, first among the old lines and again among
// the new, while a context row comes once. Row 5 has no new side, so the cursor takes the old one
// in both views.
TEST(LayoutTest, CursorRowsSkipFoldsAndTakeTheNewSideOfWholeRows) {
  EXPECT_EQ(show(cursor_rows(small, LayoutView::SideBySide, {})), "2n 3n 4n 5o 6n");
  EXPECT_EQ(show(cursor_rows(small, LayoutView::Unified, {{0, {10, 0}}})),
            "0n 1n 2n 3o 5o 3n 4n 6n");
  EXPECT_EQ(show(cursor_rows(deleted, LayoutView::SideBySide, {})),
            "0o 1o 2o 3o 4o 5o 6o 7o 8o 9o");
}

TEST(LayoutTest, FoldsAndUnfolding) {
  EXPECT_EQ(fold_ranges(small), (std::vector<RowRange>{{0, 2}, {7, 12}}));
  EXPECT_EQ(fold_ranges(large), (std::vector<RowRange>{{4, 29}}));
  EXPECT_TRUE(fold_ranges(added).empty());
  Unfolded unfolded;
  // Each call opens ten more rows at one end and adds the entry if it is absent. The size of the
  // fold is not passed in, so the counts may exceed it.
  unfold_more(unfolded, 3, UnfoldDirection::Up);
  unfold_more(unfolded, 3, UnfoldDirection::Up);
  unfold_more(unfolded, 3, UnfoldDirection::Down);
  EXPECT_EQ(unfolded, (Unfolded{{3, {10, 20}}}));
}

TEST(LayoutTest, HunkRowsHeadersLinesAndCaptions) {
  const std::vector<CursorRow> rows = cursor_rows(large, LayoutView::SideBySide, {});
  // These are positions in the vector passed in, not diff rows: the cursor stops at rows 0, 1, 2,
  // 3 and 29, so the second hunk begins at position 4.
  EXPECT_EQ(hunk_rows(large, rows), (std::vector<std::size_t>{0, 4}));
  const std::vector<LayoutRow> unified = layout_rows(large, LayoutView::Unified, {});
  EXPECT_EQ(hunk_headers(large, unified),
            (std::vector<HunkHeader>{{0, 0, 1, 4, Side::New}, {1, 7, 30, 30, Side::New}}));
  EXPECT_EQ(hunk_lines(small, 0), (HunkLines{0, 3, 6, Side::New}));
  EXPECT_EQ(hunk_lines(deleted, 0), (HunkLines{0, 1, 10, Side::Old}));
  EXPECT_EQ(hunk_lines(small, 1), std::nullopt);
  EXPECT_EQ(hunk_caption(HunkLines{1, 40, 52, Side::New}, 3), "hunk 2/3 · new lines 40–52");
  EXPECT_EQ(hunk_caption(*hunk_lines(deleted, 0), 1), "old lines 1–10");
  EXPECT_EQ(hunk_caption(*hunk_lines(large, 1), 2), "hunk 2/2 · new line 30");
}

TEST(LayoutTest, SearchRowsOpenEveryFold) {
  records::SearchState search;
  EXPECT_EQ(search_rows(search, small, LayoutView::SideBySide), SearchRows{});
  search.matches[{9, Side::New}] = {{0, 4}};  // inside the folded gap after the hunk
  search.matches[{5, Side::Old}] = {{1, 2}};
  // Matches are positions in the returned rows, in ascending order. Side by side with every fold
  // open they equal the diff rows; in the unified order 5o moves up to position 4 and 9n down to
  // 10.
  const SearchRows side_by_side = search_rows(search, small, LayoutView::SideBySide);
  EXPECT_EQ(side_by_side.rows.size(), 12u);
  EXPECT_EQ(side_by_side.matches, (std::vector<std::size_t>{5, 9}));
  const SearchRows unified = search_rows(search, small, LayoutView::Unified);
  EXPECT_EQ(show(unified.rows), "0n 1n 2n 3o 5o 3n 4n 6n 7n 8n 9n 10n 11n");
  EXPECT_EQ(unified.matches, (std::vector<std::size_t>{4, 10}));
}

TEST(LayoutTest, EffectiveLayout) {
  EXPECT_TRUE(is_one_sided(added));
  EXPECT_FALSE(is_one_sided(small));
  EXPECT_TRUE(is_one_sided(model::FileDiff{}));
  EXPECT_EQ(effective_layout(config::View::Auto, true), LayoutView::Unified);
  EXPECT_EQ(effective_layout(config::View::Auto, false), LayoutView::SideBySide);
  EXPECT_EQ(effective_layout(config::View::Split, true), LayoutView::SideBySide);
  EXPECT_EQ(effective_layout(config::View::Unified, false), LayoutView::Unified);
  // A narrow panel draws "auto" unified; "split" keeps two sides at every width.
  EXPECT_EQ(effective_layout(config::View::Auto, false, true), LayoutView::Unified);
  EXPECT_EQ(effective_layout(config::View::Split, false, true), LayoutView::SideBySide);
  EXPECT_TRUE(is_narrow(split_least_columns - 1));
  EXPECT_FALSE(is_narrow(split_least_columns));
}

TEST(LayoutTest, AutoSplitsOnlyWhenEachSideHoldsTheWidestChangedLine) {
  // Row 1 is a changed pair; row 4, outside every hunk, is the widest line of all.
  model::FileDiff diff = make_diff("=~==~", {{0, 3}});
  diff.rows[1].new_side->runs[0].text = std::string(60, 'x');
  diff.rows[4].old_side->runs[0].text = std::string(300, 'y');
  diff.rows[0].new_side->runs[0].text = std::string(200, 'z');  // context: not a change
  EXPECT_EQ(widest_change(diff), 60U) << "the changed lines of the hunks only";
  diff.rows[1].new_side->runs[0].text = "\t\tx";
  EXPECT_EQ(widest_change(diff), 9U) << "display columns: two tabs and a letter";
  diff.facts.known = true;
  diff.facts.columns.assign(diff.rows.size(), {0, 0});
  diff.facts.columns[1] = {70, 12};
  EXPECT_EQ(widest_change(diff), 70U) << "the rendering's own columns when it kept them";

  struct Case {
    const char* what;
    std::size_t columns;
    std::size_t widest;
    bool narrow;
  };
  // Splitting needs the widest change plus split_side_extra_columns on each of two sides, and
  // never less than split_least_columns in all. The change counts for at most 100 columns, so 400
  // asks for the same panel as 100.
  const std::vector<Case> cases{
      {"short changes in a panel of the least width", split_least_columns, 20, false},
      {"narrower than that whatever the change", split_least_columns - 1, 0, true},
      {"a 100-column change in the 1500 px window's panel", 140, 100, true},
      {"each side just holds the change", 2 * (100 + split_side_extra_columns), 100, false},
      {"one column short", 2 * (100 + split_side_extra_columns) - 1, 100, true},
      {"a change wider than the bound needs the bound only", 2 * (100 + split_side_extra_columns),
       400, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_narrow(c.columns, c.widest), c.narrow) << c.what;
  }
}

}  // namespace
}  // namespace drevik::layout
