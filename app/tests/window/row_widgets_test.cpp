// The widgets of the diff canvas's card, bar and editor rows: measured into the canvas, placed over
// their rows while in view, kept across passes.
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "window/diff/row_widgets.hpp"
#include "window/diff/spans.hpp"
#include "window/qt_app.hpp"

namespace drevik::window {
namespace {

using layout::LayoutRow;
using records::Side;

constexpr std::size_t editor_row = 0;
constexpr std::size_t card_row = 11;
constexpr std::size_t bar_row = 32;

std::shared_ptr<model::FileDiff> forty_lines() {
  auto diff = std::make_shared<model::FileDiff>();
  diff->path = "a.txt";
  for (std::uint32_t i = 1; i <= 40; ++i) {
    const model::RowSide side{.line_number = i, .changed = false, .runs = {{.text = "line"}}};
    diff->rows.push_back({.old_side = side, .new_side = side});
  }
  return diff;
}

// The editor of a draft on the file first, lines 1–10, the card, lines 11–30, the bar, the rest.
std::vector<remarks::PanelRow> rows_with(bool card) {
  std::vector<remarks::PanelRow> rows{remarks::FileEditor{}};
  for (std::size_t i = 0; i < 40; ++i) {
    rows.emplace_back(LayoutRow{.kind = LayoutRow::Kind::Whole, .index = i});
    if (i == 9 && card) {
      rows.emplace_back(remarks::RemarkCard{.remark = 0});
    }
    if (i == 29) {
      rows.emplace_back(remarks::SelectionBar{
          .selection = {.start = 30, .end = 30, .side = Side::New, .closed = true}});
    }
  }
  return rows;
}

struct Canvas : ::testing::Test {
  void SetUp() override {
    canvas.resize(700, 360);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    set_rows(true);
    window.review.keymap =
        keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
    window.review.remarks = {{.ident = "c1",
                              .commits = {},
                              .location = records::Location{.path = "a.txt", .lines = std::nullopt},
                              .body = "say why",
                              .sent = std::nullopt}};
    window.review.draft = records::Draft{.text = "",
                                         .edited_ident = std::nullopt,
                                         .anchor_start = 0,
                                         .anchor_end = 0,
                                         .scope = records::DraftScope::WholeFile};
    widgets.apply(window);
  }
  void set_rows(bool card, layout::LayoutView view = CanvasContent{}.view) {
    CanvasContent content;
    content.view = view;
    content.file = file;
    content.rows = rows_with(card);
    content.style = lines::diff_style(look.palette(), {}, 13, false);
    content.child_heights = canvas.content().child_heights;
    canvas.set_content(std::move(content));
  }
  // Whether the row's frame is hidden; a row without one fails the test.
  bool hidden(std::size_t position) const {
    const kit::Box* frame = frame_at(position);
    EXPECT_NE(frame, nullptr) << position;
    return frame != nullptr && frame->isHidden();
  }
  // The widget registered under the id, or null.
  static QWidget* registered(const WidgetRegistry& registry, std::string_view id) {
    const auto* entry = registry.find(id);
    return entry != nullptr ? entry->widget.data() : nullptr;
  }
  kit::Box* frame_at(std::size_t position) const {
    for (const auto& p : widgets.placed()) {
      if (p.position == position) return p.frame;
    }
    return nullptr;
  }
  // The frame stands over its row, as tall as the row, in viewport coordinates.
  void expect_over_its_row(std::size_t position) {
    kit::Box* frame = frame_at(position);
    ASSERT_NE(frame, nullptr) << position;
    const QRectF row = *canvas.row_rect(position);
    EXPECT_EQ(frame->geometry().top(), std::lround(row.top() - canvas.offset().y())) << position;
    EXPECT_EQ(frame->height(), std::lround(row.height())) << position;
    EXPECT_EQ(frame->width(),
              std::min(std::lround(row.width()), static_cast<long>(canvas.viewport()->width())))
        << position;
  }

  // The box's action as update keeps it: the caret in the window's content.
  void keep_caret() {
    for (const Message& m : posted) {
      if (const auto* action = std::get_if<Message::DraftAction>(&m)) {
        window.draft.caret = action->action.caret;
        window.draft.anchor = action->action.anchor;
      }
    }
    posted.clear();
  }

