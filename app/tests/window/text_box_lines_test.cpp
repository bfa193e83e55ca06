// The boxes' line spacing: every block of a box's document, however it was made, spaces its
// lines 1.3 times their height, and giving it that spacing is nobody's edit.
#include "window/input/text_box.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextDocument>

#include "window/qt_app.hpp"

namespace drevik::window {
namespace {

// The blocks that are not spaced 1.3 apart, by number.
std::vector<int> unspaced_blocks(const QTextDocument& document) {
  std::vector<int> unspaced;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QTextBlockFormat format = block.blockFormat();
    if (format.lineHeightType() != QTextBlockFormat::ProportionalHeight ||
        format.lineHeight() != 130) {
      unspaced.push_back(block.blockNumber());
    }
  }
  return unspaced;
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

  // The spacing shows: three lines stand 1.3 times as tall as unspaced ones.
  content.set_text("a\nb\nc");
  QTextDocument plain;
  plain.setDefaultFont(content.document->defaultFont());
  plain.setDocumentMargin(content.document->documentMargin());
  plain.setPlainText("a\nb\nc");
  const double margins = 2 * plain.documentMargin();
  const double ratio =
      (content.document->size().height() - margins) / (plain.size().height() - margins);
  EXPECT_NEAR(ratio, 1.3, 0.05);
}

}  // namespace
}  // namespace drevik::window
