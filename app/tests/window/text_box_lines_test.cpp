// The boxes' line spacing: the lines of a box stand 1.3 times its font's size apart, in every
// block however it was made and at every size of the font, and giving that spacing is nobody's
// edit.
#include "window/input/text_box.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "ink.hpp"
#include "window/qt_app.hpp"

namespace drevik::window {
namespace {

// The blocks that do not stand 1.3 times the document's font size below the block before, by
// number.
std::vector<int> unspaced_blocks(const QTextDocument& document) {
  std::vector<int> unspaced;
  const double line = 1.3 * QFontInfo(document.defaultFont()).pixelSize();
  QAbstractTextDocumentLayout& layout = *document.documentLayout();
  for (QTextBlock block = document.begin(); block.isValid() && block.next().isValid();
       block = block.next()) {
    const double apart =
        layout.blockBoundingRect(block.next()).top() - layout.blockBoundingRect(block).top();
    if (std::abs(apart - line) > 0.1) {
      unspaced.push_back(block.next().blockNumber());
    }
  }
  return unspaced;
}

// The baselines of the lines drawn whole in the box's viewport: the last ink row of each run of
// inked rows, over text without descenders.
std::vector<int> drawn_baselines(TextBoxEditor& box) {
  const QImage shot = box.viewport()->grab().toImage();
  const QColor fill = shot.pixelColor(shot.width() - 1, 0);
  std::vector<int> baselines;
  bool inked_before = false;
  for (int y = 0; y < shot.height(); ++y) {
    const bool inked = !test::ink_rows(shot, QRect(0, y, shot.width(), 1), fill).empty();
    if (inked_before && !inked && y > 0) {
      baselines.push_back(y - 1);
    }
    inked_before = inked;
  }
  return baselines;
}

// Baseline to baseline on the drawn glyphs: 1.3 times the font's pixel size, 16.9 for 13 and 33.8
// for 26, also once the box's font changed while it shows the text.
TEST(TextBoxLines, DrawnLinesStandOnePointThreeTimesTheFontSizeApart) {
  QApplication& app = test::qt_app();
  (void)app;
  const struct Case {
    const char* what;
    int first;  // the font's pixel size when the text is shown
    int size;   // and when it is drawn
  } cases[] = {
      {"13 px", 13, 13},
      {"26 px", 26, 26},
      {"13 px grown to 26", 13, 26},
      {"26 px shrunk to 13", 26, 13},
  };
  for (const auto& c : cases) {
    TextContent content = TextContent::empty();
    content.set_text(
        "line 1 of the note\nline 2\nline 3 of the note\nline 4\nline 5 of it\nline 6");
    TextBoxEditor box;
    box.setFocusPolicy(Qt::NoFocus);  // no caret drawn
    QFont font = box.font();
    font.setPixelSize(c.first);
    box.setFont(font);
    box.show_content(content);
    font.setPixelSize(c.size);
    box.setFont(font);
    box.resize(400, 12 * c.size);
    box.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(box.verticalScrollBar()->maximum(), 0) << c.what << ": every line shows";
    const std::vector<int> baselines = drawn_baselines(box);
    ASSERT_EQ(baselines.size(), 6u) << c.what;
    const double apart = (baselines.back() - baselines.front()) / 5.0;
    EXPECT_NEAR(apart, 1.3 * c.size, 0.25) << c.what;
    EXPECT_EQ(unspaced_blocks(*content.document), std::vector<int>{}) << c.what;
  }
}

TEST(TextBoxLines, EveryBlockIsSpacedHoweverTheTextCame) {
  QApplication& app = test::qt_app();
  (void)app;
  const struct Case {
    const char* what;
    std::function<void(TextContent&, TextBoxEditor&)> make;
    int blocks;
  } cases[] = {
      {"empty", [](TextContent&, TextBoxEditor&) {}, 1},
      {"the window's own text", [](TextContent& c, TextBoxEditor&) { c.set_text("a\nb\nc"); }, 3},
      {"typed line breaks",
       [](TextContent&, TextBoxEditor& box) {
         QTest::keyClicks(&box, "a");
         QTest::keyClick(&box, Qt::Key_Return);
         QTest::keyClick(&box, Qt::Key_Return);
       },
       3},
      {"a pasted text of lines",
       [](TextContent& c, TextBoxEditor& box) {
         c.set_text("top");
         box.show_content(c);
         QApplication::clipboard()->setText("x\ny\nz");
         QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
       },
       3},
  };
  for (const auto& c : cases) {
    TextContent content = TextContent::empty();
    TextBoxEditor box;
    box.show_content(content);
    c.make(content, box);
    EXPECT_EQ(content.document->blockCount(), c.blocks) << c.what;
    EXPECT_EQ(unspaced_blocks(*content.document), std::vector<int>{}) << c.what;
  }
}

TEST(TextBoxLines, SpacingIsNoEditAndNoUndoStep) {
  QApplication& app = test::qt_app();
  (void)app;
  TextContent content = TextContent::empty();
  TextBoxEditor box;
  box.show_content(content);
  std::vector<EditorAction> actions;
  box.set_action_handler([&](const EditorAction& action) { actions.push_back(action); });
  content.set_text("one\ntwo");
  EXPECT_TRUE(actions.empty());
  EXPECT_FALSE(content.document->isUndoAvailable());
  QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_FALSE(actions[0].edit || actions[1].edit);
  // Qt's own undo takes back a typed character, not the spacing.
  QTest::keyClicks(&box, "x");
  QTest::keyClick(&box, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(content.text(), "one\ntwo");
  EXPECT_EQ(unspaced_blocks(*content.document), std::vector<int>{});

  // The spacing shows: three lines stand three times 1.3 times the font's size tall.
  content.set_text("a\nb\nc");
  const double margins = 2 * content.document->documentMargin();
  EXPECT_NEAR(content.document->size().height() - margins,
              3 * 1.3 * QFontInfo(content.document->defaultFont()).pixelSize(), 0.5);
}

}  // namespace
}  // namespace drevik::window