  QApplication& app = test::qt_app();
  // The window state outlives the widgets showing its documents, as in the runtime.
  ReviewWindow window;
  kit::Look look;
  DiffCanvas canvas{look};
  std::vector<Message> posted;
  RowWidgets widgets{canvas, look, [this](Message m) { posted.push_back(std::move(m)); }};
  std::shared_ptr<model::FileDiff> file = forty_lines();
};

TEST_F(Canvas, RowsMakeRoomForTheirWidgetsWhichStandOverThem) {
  ASSERT_EQ(widgets.placed().size(), 3u);
  for (const std::size_t position : {editor_row, card_row, bar_row}) {
    expect_over_its_row(position);
    EXPECT_GT(canvas.row_rect(position)->height(), canvas.row_height()) << position;
  }
  // The line rows keep their height: the card's row starts where ten lines below the editor end.
  EXPECT_DOUBLE_EQ(canvas.row_rect(card_row)->top(),
                   canvas.row_rect(editor_row)->height() + 10 * canvas.row_height());
  EXPECT_FALSE(hidden(editor_row));
  EXPECT_TRUE(hidden(bar_row)) << "below the view";

  WidgetRegistry registry;
  widgets.register_ids(registry);
  EXPECT_EQ(registered(registry, "draft card"), widgets.editor());
  EXPECT_EQ(registered(registry, "draft"), widgets.editor()->box->editor());

  // Scrolled to the bottom: the bar is in view and placed, the others are hidden.
  canvas.verticalScrollBar()->setValue(canvas.verticalScrollBar()->maximum());
  expect_over_its_row(bar_row);
  EXPECT_FALSE(hidden(bar_row));
  EXPECT_TRUE(hidden(card_row));
  EXPECT_TRUE(hidden(editor_row));
}

TEST_F(Canvas, TheDraftBoxKeepsTheKeyboardAndCaretAcrossPassesAndItsRowGrowsWithIt) {
  canvas.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&canvas));
  TextBoxEditor* box = widgets.editor()->box->editor();
  box->setFocus();
  QTest::keyClicks(box, "first");
  keep_caret();
  const double editor_height = canvas.row_rect(editor_row)->height();
  const double card_top = canvas.row_rect(card_row)->top();

  // A pass after the selection bar moved and the card went: the same box, focus and caret.
  set_rows(false);
  window.review.remarks.clear();
  widgets.apply(window);
  EXPECT_EQ(widgets.editor()->box->editor(), box);
  EXPECT_EQ(QApplication::focusWidget(), box);
  EXPECT_EQ(box->textCursor().position(), 5);
  EXPECT_TRUE(widgets.cards().empty());
  ASSERT_EQ(widgets.placed().size(), 2u);

  // Lines typed into the box make its row taller and move the rows below.
  set_rows(true);
  window.review.remarks = {
      {.ident = "c1", .commits = {}, .location = std::nullopt, .body = "b", .sent = std::nullopt}};
  widgets.apply(window);
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(box, Qt::Key_Return);
  }
  keep_caret();
  QCoreApplication::processEvents();
  const double grown = canvas.row_rect(editor_row)->height() - editor_height;
  EXPECT_GT(grown, 3 * look.font(13).pixelSize());
  EXPECT_NEAR(canvas.row_rect(card_row)->top(), card_top + grown, 1.0);
  expect_over_its_row(editor_row);
  expect_over_its_row(card_row);

  // Scrolled away, the box holding the keyboard stays.
  canvas.verticalScrollBar()->setValue(canvas.verticalScrollBar()->maximum());
  EXPECT_FALSE(hidden(editor_row));
  EXPECT_EQ(QApplication::focusWidget(), box);
}

TEST_F(Canvas, AWidthChangeMeasuresTheRowsAgain) {
  const double wide = canvas.row_rect(card_row)->height();
  window.review.remarks[0].body.clear();
  for (int i = 0; i < 120; ++i) {
    window.review.remarks[0].body += "word ";
  }
  widgets.apply(window);
  const double long_body = canvas.row_rect(card_row)->height();
  EXPECT_GT(long_body, wide);
  canvas.resize(300, 360);
  QCoreApplication::processEvents();
  EXPECT_GT(canvas.row_rect(card_row)->height(), long_body) << "a narrower card wraps more";
  expect_over_its_row(card_row);
}

TEST_F(Canvas, ALineWiderThanTheViewLeavesTheFramesInIt) {
  // One line far wider than the view: the lines scroll sideways, the frames do not.
  file->rows[3].new_side->runs = {{.text = std::string(600, 'x')}};
  set_rows(true, layout::LayoutView::Unified);
  widgets.apply(window);
  ASSERT_GT(canvas.content_size().width(), canvas.viewport()->width());
  const auto in_view = [&](std::size_t position) {
    const kit::Box* box = frame_at(position);
    ASSERT_NE(box, nullptr) << position;
    const QRect frame = box->geometry();
    EXPECT_GE(frame.left(), 0) << position;
    EXPECT_LE(frame.right(), canvas.viewport()->rect().right()) << position;
  };
  for (const int sideways : {0, canvas.horizontalScrollBar()->maximum()}) {
    SCOPED_TRACE(sideways);
    canvas.horizontalScrollBar()->setValue(sideways);
    QCoreApplication::processEvents();
    in_view(editor_row);
    in_view(card_row);
    expect_over_its_row(card_row);
  }
  ASSERT_GT(canvas.horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace drevik::window
