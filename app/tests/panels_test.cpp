// The panels offscreen: the main row's sizes, painted list rows, the sheet, and kept widgets.
#include <gtest/gtest.h>

#include <QImage>
#include <QLayoutItem>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <string>

#include "offscreen_app.hpp"
#include "window/panels/main_view.hpp"

namespace drevik::window::panels {
namespace {

using kit::TickState;

class Panels : public ::testing::Test {
 protected:
  Panels() { test::offscreen_app(); }
  kit::Look look_{palette::light_palette(), 1.0};
};

// The kit's pieces have no meta-object of their own, so findChildren cannot tell them apart.
template <class T>
std::vector<T*> children_of(QWidget* parent) {
  std::vector<T*> found;
  for (auto* child : parent->findChildren<QWidget*>()) {
    if (auto* t = dynamic_cast<T*>(child)) {
      found.push_back(t);
    }
  }
  return found;
}

CommitRowLook commit(QString subject, std::vector<QString> refs = {}, std::size_t badge = 0) {
  return {false,
          TickState::Ticked,
          false,
          QStringLiteral("a1b2c3d4"),
          std::move(subject),
          std::move(refs),
          badge};
}

TEST_F(Panels, MainRowWidthsAndColumnHeights) {
  struct Case {
    std::array<float, 4> sizes;
    bool nav, review;
    int diff_x, diff_width;
  };
  const Case cases[] = {
      {{340, 360, 260, 190}, true, true, 345, 790},
      {{500, 360, 60, 190}, true, true, 505, 630},
      {{340, 360, 260, 190}, false, true, 0, 1135},
      {{340, 360, 260, 190}, true, false, 345, 1155},
  };
  for (const auto& c : cases) {
    MainView view(look_);
    view.set_sizes(c.sizes);
    view.set_panels(c.nav, c.review);
    view.resize(1500, 950);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.diff_slot->x(), c.diff_x) << c.sizes[0];
    EXPECT_EQ(view.diff_slot->width(), c.diff_width) << c.sizes[0];
    EXPECT_EQ(view.left->isVisible(), c.nav);
    EXPECT_EQ(view.divider0->isVisible(), c.nav);
    EXPECT_EQ(view.divider1->isVisible(), c.review);
    EXPECT_EQ(view.review->isVisible(), c.review);
    if (c.nav) {
      EXPECT_EQ(view.left->width(), static_cast<int>(c.sizes[0]));
      EXPECT_EQ(view.left->commits->height(), static_cast<int>(c.sizes[2]));
      EXPECT_EQ(view.left->files->geometry().bottom(),
                view.left->height() - 1);  // the files list fills
    }
    if (c.review) {
      EXPECT_EQ(view.review->width(), static_cast<int>(c.sizes[1]));
    }
    EXPECT_EQ(view.minimumSizeHint(), QSize(0, 0));
  }
}

// The side columns keep the widths they were given while the diff has 46 columns of its font
// beside them; where they do not fit, they give way for 46 columns and, at any scale, 320 units,
// but keep their least: the decisions whole, 150 units of the left column. A diff width of 0
// stands for the columns at their least.
TEST_F(Panels, TheDiffKeepsAReadableWidthWhereTheSideColumnsGiveWay) {
  struct Case {
    double scale;
    int width;
    std::array<float, 4> sizes;
    int diff_width;
  };
  ReviewColumnLook decided;
  decided.decisions = {
      ButtonLook{QStringLiteral("Approve  (D a)"), palette::ButtonKind::Secondary},
      ButtonLook{QStringLiteral("Request changes  (D r)"), palette::ButtonKind::Secondary},
      ButtonLook{QStringLiteral("Comment  (D c)"), palette::ButtonKind::Primary}};
  const Case cases[] = {
      {1, 1500, {760, 360, 260, 190}, 1500 - 760 - 360 - 10},
      {1, 1500, {760, 760, 260, 190}, 359},
      {1, 1280, {340, 360, 260, 190}, 1280 - 340 - 360 - 10},
      {2, 1280, {340, 360, 260, 190}, 0},
      {2, 1366, {340, 360, 260, 190}, 640},
      {2, 1500, {340, 360, 260, 190}, 640},
      {2, 1920, {340, 360, 260, 190}, 640},
      {2, 1920, {180, 180, 260, 190}, 1920 - 360 - 360 - 20},
  };
  for (const auto& c : cases) {
    const std::string what = "scale " + std::to_string(c.scale) + ", " + std::to_string(c.width) +
                             " wide, " + std::to_string(c.sizes[0]) + " and " +
                             std::to_string(c.sizes[1]);
    kit::Look look(palette::light_palette(), c.scale);
    MainView view(look);
    view.set_sizes(c.sizes);
    view.set_review(decided);
    view.resize(c.width, 700);
    view.show();
    QCoreApplication::processEvents();
    for (const kit::Button* decision : view.review->decisions) {
      EXPECT_GE(decision->width(), decision->sizeHint().width()) << what;
    }
    if (c.diff_width == 0) {
      EXPECT_EQ(view.left->width(), look.ipx(left_least)) << what;
      EXPECT_NEAR(view.review->width(), look.ipx(view.review->least_width()), 1) << what;
      // Still half as wide again as the 46 columns it kept before.
      EXPECT_GE(view.diff_slot->width(), 1.5 * 359) << what;
      continue;
    }
    EXPECT_NEAR(view.diff_slot->width(), c.diff_width, 1) << what;
    // What is left goes to the side columns, none above its width or below its least.
    const int sides = c.width - view.diff_slot->width() - look.ipx(5) * 2;
    EXPECT_NEAR(view.left->width() + view.review->width(), sides, 1) << what;
    EXPECT_LE(view.left->width(), look.ipx(c.sizes[0])) << what;
    EXPECT_LE(view.review->width(), look.ipx(c.sizes[1])) << what;
    EXPECT_GE(view.left->width(), look.ipx(left_least)) << what;
    EXPECT_GE(view.review->width(), look.ipx(view.review->least_width())) << what;
  }
}

TEST_F(Panels, DividerRulesSitAtTheirProbes) {
  MainView view(look_);
  view.set_sizes({340, 360, 260, 190});
  view.resize(1500, 950);
  view.show();
  QCoreApplication::processEvents();
  const QImage image = view.grab().toImage();
  const int y = view.main_row->y() + 400;
  const QColor rule = look_.palette().background.strong.color;
  EXPECT_EQ(image.pixelColor(340, y), rule);
  EXPECT_EQ(image.pixelColor(1135, y), rule);
  EXPECT_NE(image.pixelColor(342, y), rule);
  EXPECT_NE(image.pixelColor(1137, y), rule);
  // The key-hint bar lies under a rule at the foot.
  EXPECT_EQ(image.pixelColor(700, view.keys->y() - 1), rule);
}

TEST_F(Panels, CommitRowsGrowWithWrappedSubjectsAndChips) {
  CommitRows rows(look_);
  rows.rows = {commit(QStringLiteral("short")), commit(QStringLiteral("short"), {"main", "v1"}),
               commit(QString(60, QLatin1Char('w')) + " " + QString(60, QLatin1Char('w'))),
               commit(QStringLiteral("<b>x</b> & <img src=/dev/zero>"))};
  const double plain = rows.row_height(0, 340);
  EXPECT_EQ(plain, 17 + 3 + 8);  // the strut is 20, 1.3 × 13 rounds to 17
  EXPECT_GT(rows.row_height(1, 340), plain + 5);
  EXPECT_GT(rows.row_height(2, 340), plain);
  EXPECT_EQ(rows.row_height(2, 4000), plain);
  EXPECT_EQ(rows.row_height(3, 600), plain);  // markup is text: one line, no picture
  rows.rows[0].separator = true;
  EXPECT_EQ(rows.row_height(0, 340), plain + 1);
}

TEST_F(Panels, RowPartsTakePressesButUnknownTicksAndBadgesDoNot) {
  CommitRows rows(look_);
  rows.rows = {commit(QStringLiteral("s"), {}, 0), commit(QStringLiteral("s"), {}, 3)};
  rows.rows[1].tick = TickState::Unknown;
  EXPECT_EQ(badge_width(0, look_), 0);
  EXPECT_GT(badge_width(3, look_), 20);
  EXPECT_EQ(rows.hit(0, {11, 14}, 340), TickPart);
  EXPECT_EQ(rows.hit(0, {339, 14}, 340), ButtonPart);  // no badge: the button reaches the edge
  EXPECT_EQ(rows.hit(1, {11, 14}, 340), -1);
  EXPECT_EQ(rows.hit(1, {339, 14}, 340), -1);  // the badge
  EXPECT_EQ(rows.hit(1, {100, 14}, 340), ButtonPart);

  FileRows files(look_);
  files.rows = {{FileRowLook::Description,
                 TickState::Ticked,
                 true,
                 {},
                 QStringLiteral("commit description"),
                 {},
                 0},
                {FileRowLook::Note,
                 TickState::Unknown,
                 false,
                 {},
                 QStringLiteral("listing the files…"),
                 palette::Role::Dim,
                 0},
                {FileRowLook::File,
                 TickState::Unticked,
                 false,
                 QStringLiteral("M"),
                 QStringLiteral("a/b.c"),
                 {},
                 2}};
  EXPECT_EQ(files.row_height(0, 340), 28);
  EXPECT_EQ(files.row_height(1, 340), 17 + 16);
  EXPECT_EQ(files.hit(1, {100, 10}, 340), -1);
  EXPECT_EQ(files.hit(2, {11, 14}, 340), TickPart);
  EXPECT_EQ(files.hit(2, {100, 14}, 340), ButtonPart);
}

// Counts how often rows are measured.
class CountedCommits : public CommitRows {
 public:
  using CommitRows::CommitRows;
  mutable int measured = 0;
  double row_height(std::size_t row, double width) const override {
    ++measured;
    return CommitRows::row_height(row, width);
  }
};

// Shows the list at the size, once it is on screen.
void show_at(kit::PaintedList& list, int width, int height) {
  list.resize(width, height);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
}

TEST_F(Panels, ListUpdatesMeasureOnlyRowsThatMayHaveChangedHeight) {
  CountedCommits rows(look_);
  kit::PaintedList list(look_, rows);
  show_at(list, 340, 200);
  std::vector<CommitRowLook> looks(100, commit(QStringLiteral("subject")));
  update_rows(list, rows, looks);
  // Rows out of view are estimated from their texts' lengths, rows in view measured as painted.
  EXPECT_EQ(list.content_height(), 100 * 28);
  list.viewport()->repaint();
  EXPECT_GT(rows.measured, 0);
  EXPECT_LE(rows.measured, 8 + 4);
  EXPECT_EQ(list.content_height(), 100 * 28);
  rows.measured = 0;
  looks[5].tick = TickState::Unticked;
  looks[6].in_run = true;
  update_rows(list, rows, looks);
  list.viewport()->repaint();
  EXPECT_EQ(list.content_height(), 100 * 28);
  EXPECT_EQ(rows.measured, 0);
  looks[90].refs = {"main"};
  looks[3].refs = {"main"};
  update_rows(list, rows, looks);
  EXPECT_GT(list.content_height(), 100 * 28 + 20);
  list.viewport()->repaint();
  EXPECT_LE(rows.measured, 8 + 4) << "row 90 waits until it is in view";
  const double with_chips = list.content_height();
  rows.measured = 0;
  list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
  list.viewport()->repaint();
  EXPECT_GT(rows.measured, 0);
  EXPECT_LE(rows.measured, 8 + 4);
  EXPECT_EQ(list.content_height(), with_chips) << "the estimate of a row with a chip holds";
  // A change of the look measures again only what is shown.
  rows.measured = 0;
  look_.set(palette::dark_palette(), 1.0);
  list.viewport()->repaint();
  EXPECT_LE(rows.measured, 8 + 4);
  looks[3].refs.clear();
  looks.resize(40);
  update_rows(list, rows, looks);
  EXPECT_EQ(list.content_height(), 40 * 28);
}

TEST_F(Panels, RowsMeasuredAsTheyComeIntoViewKeepTheRowsInViewInPlace) {
  // Subjects whose wrapped height the estimate gets wrong: words too long to break.
  CountedCommits rows(look_);
  kit::PaintedList list(look_, rows);
  show_at(list, 260, 300);
  std::vector<CommitRowLook> looks;
  for (int i = 0; i < 400; ++i) {
    looks.push_back(commit(i % 3 == 0
                               ? QStringLiteral("a b c d e f g h i j k l m n o p q r s t")
                               : QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii")));
  }
  update_rows(list, rows, looks);
  list.viewport()->repaint();
  EXPECT_LT(rows.measured, 40) << "only the rows in view and beside them are laid out";
  auto* bar = list.verticalScrollBar();
  for (const int at : {bar->maximum() / 2, bar->maximum() / 4, 200}) {
    bar->setValue(at);
    const auto top = list.row_at(QPoint(5, 0));
    ASSERT_TRUE(top.has_value());
    ASSERT_GT(*top, 0u);
    const QRect before = list.row_rect(*top);
    const QRect above = list.row_rect(*top - 1);
    list.viewport()->repaint();
    // Measuring the rows in view and the few beside them moved neither the top row nor what
    // lies above it.
    EXPECT_EQ(list.row_rect(*top).top(), before.top()) << at;
    EXPECT_EQ(list.row_rect(*top - 1).bottom(), above.bottom()) << at;
  }
  // The scroll range follows the measured heights.
  const int max_before = bar->maximum();
  bar->setValue(bar->maximum());
  list.viewport()->repaint();
  list.viewport()->repaint();
  EXPECT_EQ(bar->maximum(),
            static_cast<int>(std::ceil(list.content_height())) - list.viewport()->height())
      << max_before;
  // Every row painted at the height its layout gives.
  for (std::size_t i = 0; i < looks.size(); ++i) {
    if (list.row_rect(i).intersects(list.viewport()->rect())) {
      EXPECT_NEAR(list.row_rect(i).height(),
                  rows.CommitRows::row_height(i, list.viewport()->width()), 1.0)
          << i;
    }
  }
}

TEST_F(Panels, SheetOverTheViewClosesOnTheBackdropOnly) {
  MainView view(look_);
  view.resize(1000, 700);
  view.show();
  int backdrops = 0;
  std::vector<std::size_t> copies;
  view.on_backdrop = [&backdrops] { ++backdrops; };
  auto* sheet = new VcsSheet(look_);
  sheet->on_copy = [&copies](std::size_t i) { copies.push_back(i); };
  RunLook run{QStringLiteral("log"),
              QStringLiteral("jj log -r '@'"),
              QStringLiteral("exit 0, 10 bytes in 3ms, 1 records, 0 unrecognised"),
              {},
              QStringLiteral("out"),
              {QStringLiteral("id=1")},
              {},
              {}};
  sheet->set({QStringLiteral("drevik 0.2.9"),
              {QStringLiteral("built-in")},
              {},
              QStringLiteral("git"),
              {run, run}});
  view.open_sheet(sheet);
  QCoreApplication::processEvents();
  ASSERT_NE(view.sheet(), nullptr);
  const QImage image = view.grab().toImage();
  // The view is still drawn under black at α 0.7: 0.3 of the white behind the header.
  const QColor behind = image.pixelColor(20, 20);
  EXPECT_NEAR(behind.red(), 77, 2);
  EXPECT_NEAR(behind.green(), 77, 2);

  const auto buttons = children_of<kit::Button>(sheet->widget());
  ASSERT_EQ(buttons.size(), 2);
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  EXPECT_EQ(copies, std::vector<std::size_t>{1});
  EXPECT_EQ(backdrops, 0);
  const auto texts = children_of<kit::Text>(sheet->widget());
  ASSERT_FALSE(texts.empty());
  QTest::mouseClick(texts[0], Qt::LeftButton);  // text takes no press: the sheet closes
  EXPECT_EQ(backdrops, 1);
  QTest::mouseClick(view.sheet(), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(backdrops, 2);
  // The same look again builds nothing new.
  QWidget* built = sheet->widget();
  sheet->set(sheet->shown());
  EXPECT_EQ(sheet->widget(), built);
  view.close_sheet();
  EXPECT_EQ(view.sheet(), nullptr);
}

// A command line longer than the sheet is wrapped onto further lines within it, whole.
TEST_F(Panels, TheVcsSheetWrapsACommandLineWhole) {
  MainView view(look_);
  view.resize(700, 700);
  view.show();
  auto* sheet = new VcsSheet(look_);
  QString command = QStringLiteral("git --no-pager");
  for (int i = 0; i < 40; ++i) {
    command += QStringLiteral(" -c option%1=value").arg(i);
  }
  RunLook run{QStringLiteral("log"), command, QStringLiteral("exit 0"), {}, {}, {}, {}, {}};
  sheet->set({QStringLiteral("drevik 0.2.9"), {}, {}, QStringLiteral("git"), {run}});
  view.open_sheet(sheet);
  QCoreApplication::processEvents();
  const auto texts = children_of<kit::Text>(sheet->widget());
  const auto shown = std::ranges::find_if(
      texts, [&](const kit::Text* text) { return text->wording().text == command; });
  ASSERT_NE(shown, texts.end());
  EXPECT_GT((*shown)->height(), 4 * (*shown)->wording().size) << "several lines";
  EXPECT_LE((*shown)->geometry().right(), sheet->viewport()->width());
}

// The decision block scrolled to its end shows the whole summary box, its bottom edge included,
// wherever the decision buttons wrap onto further lines: a narrow column, a short block, scale 2.
TEST_F(Panels, TheDecisionBlockScrollsToTheSummaryBoxsBottomEdge) {
  struct Case {
    double scale;
    int width, height;
    double block;
  };
  const Case cases[] = {{1, 360, 950, 190}, {1, 280, 950, 190}, {1, 200, 700, 120},
                        {2, 453, 680, 190}, {2, 385, 515, 190}, {2, 300, 515, 300}};
  for (const Case& c : cases) {
    kit::Look look(palette::dark_palette(), c.scale);
    ReviewColumn column(look);
    ReviewColumnLook shown;
    shown.decisions = {
        ButtonLook{QStringLiteral("Approve  (D a)"), palette::ButtonKind::Secondary},
        ButtonLook{QStringLiteral("Request changes  (D r)"), palette::ButtonKind::Secondary},
        ButtonLook{QStringLiteral("Comment  (D c)"), palette::ButtonKind::Primary}};
    column.set(shown);
    column.set_block_height(c.block);
    auto* box = new SpelledBox(look, TextBoxName::SummaryBox, summary_heights);
    box->editor()->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid red; }"));
    column.set_summary_box(box);
    column.resize(c.width, c.height);
    column.show();
    // The block's scroll area takes the content's height for its width a few turns later.
    for (int turn = 0; turn < 4; ++turn) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
    QScrollArea* block = nullptr;
    for (QWidget* up = box->parentWidget(); up != nullptr && block == nullptr;
         up = up->parentWidget()) {
      block = qobject_cast<QScrollArea*>(up);
    }
    ASSERT_NE(block, nullptr);
    const std::string what = std::to_string(c.scale) + " " + std::to_string(c.width);
    ASSERT_GT(column.decisions[2]->y(), column.decisions[0]->y()) << what << ": the buttons wrap";
    block->verticalScrollBar()->setValue(block->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect in_view(box->mapTo(block->viewport(), QPoint(0, 0)), box->size());
    EXPECT_GE(in_view.top(), 0) << what;
    EXPECT_LE(in_view.bottom(), block->viewport()->height() - 1) << what;
    // The edge's ink, where the block shows it.
    const QImage image = block->viewport()->grab().toImage();
    EXPECT_EQ(image.pixelColor(in_view.center().x(), in_view.bottom()), QColor(Qt::red)) << what;
  }
}

// A long subject in the commits column takes a few lines at every scale: in a column too narrow
// to hold it beside the id (ui_scale 2 on a small screen) it goes below the id, never a word a
// line.
TEST_F(Panels, ALongSubjectTakesAFewLinesInANarrowColumn) {
  const QString subject =
      QStringLiteral("The debug log says how long the window took to answer a key");
  for (const auto& [scale, width] : {std::pair(1.0, 340), std::pair(2.0, 320)}) {
    kit::Look look(palette::dark_palette(), scale);
    CommitRows rows(look);
    rows.rows = {commit(QStringLiteral("x")), commit(subject)};
    const double line = kit::line_height(kit::sizes::body, look);
    EXPECT_LE(rows.row_height(1, width), rows.row_height(0, width) + 3 * line)
        << "at scale " << scale << ", " << width;
  }
}

// A side panel's title keeps its whole text, a four-digit count and the focus dot included, in the
// narrowest left column of each scale: the meter beside it gives way first.
TEST_F(Panels, APanelTitleKeepsItsWholeTextBesideItsMeter) {
  for (const auto& [scale, width] : {std::pair(1.0, 160), std::pair(2.0, 320)}) {
    const std::string at = "at scale " + std::to_string(scale) + ", " + std::to_string(width);
    kit::Look look(palette::light_palette(), scale);
    PanelTitle title(look);
    title.set(
        {QStringLiteral("commits · 0/3425 •"), true, std::pair<std::size_t, std::size_t>(0, 3425)});
    title.setFixedWidth(width);
    title.resize(width, title.sizeHint().height());
    title.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const kit::Text& text = *title.text;
    EXPECT_GE(text.width(), text.sizeHint().width()) << at;
    EXPECT_TRUE(title.rect().contains(QRect(text.mapTo(&title, QPoint(0, 0)), text.size()))) << at;
    const QRect meter(title.meter->mapTo(&title, QPoint(0, 0)), title.meter->size());
    EXPECT_TRUE(meter.isEmpty() ||
                (title.rect().contains(meter) &&
                 !meter.intersects(QRect(text.mapTo(&title, QPoint(0, 0)), text.size()))))
        << at;
  }
}

// A card's label is whole in a review panel as narrow as it gets at ui_scale 2: on one line when
// there is room, else wrapped onto further lines with the height for them.
TEST_F(Panels, ACardsLabelIsWholeInANarrowPanel) {
  for (const auto& [scale, width] : {std::pair(1.0, 360), std::pair(2.0, 385)}) {
    const std::string at = "at scale " + std::to_string(scale) + ", " + std::to_string(width);
    kit::Look look(palette::dark_palette(), scale);
    Card card(look);
    card.set({QStringLiteral("7b80bf3  (the commit itself)"),
              QStringLiteral("A remark long enough to wrap onto a further line of the card"),
              false});
    card.setFixedWidth(width);
    card.resize(width, card.heightForWidth(width));
    card.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const kit::Text& label = *card.label;
    const QRect place(label.mapTo(&card, QPoint(0, 0)), label.size());
    EXPECT_TRUE(card.rect().contains(place)) << at;
    const bool one_line = label.width() >= label.sizeHint().width();
    const bool wrapped =
        label.hasHeightForWidth() && label.height() >= label.heightForWidth(label.width());
    EXPECT_TRUE(one_line || wrapped)
        << at << ": " << label.width() << " of " << label.sizeHint().width();
    EXPECT_FALSE(place.intersects(QRect(card.edit->mapTo(&card, QPoint(0, 0)), card.edit->size())))
        << at;
  }
}

// The "sent" chip of a remark sent before keeps its words on one line in the review column at
// every scale, its date never broken; the edit and remove buttons beside the label leave it room.
TEST_F(Panels, ASentChipKeepsItsDateOnOneLine) {
  for (const auto& [scale, width] :
       {std::pair(1.0, 180), std::pair(1.0, 344), std::pair(2.0, 290), std::pair(2.0, 700)}) {
    const std::string at = "at scale " + std::to_string(scale) + ", " + std::to_string(width);
    kit::Look look(palette::light_palette(), scale);
    Card card(look);
    card.set({QStringLiteral("c1 · new line 17"), QStringLiteral("a remark"), false,
              QStringLiteral("sent 2026-12-17")});
    card.setFixedWidth(width);
    card.resize(width, card.heightForWidth(width));
    card.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const kit::Text& date = *card.sent->text;
    EXPECT_GE(date.width(), date.sizeHint().width()) << at;
    EXPECT_LT(date.height(), 2 * kit::line_height(11, look)) << at;
    const QRect chip(card.sent->mapTo(&card, QPoint(0, 0)), card.sent->size());
    EXPECT_TRUE(card.rect().contains(chip)) << at;
    for (const kit::Button* button : {card.edit, card.remove}) {
      EXPECT_FALSE(chip.intersects(QRect(button->mapTo(&card, QPoint(0, 0)), button->size())))
          << at;
    }
  }
}

TEST_F(Panels, CardsAndHintsAreKeptByIndex) {
  ReviewColumn column(look_);
  column.resize(360, 600);
  column.show();
  ReviewColumnLook look;
  look.cards = {{QStringLiteral("a1  (the commit itself)"), QStringLiteral("one"), false},
                {QStringLiteral("a1  f.c:1–2"), QStringLiteral("two"), true}};
  column.set(look);
  Card* first = column.cards[0];
  EXPECT_EQ(column.shown_cards(), 2u);
  EXPECT_EQ(column.cards[1]->objectName(), QStringLiteral("remark here"));
  look.cards.pop_back();
  column.set(look);
  EXPECT_EQ(column.shown_cards(), 1u);
  EXPECT_EQ(column.cards.size(), 2u);
  EXPECT_TRUE(column.cards[1]->objectName().isEmpty());
  look.cards.push_back({QStringLiteral("x"), QStringLiteral("three"), false});
  column.set(look);
  EXPECT_EQ(column.cards[0], first);
  EXPECT_EQ(column.shown_cards(), 2u);
  std::vector<std::pair<std::size_t, int>> presses;
  column.on_card = [&presses](std::size_t card, int part) { presses.emplace_back(card, part); };
  QTest::mouseClick(column.cards[1]->remove, Qt::LeftButton);
  QTest::mouseClick(column.cards[1]->press_area, Qt::LeftButton);
  const std::vector<std::pair<std::size_t, int>> want = {{1, 2}, {1, 0}};
  EXPECT_EQ(presses, want);

  QWidget holder;
  KeyBar& bar = *new KeyBar(look_, &holder);
  bar.set({QStringLiteral("base ·"), {{"j/k", "move"}, {"g", "go"}, {"q", "quit"}}});
  bar.set({QStringLiteral("go ·"), {{"c", "commits"}}});
  EXPECT_EQ(bar.shown_hints(), 1u);
  EXPECT_EQ(bar.layer->wording().text, QStringLiteral("go ·"));
  // One line high whatever the width and the number of hints: the hints that do not fit give way
  // to "…" after the last one shown, which ends inside the bar.
  const QWidgetItem item(&bar);
  bar.set({QStringLiteral("base ·"), {{"j/k", "move"}}});
  const int one_line = item.heightForWidth(1500);
  EXPECT_EQ(one_line, static_cast<int>(kit::line_height(13, look_)) + 2 * 5);
  bar.set(
      {QStringLiteral("base ·"), std::vector<HintLook>(12, {"Ctrl+Enter", "submit the review"})});
  for (const int width : {4000, 1500, 300}) {
    EXPECT_EQ(item.heightForWidth(width), one_line) << width;
    bar.setGeometry(0, 0, width, one_line);
    bar.layout()->setGeometry(bar.rect());
    std::size_t shown = 0;
    int end = 0;
    for (QWidget* hint : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (hint != bar.layer && hint != bar.more && !hint->isHidden() &&
          !hint->geometry().isEmpty()) {
        ++shown;
        end = std::max(end, hint->geometry().right());
      }
    }
    const bool cut = shown < 12;
    EXPECT_EQ(!bar.more->geometry().isEmpty(), cut) << width;
    if (cut) {
      EXPECT_GT(bar.more->geometry().left(), end) << width;
      EXPECT_LE(bar.more->geometry().right(), width - 12) << width;
    }
    EXPECT_EQ(cut, width < 4000) << width;
  }
}

}  // namespace
}  // namespace drevik::window::panels
