/*
 * Drives a real TextBoxEditor with simulated keys, clicks and clipboard data, then checks the text
 * of the document it shows and the EditorActions it hands to its handler. Box joins the three: the
 * editor works on the document of `content`, and the handler appends to `actions`. The font test
 * builds its own editors, because it shows two documents in one box. The last two tests put a key
 * handler in front of the editor and check which keys still reach the text and which take the
 * focus away.
 */
#include "window/input/text_box.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include "keymap/keymap.hpp"
#include "window/input/key_binding.hpp"
#include "window/qt_app.hpp"

namespace drevik::window {
namespace {

// `app` is declared first because a QWidget needs a living QApplication, and members are built in
// the order of their declaration. The handler captures `this`, so a Box has to stay where it was
// built.
struct Box {
  QApplication& app = test::qt_app();
  TextContent content = TextContent::empty();
  TextBoxEditor box;
  std::vector<EditorAction> actions;

  Box() {
    // The content is shown before the handler is set, so whatever showing it might report is not
    // in `actions`.
    box.show_content(content);
    box.set_action_handler([this](const EditorAction& action) { actions.push_back(action); });
  }
};

TEST(TextBox, ReportsOneActionPerInput) {
  Box b;
  QTest::keyClicks(&b.box, "hx");
  QTest::keyClick(&b.box, Qt::Key_Left);
  QTest::keyClick(&b.box, Qt::Key_Left, Qt::ShiftModifier);
  // The letters leave the caret at 1 and 2, Left takes it back to 1, and Shift+Left moves it to 0
  // while the anchor stays at 1, which selects the "h".
  EXPECT_EQ(b.actions, (std::vector<EditorAction>{{.edit = true, .caret = 1, .anchor = 1},
                                                  {.edit = true, .caret = 2, .anchor = 2},
                                                  {.edit = false, .caret = 1, .anchor = 1},
                                                  {.edit = false, .caret = 0, .anchor = 1}}));
  // The box edits the content's own document.
  EXPECT_EQ(b.content.text(), "hx");

  // The window's own change of the text is not an input of the box.
  b.actions.clear();
  b.content.set_text("new text");
  EXPECT_EQ(b.box.toPlainText().toStdString(), "new text");
  EXPECT_TRUE(b.actions.empty());
  QTest::mouseClick(b.box.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(b.actions.size(), 2u) << "a press and a release";
  EXPECT_FALSE(b.actions[0].edit || b.actions[1].edit);
}

TEST(TextBox, TypesInTheBoxsFontWhicheverDocumentItShows) {
  QApplication& app = test::qt_app();
  // The application's font is shared by the whole process, so it is kept here and put back at the
  // end for the tests that follow.
  const QFont before = QApplication::font();
  QFont big = before;
  // 16 differs from the box's 13, so a document that took the application's font would fail the
  // size checks.
  big.setPixelSize(16);
  app.setFont(big);
  // Set before the content is shown, and again after: the shown document follows both.
  TextBoxEditor box;
  QFont sans = box.font();
  sans.setPixelSize(13);
  box.setFont(sans);
  const TextContent content = TextContent::empty();
  box.show_content(content);
  EXPECT_EQ(content.document->defaultFont().pixelSize(), 13);
  QFont mono(QStringLiteral("Liberation Mono"));
  mono.setPixelSize(13);
  box.setFont(mono);
  EXPECT_EQ(content.document->defaultFont().family(), QStringLiteral("Liberation Mono"));
  EXPECT_EQ(content.document->defaultFont().pixelSize(), 13);
  // No font is set after this second document is shown, so it must get the box's font from
  // show_content itself.
  const TextContent other = TextContent::empty();
  box.show_content(other);
  EXPECT_EQ(other.document->defaultFont().family(), QStringLiteral("Liberation Mono"));
  EXPECT_EQ(other.document->defaultFont().pixelSize(), 13);
  app.setFont(before);
}

TEST(TextBox, PastesPlainTextOnly) {
  Box b;
  // The clipboard takes ownership of the object in setMimeData, so the test does not delete it.
  QMimeData* rich = new QMimeData;
  rich->setHtml("<b>bold</b> <img src=\"/dev/zero\">");
  rich->setText("bold");
  QApplication::clipboard()->setMimeData(rich);
  QTest::keyClick(&b.box, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(b.content.text(), "bold");
  EXPECT_EQ(b.content.document->toHtml().contains("<img"), false);
  // Four characters arrive, but one paste is one input and so one action.
  ASSERT_EQ(b.actions.size(), 1u);
  EXPECT_TRUE(b.actions[0].edit);
}

TEST(TextBox, TheKeyHandlerDecidesBeforeQt) {
  Box b;
  b.box.set_key_handler([](const QKeyEvent& event) -> KeyAnswer {
    if (event.key() == Qt::Key_Tab) {
      return {.decision = KeyDecision::Unfocus};
    }
    if (event.key() == Qt::Key_Return && event.modifiers() == Qt::ControlModifier) {
      return {.decision = KeyDecision::Ignore};
    }
    if (event.key() == Qt::Key_A && event.modifiers() == Qt::ControlModifier) {
      // With Act the answer brings the function to run on the box. Here the cursor goes from 2 to
      // 0 without a selection, whereas Qt's own Ctrl+A would select "ab".
      return {.decision = KeyDecision::Act, .act = [](QTextEdit& box) {
                QTextCursor cursor = box.textCursor();
                cursor.movePosition(QTextCursor::StartOfLine);
                box.setTextCursor(cursor);
              }};
    }
    // The default answer leaves the key to the editor, which is how "ab" gets typed below.
    return {};
  });
  b.box.show();
  b.box.activateWindow();
  b.box.setFocus();
  QTest::keyClicks(&b.box, "ab");
  QTest::keyClick(&b.box, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(b.content.text(), "ab") << "Ctrl+Enter inserts nothing";
  QTest::keyClick(&b.box, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(b.box.textCursor().position(), 0) << "Ctrl+A moved, it did not select all";
  EXPECT_EQ(b.box.textCursor().hasSelection(), false);
  QTest::keyClick(&b.box, Qt::Key_Tab);
  EXPECT_EQ(b.content.text(), "ab") << "Tab inserts nothing";
  EXPECT_FALSE(b.box.hasFocus());
}

// Tab in a remark or the summary that holds text is typed, as a code editor types it, so the
// letters after it stay in the text; it leaves an empty box, Shift+Tab leaves any box, and the
// settings sheet's raw editor is left by Tab whatever it holds.
TEST(TextBox, TabIsTypedIntoABoxWithTextAndLeavesAnEmptyOne) {
  struct Case {
    const char* what;
    BoxRole role;
    const char* before;
    Qt::KeyboardModifiers modifiers;
    const char* after;
    bool leaves;
  };
  const Case cases[] = {
      {"remark with text", BoxRole::Draft, "a", Qt::NoModifier, "a\t", false},
      {"summary after a line break", BoxRole::Summary, "a\n", Qt::NoModifier, "a\n\t", false},
      {"empty remark", BoxRole::Draft, "", Qt::NoModifier, "", true},
      {"Shift+Tab", BoxRole::Draft, "a", Qt::ShiftModifier, "a", true},
      {"raw editor", BoxRole::RawText, "a", Qt::NoModifier, "a", true},
  };
  const keymap::KeyMap keymap =
      keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
  for (const Case& c : cases) {
    Box b;
    // The lambda holds `keymap` and `c` by reference; both outlive `b`, which ends with each round
    // of the loop.
    b.box.set_key_handler(
        [&](const QKeyEvent& event) { return editor_key_answer(keymap, c.role, event); });
    b.box.show();
    QApplication::setActiveWindow(&b.box);
    b.box.setFocus();
    // The text goes in through a cursor and not through keys, so the handler under test has no say
    // in it.
    b.box.textCursor().insertText(QString::fromUtf8(c.before));
    // Without focus at this point, the cases that expect the box to be left would pass without
    // proving anything.
    ASSERT_TRUE(b.box.hasFocus()) << c.what;
    // Qt reports Shift+Tab as Key_Backtab, so the test sends that key together with the modifier.
    QTest::keyClick(&b.box, c.modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab,
                    c.modifiers);
    EXPECT_EQ(b.content.text(), c.after) << c.what;
    EXPECT_EQ(b.box.hasFocus(), !c.leaves) << c.what;
  }
}

}  // namespace
}  // namespace drevik::window
