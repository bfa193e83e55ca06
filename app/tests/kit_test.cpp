// The view kit offscreen: sizes, painted pixels, presses and plain texts.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include <string>
#include <vector>

#include "offscreen_app.hpp"
#include "window/kit/painted_list.hpp"
#include "window/kit/sheet.hpp"
#include "window/kit/strip.hpp"
#include "window/kit/widgets.hpp"

namespace drevik::window::kit {
namespace {

using palette::ButtonKind;

// Checks the kit's layouts, widgets and text cutting by building them offscreen at set sizes and
// comparing geometry, painted pixels, press counts and strings with worked numbers. The fixture
// gives the tests one application object and one look, which most pass to the widgets they build.
// Layout tests add the children first, then size and show the holder, then activate the layout,
// because positions and visibility can only be read once all of that is done. Paint tests grab a
// widget into an image, and press tests count calls through the widgets' callbacks. Each test runs
// on a fresh fixture, so a look changed in one test does not reach the next.
class Kit : public ::testing::Test {
 protected:
  // Qt needs the application object before the first widget is made, so every test gets it from
  // here. Members are initialised before this body runs, so look_ is built before this call.
  Kit() { test::offscreen_app(); }

  static QColor pixel(QWidget& widget, int x, int y) {
    return widget.grab().toImage().pixelColor(x, y);
  }

  // At scale 1.0 a logical length is the same number of pixels, which lets the tests write
  // expected sizes directly.
  Look look_{palette::light_palette(), 1.0};
};

// Makes a plain widget that fills itself with one colour. Without autoFillBackground a child
// widget would let its parent show through and the palette colour would not be painted. It is
// returned without a parent, so the caller has to give it an owner.
QWidget* solid(const QColor& color) {
  auto* w = new QWidget;
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
  return w;
}

// Each case fixes the two side widths and which columns are shown, then reads where the visible
// children landed. The fill takes what is left: 1500 - 340 - 5 - 5 - 360 = 790, so the second
// divider starts at 345 + 790 = 1135. When the fixed lengths add up to more than the row, 760 + 5
// + 5 + 760 = 1530 against 1500, the fill stops at 0 and the last column runs 30 past the edge
// instead of shrinking.
TEST_F(Kit, MainRowHandsOutFixedWidthsAndTheRestDownToZero) {
  struct Case {
    double left, right;
    bool nav, review;
    int width;
    std::vector<int> lefts;  // x of each shown child in order
    int diff_width;
  };
  const Case cases[] = {
      {340, 360, true, true, 1500, {0, 340, 345, 1135, 1140}, 790},
      {500, 360, true, true, 1500, {0, 500, 505, 1135, 1140}, 630},
      {760, 760, true, true, 1500, {0, 760, 765, 765, 770}, 0},  // the review column is cut at the
                                                                 // edge
      {340, 360, false, true, 1500, {0, 1135, 1140}, 1135},
      {340, 360, true, false, 1500, {0, 340, 345}, 1155},
      {340, 360, false, false, 800, {0}, 800},
  };
  for (const auto& c : cases) {
    QWidget row;
    auto* strip = new Strip(look_, Qt::Horizontal, &row);
    auto* left = solid(Qt::red);
    auto* d0 = new Divider(look_, Qt::Vertical);
    auto* diff = solid(Qt::white);
    auto* d1 = new Divider(look_, Qt::Vertical);
    auto* right = solid(Qt::blue);
    // Content that would ask for far more than the window has.
    auto* wide = new Text(look_, {QString(400, QLatin1Char('x')), 13, false}, std::nullopt, right);
    wide->setMinimumWidth(3000);
    strip->add(left, {Extent::Fixed, c.left});
    strip->add(d0, {Extent::Fixed, 5});
    strip->add(diff, {Extent::Fill});
    strip->add(d1, {Extent::Fixed, 5});
    strip->add(right, {Extent::Fixed, c.right});
    // A divider is hidden together with its column; a hidden child takes no length, so both its
    // width and the divider's 5 go to the fill.
    left->setVisible(c.nav);
    d0->setVisible(c.nav);
    d1->setVisible(c.review);
    right->setVisible(c.review);
    row.resize(c.width, 300);
    row.show();
    // Lays the children out at once instead of waiting for a posted layout event, so the positions
    // read below are final. The row is shown first because isVisible is false for a child whose
    // window is not shown.
    strip->activate();
    std::vector<int> lefts;
    for (QWidget* w : std::initializer_list<QWidget*>{left, d0, diff, d1, right}) {
      if (w->isVisible()) {
        lefts.push_back(w->x());
        EXPECT_EQ(w->height(), 300);
      }
    }
    EXPECT_EQ(lefts, c.lefts) << c.left << " " << c.right << " " << c.width;
    EXPECT_EQ(diff->width(), c.diff_width) << c.left << " " << c.right;
    // The 3000 wide text in the right column must not raise the row's minimum, or the window could
    // not be made narrower than its content.
    EXPECT_EQ(row.minimumSizeHint(), QSize(0, 0));
    EXPECT_EQ(row.minimumSize(), QSize(0, 0));
  }
}

// A strip whose fill keeps a least length: the children that give way are shortened, all by one
// factor, only when the room is short of the lengths asked for; the others keep their lengths, the
// hidden take none, and the lengths always add up to the room while any child gives way.
TEST_F(Kit, ChildrenThatGiveWayLeaveTheFillItsLeastOnlyWhenTheRoomIsShort) {
  const Extent fill{Extent::Fill};
  // The third member marks a length that gives way when the room is short. Some cases below add a
  // fourth, the least length such a child may be shortened to.
  const auto side = [](double length) { return Extent{Extent::Fixed, length, true}; };
  const auto rule = [](double length) { return Extent{Extent::Fixed, length}; };
  // Room and the resulting lengths are in pixels, while the extents and both kinds of least length
  // are logical and are multiplied by the scale first.
  struct Case {
    const char* name;
    double scale;
    int room;
    double least;  // logical, of the fill
    std::vector<Extent> extents;
    std::vector<bool> hidden;
    std::vector<int> lengths;  // of each child, 0 for the hidden
  };
  const std::vector<Extent> row{side(340), rule(5), fill, rule(5), side(360)};
  const std::vector<bool> all(5, false);
  // Take scale 2 in 1280: the sides ask for 680 and 720, the dividers take 20 and the fill keeps
  // 360, which leaves 900 for 1400. The factor 900 / 1400 gives 437 and 463. Where a child has its
  // own least, only the part above it is scaled: 500 with least 300 beside 500 with none, in 600,
  // share 300 over 200 + 500, giving 386 and 214. A child's least wins over the fill's: in the 515
  // case the side stays at 200 and the fill gets 177 instead of 200.
  const Case cases[] = {
      {"wide enough", 1, 1500, 360, row, all, {340, 5, 790, 5, 360}},
      {"a small screen with room still", 1, 1280, 360, row, all, {340, 5, 570, 5, 360}},
      {"a side column at the end of its range still fits",
       1,
       1500,
       360,
       {side(760), rule(5), fill, rule(5), side(360)},
       all,
       {760, 5, 370, 5, 360}},
      {"scaled up on a small screen", 2, 1280, 180, row, all, {437, 10, 360, 10, 463}},
      {"scaled up on a wide window", 2, 1500, 180, row, all, {544, 10, 360, 10, 576}},
      {"the left column hidden leaves room",
       2,
       1280,
       180,
       row,
       {true, true, false, false, false},
       {0, 0, 550, 10, 720}},
      {"the review column hidden",
       2,
       700,
       180,
       row,
       {false, false, false, true, true},
       {330, 10, 360, 0, 0}},
      {"very narrow", 1, 100, 360, row, all, {0, 5, 90, 5, 0}},
      {"narrower than what does not give way", 1, 8, 360, row, all, {0, 5, 0, 5, 0}},
      {"a column: the commits list gives way, the titles do not",
       2,
       576,
       90,
       {rule(21), side(260), rule(5), rule(21), fill},
       all,
       {42, 302, 10, 42, 180}},
      {"the block under the remarks fits",
       2,
       576,
       0,
       {rule(21), fill, rule(5), side(190), rule(43)},
       all,
       {42, 58, 10, 380, 86}},
      {"a least length holds",
       2,
       515,
       100,
       {rule(21), fill, rule(5), Extent{Extent::Fixed, 190, true, 100}, rule(43)},
       all,
       {42, 177, 10, 200, 86}},
      {"the least above the length is the length",
       1,
       300,
       100,
       {rule(21), fill, rule(5), Extent{Extent::Fixed, 60, true, 100}, rule(43)},
       all,
       {21, 171, 5, 60, 43}},
      {"above the least in proportion",
       1,
       1000,
       400,
       {Extent{Extent::Fixed, 500, true, 300}, fill, Extent{Extent::Fixed, 500, true}},
       all,
       {386, 400, 214}},
  };
  for (const Case& c : cases) {
    Look look(palette::light_palette(), c.scale);
    QWidget holder;
    auto* strip = new Strip(look, Qt::Horizontal, &holder);
    strip->set_fill_least(c.least);
    std::vector<QWidget*> children;
    for (std::size_t i = 0; i < c.extents.size(); ++i) {
      children.push_back(solid(Qt::white));
      strip->add(children.back(), c.extents[i]);
      children.back()->setVisible(!c.hidden[i]);
    }
    holder.resize(c.room, 50);
    holder.show();
    strip->activate();
    std::vector<int> lengths;
    for (QWidget* w : children) {
      // Hidden children are recorded as 0 rather than skipped, so each index still matches its
      // extent in the case.
      lengths.push_back(w->isVisible() ? w->width() : 0);
    }
    EXPECT_EQ(lengths, c.lengths) << c.name;
    // Given room again, every child has its own length back.
    holder.resize(10000, 50);
    strip->activate();
    for (std::size_t i = 0; i < children.size(); ++i) {
      // 10000 is more than the lengths of any case add up to, so nothing gives way here. This
      // shows that shortening works from the stored extents and does not overwrite them.
      if (c.extents[i].kind == Extent::Fixed && !c.hidden[i]) {
        EXPECT_EQ(children[i]->width(), look.ipx(c.extents[i].length)) << c.name << " " << i;
      }
    }
  }
}

// Dragging the left column's divider while the row is short: the drawn column follows the
// length in the same direction, the review column yields to it and the fill keeps its least.
TEST_F(Kit, ALengthDraggedWhileTheRoomIsShortMovesItsChildTheSameWay) {
  Look look(palette::light_palette(), 2);
  QWidget row;
  auto* strip = new Strip(look, Qt::Horizontal, &row);
  strip->set_fill_least(180);
  auto* left = solid(Qt::red);
  auto* diff = solid(Qt::white);
  auto* right = solid(Qt::blue);
  strip->add(left, {Extent::Fixed, 340, true});
  strip->add(diff, {Extent::Fill});
  strip->add(right, {Extent::Fixed, 360, true});
  row.resize(1280, 50);
  row.show();
  // These start at the outer bounds of the row, so the first step passes the strict comparisons
  // for any sensible layout.
  int last_left = 0;
  int last_right = 1280;
  // The row is short over the whole range: at 180 the sides ask for 360 + 720 = 1080 with only
  // 1280 - 360 = 920 to share. At the far end a step still moves the left column by more than two
  // pixels, from about 621.6 to 624.3, so rounding cannot hide the growth that the strict
  // comparisons look for.
  for (double length = 180; length <= 760; length += 10) {
    // set_extent replaces the whole extent of child 0, so the flag that lets it give way has to be
    // passed again each time.
    strip->set_extent(0, {Extent::Fixed, length, true});
    strip->activate();
    EXPECT_GT(left->width(), last_left) << length;
    EXPECT_LT(right->width(), last_right) << length;
    EXPECT_EQ(diff->width(), 360) << length;
    // The right column must end exactly at the row's edge, so rounding the shared lengths may
    // neither leave a gap nor overflow.
    EXPECT_EQ(right->x() + right->width(), 1280) << length;
    last_left = left->width();
    last_right = right->width();
  }
}

// Paints a whole row and looks at single pixels around each divider. A divider is 5 wide but only
// its first pixel column carries the rule colour at scale 1.
TEST_F(Kit, RulesOfTheDividersArePaintedAtTheirStartEdge) {
  QWidget row;
  auto* strip = new Strip(look_, Qt::Horizontal, &row);
  strip->add(solid(Qt::white), {Extent::Fixed, 340});
  strip->add(new Divider(look_, Qt::Vertical), {Extent::Fixed, 5});
  strip->add(solid(Qt::white), {Extent::Fill});
  strip->add(new Divider(look_, Qt::Vertical), {Extent::Fixed, 5});
  strip->add(solid(Qt::white), {Extent::Fixed, 360});
  row.resize(1500, 200);
  row.show();
  strip->activate();
  const QImage image = row.grab().toImage();
  const QColor rule = look_.palette().background.strong.color;
  // The first divider starts after the left column at 340, the second at 1500 - 360 - 5 = 1135.
  // The pixel before each belongs to the neighbouring child and the pixel after is still inside
  // the divider.
  for (int x : {340, 1135}) {
    EXPECT_EQ(image.pixelColor(x, 100), rule) << x;
    EXPECT_NE(image.pixelColor(x + 1, 100), rule) << x;
    EXPECT_NE(image.pixelColor(x - 1, 100), rule) << x;
  }
}

// The same strip used downwards: the title takes the height its text asks for, 17 at size 13, the
// list and divider take theirs, and the fill gets the rest. With a list of 260 that is 800 - 17 -
// 260 - 5 = 518.
TEST_F(Kit, ColumnsTakeFixedHeightsAndTheFilesListTheRest) {
  for (const double commits : {260.0, 60.0}) {
    QWidget column;
    auto* strip = new Strip(look_, Qt::Vertical, &column);
    auto* title = new Text(look_, {QStringLiteral("commits"), 13, false});
    auto* list = solid(Qt::white);
    auto* divider = new Divider(look_, Qt::Horizontal);
    auto* files = solid(Qt::white);
    strip->add(title, {Extent::Content});
    strip->add(list, {Extent::Fixed, commits});
    strip->add(divider, {Extent::Fixed, 5});
    strip->add(files, {Extent::Fill});
    column.resize(340, 800);
    column.show();
    strip->activate();
    EXPECT_EQ(title->height(), 17);
    EXPECT_EQ(list->height(), static_cast<int>(commits));
    EXPECT_EQ(divider->y(), 17 + static_cast<int>(commits));
    EXPECT_EQ(files->height(), 800 - 17 - static_cast<int>(commits) - 5);
    // Across its direction the strip gives a child the full width of the column.
    EXPECT_EQ(files->width(), 340);
  }
}

TEST_F(Kit, OutsideTextIsShownLiterallyAndButtonsHaveNoMnemonic) {
  const QString hostile = QStringLiteral("<b>x</b> & <img src=/dev/zero>");
  Text text(look_, {hostile, 13, false});
  const QFontMetricsF metrics(look_.font(13));
  // The hint must match the width of the raw characters. If the string were read as rich text, the
  // tags would vanish from the measured width and the sizes would differ by far more than the 1.5
  // allowed for rounding.
  EXPECT_NEAR(text.sizeHint().width(), metrics.horizontalAdvance(hostile), 1.5);
  EXPECT_EQ(text.sizeHint().height(), 17);

  QWidget window;
  int clicks = 0;
  auto* button =
      new Button(look_, ButtonKind::Secondary, {2, 8}, {QStringLiteral("a&b"), 12, false}, &window);
  button->on_click = [&clicks] { ++clicks; };
  window.resize(200, 100);
  window.show();
  // The label must be as wide as all three characters. Read as a mnemonic, the ampersand would be
  // dropped from the drawn text and the label would be narrower.
  EXPECT_NEAR(button->label()->sizeHint().width(),
              QFontMetricsF(look_.font(12)).horizontalAdvance("a&b"), 1.5);
  EXPECT_TRUE(window.findChildren<QShortcut*>().empty());
  EXPECT_TRUE(window.findChildren<QAction*>().empty());
  // Alt+B is the key that "a&b" would answer to if the ampersand made a mnemonic, so the count
  // must stay at 0.
  QTest::keyClick(&window, Qt::Key_B, Qt::AltModifier);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(button, Qt::RightButton);
  EXPECT_EQ(clicks, 0);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

// Asks for the height at two widths: one so large that nothing wraps, and 60, where the seven
// words need at least three lines. The height is a whole number of 17 pixel lines.
TEST_F(Kit, WrappedTextGrowsDownAndPassesPressesOn) {
  Text text(look_, {QStringLiteral("one two three four five six seven"), 13, false});
  text.set_wrap(true);
  const int one_line = text.heightForWidth(10000);
  EXPECT_EQ(one_line, 17);
  EXPECT_GE(text.heightForWidth(60), 3 * 17);
  EXPECT_EQ(text.heightForWidth(60) % 17, 0);
  // Presses fall through a text to the widget beneath it, so a text placed on a control does not
  // swallow the control's clicks.
  EXPECT_TRUE(text.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(Kit, EmptyMeterAndHiddenBadgeTakeNoRoom) {
  QWidget row;
  auto* line = new Line(look_, QBoxLayout::LeftToRight, 8);
  row.setLayout(line);
  line->addWidget(new Text(look_, {QStringLiteral("files · 0/0"), 13, false}));
  // Measured before the meter joins the row, this is the width that must come back whenever the
  // meter is empty.
  const int alone = row.sizeHint().width();
  auto* meter = new Meter(look_);
  line->addWidget(meter);
  meter->set(0, 0);
  row.show();
  EXPECT_EQ(row.sizeHint().width(), alone);
  // Three out of two would be 1.5, and the fraction is held at 1.0. The meter now counts in the
  // row's width with its own 44 and the line's spacing of 8; an empty one must give up the spacing
  // as well as its own width.
  meter->set(3, 2);
  EXPECT_EQ(meter->fraction(), 1.0);
  EXPECT_EQ(row.sizeHint().width(), alone + 8 + 44);
  meter->set(0, 0);
  EXPECT_EQ(row.sizeHint().width(), alone);
}

TEST_F(Kit, TicksPaintTheirStateAndUnknownTakesNoPress) {
  struct Case {
    TickState state;
    bool toggles;
    QColor centre;
  };
  const auto& p = look_.palette();
  // Unticked and Unknown have the same colours at both sampled points, so it is the press below
  // that tells them apart: only the unknown state ignores it.
  const Case cases[] = {{TickState::Ticked, true, p.primary.base.color},
                        {TickState::Unticked, true, p.background.base.color},
                        {TickState::Unknown, false, p.background.base.color}};
  for (const auto& c : cases) {
    QWidget window;
    window.resize(100, 40);
    auto* tick = new Tick(look_, c.state, &window);
    // No layout holds the tick, so its size is set by hand. The sampled points and the press at
    // (11, 6), its middle, are measured within this 23 by 13 box.
    tick->setGeometry(0, 0, 23, 13);
    int toggles = 0;
    tick->on_toggle = [&toggles] { ++toggles; };
    window.show();
    const QImage image = tick->grab().toImage();
    EXPECT_EQ(image.pixelColor(7, 3), c.centre) << static_cast<int>(c.state);
    EXPECT_EQ(image.pixelColor(5, 6), p.background.strong.color) << static_cast<int>(c.state);
    QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(11, 6));
    EXPECT_EQ(toggles, c.toggles ? 1 : 0) << static_cast<int>(c.state);
  }
}

TEST_F(Kit, FlowRowWrapsOntoLinesApart) {
  QWidget row;
  // Items on a line stand 10 apart and lines stand 5 apart. In 330 three items fit, 3 * 100 + 2 *
  // 10 = 320, and a fourth would need 430.
  auto* flow = new FlowRow(look_, 10, 5, {0, 0}, &row);
  for (int i = 0; i < 5; ++i) {
    auto* w = new QWidget;
    w->setFixedSize(100, 20);
    flow->addWidget(w);
  }
  EXPECT_EQ(flow->heightForWidth(1000), 20);
  EXPECT_EQ(flow->heightForWidth(330), 20 + 5 + 20);    // three, then two
  EXPECT_EQ(flow->heightForWidth(50), 5 * 20 + 4 * 5);  // one a line, never none
  row.resize(330, 45);
  row.show();
  flow->activate();
  // The fourth item opens the second line, below one line of 20 and a gap of 5. The third sits at
  // 2 * (100 + 10) = 220 on the first line.
  EXPECT_EQ(flow->itemAt(3)->geometry().topLeft(), QPoint(0, 25));
  EXPECT_EQ(flow->itemAt(2)->geometry().topLeft(), QPoint(220, 0));
}

TEST_F(Kit, ALongPathIsCutInItsMiddleAndKeepsBothEnds) {
  const QString path = QStringLiteral("src/deeply/nested/folder/of/the/project/main_window.cpp");
  const double whole = text_size({path, 13, false}, look_).width();
  // The widths step from just enough for the whole path, through just too little, down to 5, where
  // hardly anything can be shown.
  for (const double width : {whole + 1, whole - 1, whole / 2, 60.0, 5.0}) {
    const QString shown = cut_in_middle({path, 13, false}, width, look_);
    const std::string at = "at " + std::to_string(width) + ": " + shown.toStdString();
    if (width >= whole) {
      EXPECT_EQ(shown, path) << at;
      continue;
    }
    const int cut = shown.indexOf(QChar(0x2026));
    // Stops here when there is no ellipsis, since the checks below split the string at this
    // position and mean nothing for -1.
    ASSERT_GE(cut, 0) << at;
    EXPECT_TRUE(path.startsWith(shown.left(cut))) << at;
    EXPECT_TRUE(path.endsWith(shown.mid(cut + 1))) << at;
    // A result of one character is the ellipsis alone, which stays even when it is wider than the
    // room.
    EXPECT_TRUE(text_size({shown, 13, false}, look_).width() <= width || shown.size() == 1) << at;
  }
  EXPECT_TRUE(cut_in_middle({path, 13, false}, whole / 2, look_).endsWith(QStringLiteral(".cpp")));
  // A character outside the basic plane is kept whole or left out, never halved.
  const QString wide = QStringLiteral("a/\U0001F600\U0001F600\U0001F600\U0001F600/b.txt");
  for (double width = 10; width < 120; width += 7) {
    const QString shown = cut_in_middle({wide, 13, false}, width, look_);
    for (int i = 0; i < shown.size(); ++i) {
      // The string is held in UTF-16, where each of these emoji takes two units. The equality
      // works both ways: a high half must be followed by a low half, and any other unit must not
      // be.
      EXPECT_EQ(shown[i].isHighSurrogate(), i + 1 < shown.size() && shown[i + 1].isLowSurrogate())
          << width;
    }
  }
}

// A text's height wrapped within a width, worked out from its extent on one line, is the height
// its layout at that width gives: at every width around where it starts to wrap, at each scale,
// for texts that hold their own paragraphs, blanks, wide letters and marks.
TEST_F(Kit, AHeightFromTheExtentIsTheLaidOutHeight) {
  const std::vector<QString> texts{
      QString(),
      QStringLiteral("Change 12"),
      QStringLiteral("Change 12: make the \"45\" step work on long inputs"),
      QStringLiteral("trailing blanks      "),
      QStringLiteral("two\nparagraphs"),
      QStringLiteral("a\ttab and a \u0007 bell"),
      QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 and words"),
      QStringLiteral("\u05e9\u05dc\u05d5\u05dd right to left first"),
      QStringLiteral("combining e\u0301 and an emoji \U0001F600"),
      QStringLiteral("averyveryverylongwordwithnobreaksinsideitatall"),
  };
  for (const double scale : {1.0, 1.5, 2.0}) {
    look_.set(palette::light_palette(), scale);
    for (const QString& text : texts) {
      for (const double size : {sizes::body, sizes::fine}) {
        const Wording wording{text, size, false};
        // The extent is measured once for each wording and scale and reused for every width, so
        // this checks that text_height needs no new one-line measurement when only the width
        // changes.
        const TextExtent extent = text_extent(wording, look_);
        // Covers 40 on either side of the one-line width in steps of 0.5, which is where the first
        // wrap appears. The lower end is kept at 1 because an empty or short text would otherwise
        // start at a negative width.
        for (double width = std::max(1.0, extent.width - 40); width <= extent.width + 40;
             width += 0.5) {
          ASSERT_EQ(text_height(wording, look_, width, extent),
                    text_size(wording, look_, width).height())
              << text.toStdString() << " at " << width << ", scale " << scale;
        }
      }
    }
  }
}

// Each side of a rename is cut on its own: the arrow stays, each side is its whole path or its
// path's start and end around "…", and a short side stays whole while the long one is cut.
TEST_F(Kit, ARenameIsCutOnEachSideOfItsArrow) {
  struct Case {
    const char* what;
    QString old_path;
    QString path;
  };
  const QString long_old = QStringLiteral("app/src/window/model/start_of_the_window_state.hpp");
  const QString long_new = QStringLiteral("app/src/entry/startup/window_state_at_start_up.hpp");
  const Case cases[] = {
      {"two long paths", long_old, long_new},
      {"a short old path", QStringLiteral("a.c"), long_new},
      {"a short new path", long_old, QStringLiteral("b.c")},
  };
  const QString arrow = QString::fromUtf16(rename_arrow);
  // Measures with the same size and flag that are passed to cut_rename below; a different wording
  // would make the width limits wrong.
  const auto wide = [&](const QString& t) { return text_size({t, 13, true}, look_).width(); };
  for (const Case& c : cases) {
    const double whole = wide(c.old_path + arrow + c.path);
    for (const double width : {whole + 1, whole - 1, whole / 2, 160.0, 40.0}) {
      const QString shown = cut_rename({c.old_path, 13, true}, c.path, width, look_);
      const std::string at =
          std::string(c.what) + " at " + std::to_string(width) + ": " + shown.toStdString();
      // The split into two sides below relies on exactly one arrow, so this stops the test when it
      // is missing or doubled.
      ASSERT_EQ(shown.count(arrow), 1) << at;
      const QString old_side = shown.left(shown.indexOf(arrow));
      const QString new_side = shown.mid(shown.indexOf(arrow) + arrow.size());
      for (const auto& [side, path] :
           {std::pair(old_side, c.old_path), std::pair(new_side, c.path)}) {
        // Pieces of the path in their order, "…" where some was left out: the first piece is its
        // start and the last its end unless the cut is there.
        const QStringList pieces = side.split(QChar(0x2026));
        if (pieces.size() == 1) {
          EXPECT_EQ(side, path) << at;
          continue;
        }
        // An ellipsis at the very start or end of a side leaves an empty piece there. Any string
        // starts and ends with an empty one, so a cut at an edge passes these two checks.
        EXPECT_TRUE(path.startsWith(pieces.front())) << at;
        EXPECT_TRUE(path.endsWith(pieces.back())) << at;
        // Moves past each piece once it is found, so the pieces have to occur in the path's order
        // and cannot overlap.
        int from = 0;
        for (const QString& piece : pieces) {
          const int found = path.indexOf(piece, from);
          ASSERT_GE(found, 0) << at;
          from = found + piece.size();
        }
      }
      if (width >= whole) {
        EXPECT_EQ(shown, c.old_path + arrow + c.path) << at;
      } else if (width >= wide(arrow) + 2 * wide(QStringLiteral("a.c…"))) {
        // The width is only held to where the arrow and a few characters on each side have room.
        // In narrower room the arrow is still kept, so the text may be wider than asked; the 2
        // allows for rounding.
        EXPECT_LE(wide(shown), width + 2) << at;
        // A short side is whole; a long one keeps the end of its file name.
        for (const auto& [side, path] :
             {std::pair(old_side, c.old_path), std::pair(new_side, c.path)}) {
          // The short paths have three characters and must be whole. The long ones both end in
          // ".hpp", so a final "p" shows that the end of the name was kept.
          EXPECT_TRUE(path.size() > 3 ? side.endsWith(QStringLiteral("p")) : side == path) << at;
        }
      }
    }
  }
  // Two paths that differ in the middle keep what differs, cut away what they share.
  const QString important =
      QStringLiteral("src/very/deeply/nested/the_important_configuration_loader.cpp");
  const QString renamed =
      QStringLiteral("src/very/deeply/nested/the_renamed_configuration_loader.cpp");
  // By default up to six shared characters stay on each side of the difference, here "d/the_"
  // before and "_confi" after. A third argument of 0 keeps only the part that differs. For "a.c"
  // and "b.c" the shared ".c" is shorter than six, so nothing is cut.
  EXPECT_EQ(around_difference(important, renamed),
            std::pair(QStringLiteral("…d/the_important_confi…"),
                      QStringLiteral("…d/the_renamed_confi…")));
  EXPECT_EQ(around_difference(important, renamed, 0),
            std::pair(QStringLiteral("…important…"), QStringLiteral("…renamed…")));
  EXPECT_EQ(around_difference(QStringLiteral("a.c"), QStringLiteral("b.c")),
            std::pair(QStringLiteral("a.c"), QStringLiteral("b.c")));
  for (const double width : {wide(important) + wide(arrow), 300.0, 200.0}) {
    const QString shown = cut_rename({important, 13, true}, renamed, width, look_);
    EXPECT_TRUE(shown.contains(QStringLiteral("important")) &&
                shown.contains(QStringLiteral("renamed")))
        << shown.toStdString() << " at " << width;
  }
  // Two sides that fit together keep their widths. Otherwise a side below half the room keeps its
  // own and the other takes the rest, as 30 and 70 of 100, and two sides above half get 50 each.
  EXPECT_EQ(share_room(30, 50, 100), std::pair(30.0, 50.0));
  EXPECT_EQ(share_room(30, 500, 100), std::pair(30.0, 70.0));
  EXPECT_EQ(share_room(500, 20, 100), std::pair(80.0, 20.0));
  EXPECT_EQ(share_room(500, 400, 100), std::pair(50.0, 50.0));
}

TEST_F(Kit, SheetDarkensTheViewAndClosesOnPressesNoControlTakes) {
  QWidget view;
  view.resize(400, 300);
  view.setAutoFillBackground(true);
  QPalette white = view.palette();
  white.setColor(QPalette::Window, Qt::white);
  view.setPalette(white);
  auto* sheet = new Sheet(look_, &view);
  int closes = 0;
  int clicks = 0;
  // The callback only counts and leaves the sheet open, so the same sheet can take all the presses
  // below.
  sheet->on_close = [&closes] { ++closes; };
  auto* content = new QWidget;
  auto* line = new Line(look_, QBoxLayout::TopToBottom, 5);
  content->setLayout(line);
  auto* text = new Text(look_, {QStringLiteral("drevik 0.2.9"), 13, false});
  auto* button =
      new Button(look_, ButtonKind::Secondary, {2, 8}, {QStringLiteral("copy"), 12, false});
  button->on_click = [&clicks] { ++clicks; };
  line->addWidget(text);
  line->addWidget(button);
  sheet->set_content(content);
  view.show();
  EXPECT_EQ(sheet->geometry(), view.rect());
  // The box keeps 40 from the view's edges, so in a view 400 wide it can be at most 400 - 2 * 40 =
  // 320.
  EXPECT_EQ(sheet->box()->pos(), QPoint(40, 40));
  EXPECT_LE(sheet->box()->width(), 320);
  // Black at α 0.7 over white leaves 0.3 of it.
  const QColor shade = view.grab().toImage().pixelColor(10, 10);
  // 0.3 * 255 is 76.5, so 77 with a small tolerance for how the blend rounds. The point (10, 10)
  // lies outside the box, on the darkened part.
  EXPECT_NEAR(shade.red(), 77, 2);
  EXPECT_NEAR(shade.blue(), 77, 2);
  EXPECT_EQ(view.grab().toImage().pixelColor(sheet->box()->x() + 4, sheet->box()->y() + 4),
            look_.palette().background.base.color);

  // A press that the button takes runs its own callback and must not reach the sheet as a closing
  // press.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(closes, 0);
  // Presses inside the box that no control takes (its text, its padding) close it too.
  QTest::mouseClick(sheet->box(), Qt::LeftButton, {}, text->geometry().center() + content->pos());
  EXPECT_EQ(closes, 1);
  QTest::mouseClick(sheet->box(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(closes, 2);
  QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(closes, 3);
  view.resize(600, 500);
  // The sheet covers the whole view, so it has to follow when the view is resized while it is
  // open.
  EXPECT_EQ(sheet->geometry(), view.rect());
}

// Rows of 20 with a part 0 at x < 50 and part 1 at x >= 100; counts what it is asked.
class CountingRows : public RowPainter {
 public:
  std::size_t count = 1000;
  // The overrides are const, so the counters have to be mutable to record the calls made through
  // them.
  mutable int heights = 0;
  mutable std::vector<std::size_t> painted;

  std::size_t row_count() const override { return count; }
  double row_height(std::size_t, double) const override {
    ++heights;
    return 20;
  }
  void paint_row(QPainter& painter, std::size_t row, const QRectF& rect, int hover) const override {
    painted.push_back(row);
    painter.fillRect(rect, hover >= 0 ? Qt::red : Qt::white);
  }
  // Between 50 and 100 there is no part, and -1 tells the list so: a press there is not reported.
  int hit(std::size_t, QPointF at, double) const override {
    return at.x() < 50 ? 0 : at.x() >= 100 ? 1 : -1;
  }
  ItemAccess row_access(std::size_t row) const override {
    return {.name = QStringLiteral("row %1").arg(row)};
  }
};

TEST_F(Kit, PaintedListPaintsVisibleRowsAndKeepsHeights) {
  CountingRows rows;
  PaintedList list(look_, rows);
  std::vector<std::pair<std::size_t, int>> presses;
  list.on_press = [&presses](std::size_t row, int part) { presses.emplace_back(row, part); };
  list.resize(300, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  EXPECT_EQ(list.content_height(), 20000);
  // Showing the list has already measured and painted rows, so the counters are cleared to count
  // only what follows.
  rows.heights = 0;
  rows.painted.clear();
  // repaint paints before it returns, whereas update would only schedule it. At 20 a row, a height
  // of 200 shows exactly ten rows.
  list.viewport()->repaint();
  EXPECT_EQ(rows.painted.size(), 10u);
  EXPECT_LE(list.viewport()->width(), 300 - 10 - 2);  // the scroll bar sits beside the rows

  // 1010 is halfway through row 50, which covers 1000 to 1020. Rows 50 to 60 are then at least
  // partly in view, eleven in all, and row 51 starts at 1020 - 1010 = 10.
  list.verticalScrollBar()->setValue(1010);
  rows.painted.clear();
  list.viewport()->repaint();
  ASSERT_FALSE(rows.painted.empty());
  EXPECT_EQ(rows.painted.front(), 50u);
  EXPECT_EQ(rows.painted.size(), 11u);
  EXPECT_EQ(list.row_rect(51), QRect(0, 10, list.viewport()->width(), 20));
  EXPECT_EQ(rows.heights, 0);  // nothing measured again

  rows.count = 995;
  // Rows before 990 keep their stored heights and only 990 to 994 are measured, hence five calls.
  // The count has to change before this call, because the list asks for it again.
  list.rows_changed(990);
  EXPECT_EQ(list.content_height(), 19900);
  EXPECT_EQ(rows.heights, 5);
  list.resize(280, 200);
  EXPECT_EQ(list.content_height(), 19900);
  EXPECT_EQ(rows.heights, 5 + 995);  // a new width measures every row again

  // The list is still scrolled to 1010, so y = 15 is 1025 in the content and falls in row 51,
  // while y = 35 gives 1045 and row 52.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 15));   // row 51, part 0
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(70, 15));   // no part
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(150, 35));  // row 52, part 1
  const std::vector<std::pair<std::size_t, int>> want = {{51, 0}, {52, 1}};
  EXPECT_EQ(presses, want);
  // Moving without a button pressed is enough to set the hovered row and part: 1010 + 55 = 1065
  // lies in row 53, and x = 150 is part 1.
  QTest::mouseMove(list.viewport(), QPoint(150, 55));
  ASSERT_TRUE(list.hovered().has_value());
  EXPECT_EQ(*list.hovered(), std::pair(std::size_t{53}, 1));
}

}  // namespace
}  // namespace drevik::window::kit
