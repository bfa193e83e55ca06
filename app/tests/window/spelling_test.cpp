/*
 * Drives the spelling aids on a real text editor with a scripted checker. The fixture puts one
 * checker behind both the highlighter, which tints the document, and spelling_menu_at_caret, which
 * turns a caret snapshot into a word with suggestions. The menu then goes to suggestion_strip,
 * whose buttons hand a pick to a callback, or to replace_menu_word, which edits the text. Editor
 * positions count UTF-16 units while a menu's start and end count UTF-8 bytes within its line, so
 * several texts hold multi-byte characters to tell the two apart. The last test adds
 * SpellDebounce, which holds the menu back until edits pause.
 */
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "support/enchant.hpp"
#include "window/input/spelling/debounce.hpp"
#include "window/input/spelling/highlighter.hpp"
#include "window/input/spelling/menu.hpp"
#include "window/input/spelling/strip.hpp"
#include "window/kit/widgets.hpp"
#include "window/qt_app.hpp"

namespace drevik::window {
namespace {

const QColor danger(0xEF, 0x6A, 0x64);

// The tinted ranges of each block as (start, length) in UTF-16 units, and their colour.
struct Tint {
  int start;
  int length;
  friend bool operator==(const Tint&, const Tint&) = default;
};

// Reads the formats laid over each block's layout, which are not part of the document's own text
// formats. A block without tints still gives an empty entry, so the index in the result is the
// block number.
std::vector<std::vector<Tint>> tints(const QPlainTextEdit& editor, const QColor& color = danger) {
  std::vector<std::vector<Tint>> out;
  for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
    std::vector<Tint> line;
    for (const auto& range : block.layout()->formats()) {
      EXPECT_EQ(range.format.foreground().color(), color);
      // A tint may change the colour but not the weight, since another weight could change the
      // width of the text under the caret.
      EXPECT_FALSE(range.format.hasProperty(QTextFormat::FontWeight));
      line.push_back({range.start, range.length});
    }
    out.push_back(line);
  }
  return out;
}

using Tints = std::vector<std::vector<Tint>>;

// The kit's widgets carry no meta-object of their own, so they are told apart by their C++ type.
template <class T>
std::vector<T*> kit_widgets(const QWidget& root,
                            Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
  std::vector<T*> out;
  for (QWidget* w : root.findChildren<QWidget*>(QString(), options)) {
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  }
  return out;
}

// A bare editor with the highlighter, on a checker of the scripted stand-in: en_US knows "alpha"
// and "shared"; every other word is misspelled, offered "one" and "two", "none" offered nothing.
class SpellingAids : public ::testing::Test {
 protected:
  void SetUp() override {
    checker = std::make_shared<spelling::SpellChecker>(
        spelling::open_spell_checker({"en_US"}, {test::fake_enchant("scripted")}));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a checker
    // that can't check.
    ASSERT_TRUE(checker->status.checking);
    highlighter = new SpellHighlighter(editor.document(), checker, danger);
  }
  // Inserting moves the cursor behind the new text, and handing it back puts the editor's caret
  // there, as after real typing.
  void type_at(int position, const QString& text) {
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(position);
    cursor.insertText(text);
    editor.setTextCursor(cursor);
  }
  // A negative anchor means a plain caret. Otherwise the anchor is set first and KeepAnchor
  // stretches the selection to position, so caret_at(8, 7) selects one character.
  void caret_at(int position, int anchor = -1) {
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(anchor < 0 ? position : anchor);
    if (anchor >= 0) cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
  }
  std::optional<SpellingMenu> menu(std::optional<SpellingMenu> previous = std::nullopt) {
    return spelling_menu_at_caret(*checker, TextBoxName::SummaryBox,
                                  caret_snapshot(editor.textCursor()), std::move(previous));
  }

  QApplication& app = test::qt_app();
  test::FakeEnchantLog log;
  std::shared_ptr<spelling::SpellChecker> checker;
  QPlainTextEdit editor;
  SpellHighlighter* highlighter = nullptr;
};

TEST_F(SpellingAids, TintsMisspelledWordsInUtf16Positions) {
  editor.setPlainText(
      QString::fromUtf8("alpha gamma\n\xE2\x86\x92 gamma `gamma`\n\xF0\x9F\x98\x80 gamma\ngamma'"));
  // The arrow takes three UTF-8 bytes but one UTF-16 unit, so its gamma starts at 2; the emoji is
  // a surrogate pair, so its gamma starts at 3. The word in backticks is left alone, and the
  // closing apostrophe is not part of the last word.
  EXPECT_EQ(tints(editor), (Tints{{{6, 5}}, {{2, 5}}, {{3, 5}}, {{0, 5}}}));
  // A new theme recolours the tint.
  const QColor light_danger(0xC0, 0x1C, 0x28);
  highlighter->set_danger(light_danger);
  EXPECT_EQ(tints(editor, light_danger), (Tints{{{6, 5}}, {{2, 5}}, {{3, 5}}, {{0, 5}}}));
}

TEST_F(SpellingAids, AFenceTypedAboveClearsTheTintAndClosingItBringsItBack) {
  editor.setPlainText("alpha\ngamma");
  EXPECT_EQ(tints(editor), (Tints{{}, {{0, 5}}}));
  type_at(0, "```\n");
  EXPECT_EQ(tints(editor), (Tints{{}, {}, {}}));
  // Position 4 is the start of "alpha", just behind the first fence and its line break, so the
  // closing fence leaves both words outside the code block.
  type_at(4, "```\n");
  EXPECT_EQ(tints(editor), (Tints{{}, {}, {}, {{0, 5}}}));
  // Undoing the closing fence opens the block again.
  editor.undo();
  EXPECT_EQ(tints(editor), (Tints{{}, {}, {}}));
}

TEST_F(SpellingAids, MenuAtTheCaret) {
  editor.setPlainText(QString::fromUtf8("alpha \xC3\xA9gamma shared\nnone"));
  (void)log.take();
  caret_at(1);
  EXPECT_EQ(menu(), std::nullopt);  // a known word
  caret_at(12);                     // just after the word's last character
  const auto first = menu();
  // The word begins after six one-byte characters and spans seven bytes, two for the accented
  // letter and five for "gamma", hence 6 to 13. The caret at 12 counts the accented letter once.
  const SpellingMenu expected{.word = "\xC3\xA9gamma",
                              .suggestions = {"one", "two"},
                              .line = 0,
                              .start = 6,
                              .end = 13,
                              .box = TextBoxName::SummaryBox};
  EXPECT_EQ(first, expected);
  // The known word asked before this left no entry: suggestions are fetched for a misspelled word,
  // and their list is given back to the library.
  EXPECT_EQ(log.take(), "suggest en_US \xC3\xA9gamma\nfree_list en_US\n");
  // Moving within the word keeps the menu without asking again; a selection gives none.
  caret_at(7);
  EXPECT_EQ(menu(first), expected);
  EXPECT_EQ(log.take(), "");
  caret_at(8, 7);
  EXPECT_EQ(menu(first), std::nullopt);
  // Another box's menu is not reused.
  auto other = expected;
  // The made-up suggestion would show up in the result if the menu were reused despite its
  // different box.
  other.box = TextBoxName::DraftBox;
  other.suggestions = {"stale"};
  caret_at(9);
  EXPECT_EQ(menu(other), expected);
  caret_at(13);
  EXPECT_EQ(menu(), std::nullopt);  // one character past the end
  caret_at(21);
  EXPECT_EQ(menu(), (SpellingMenu{.word = "none",
                                  .suggestions = {},
                                  .line = 1,
                                  .start = 0,
                                  .end = 4,
                                  .box = TextBoxName::SummaryBox}));
}

TEST_F(SpellingAids, StripShowsTheWordAndItsSuggestions) {
  kit::Look look;
  EXPECT_EQ(suggestion_strip(look, std::nullopt, {}), nullptr);

  std::vector<std::pair<std::string, TextBoxName>> picks;
  SpellingMenu menu{.word = "gamma",
                    .suggestions = {"one", "two"},
                    .line = 0,
                    .start = 0,
                    .end = 5,
                    .box = TextBoxName::DraftBox};
  auto strip = suggestion_strip(
      look, menu, [&](const std::string& s, TextBoxName box) { picks.emplace_back(s, box); });
  ASSERT_NE(strip, nullptr);
  // Looking at direct children alone keeps texts nested inside the buttons out of the count.
  const auto texts = kit_widgets<kit::Text>(*strip, Qt::FindDirectChildrenOnly);
  const auto buttons = kit_widgets<kit::Button>(*strip);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->wording().text, QString::fromUtf8("gamma \u2192"));
  EXPECT_EQ(texts[0]->wording().size, 11);
  EXPECT_EQ(texts[0]->ink(), palette::dim_ink(look.palette()));
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[1]->label()->wording().text, "two");
  EXPECT_EQ(buttons[1]->kind(), palette::ButtonKind::Secondary);
  // Without a focus policy a click on the button leaves the keyboard focus in the text box being
  // edited.
  EXPECT_EQ(buttons[1]->focusPolicy(), Qt::NoFocus);
  // The click is aimed at the middle of the button, so the strip needs a size and has to be shown
  // first for its children to be laid out.
  strip->resize(400, 100);
  strip->show();
  QTest::mouseClick(buttons[1], Qt::LeftButton);
  EXPECT_EQ(picks,
            (std::vector<std::pair<std::string, TextBoxName>>{{"two", TextBoxName::DraftBox}}));

  menu.suggestions.clear();
  strip = suggestion_strip(look, menu, {});
  const auto nothing = kit_widgets<kit::Text>(*strip, Qt::FindDirectChildrenOnly);
  ASSERT_EQ(nothing.size(), 1u);
  EXPECT_EQ(nothing[0]->wording().text, "nothing to offer for gamma");
  EXPECT_TRUE(kit_widgets<kit::Button>(*strip).empty());
}

TEST_F(SpellingAids, APickReplacesExactlyTheWordWhileItStandsThere) {
  editor.setPlainText(QString::fromUtf8("\xC3\xA9 gamma gamma"));
  caret_at(7);
  const auto found = menu();
  ASSERT_TRUE(found.has_value());
  // The accented letter's two bytes and the space put the word at byte 3, though the editor has it
  // at position 2.
  EXPECT_EQ(found->start, 3u);
  QTextCursor cursor = editor.textCursor();
  ASSERT_TRUE(replace_menu_word(cursor, *found, "alpha"));
  editor.setTextCursor(cursor);
  EXPECT_EQ(editor.toPlainText(), QString::fromUtf8("\xC3\xA9 alpha gamma"));
  // The caret ends behind the replacement: position 2 plus the five letters of "alpha".
  EXPECT_EQ(editor.textCursor().position(), 7);
  // The word changed meanwhile: nothing is replaced.
  editor.setPlainText(QString::fromUtf8("\xC3\xA9 gamme gamma"));
  cursor = editor.textCursor();
  // Bytes 3 to 8 now read "gamme", which differs from the menu's word, so the identical "gamma"
  // further on is not taken in its place.
  EXPECT_FALSE(replace_menu_word(cursor, *found, "alpha"));
  SpellingMenu gone = *found;
  gone.line = 4;
  EXPECT_FALSE(replace_menu_word(cursor, gone, "alpha"));
  gone = *found;
  // The line is 14 bytes long, so this range lies wholly past its end and has to be refused.
  gone.start = 40;
  gone.end = 45;
  EXPECT_FALSE(replace_menu_word(cursor, gone, "alpha"));
  EXPECT_EQ(editor.toPlainText(), QString::fromUtf8("\xC3\xA9 gamme gamma"));
}

TEST_F(SpellingAids, EditsCloseTogetherGiveOneMenuAfterTheLast) {
  std::uint64_t generation = 0;
  std::vector<std::pair<qint64, SpellingMenu>> shown;
  QElapsedTimer clock;
  SpellDebounce debounce([&](std::uint64_t fired, TextBoxName box) {
    // A firing that belongs to an older edit is dropped, because the text and caret have moved on
    // since.
    if (fired != generation) return;
    if (auto m = spelling_menu_at_caret(*checker, box, caret_snapshot(editor.textCursor()),
                                        std::nullopt)) {
      shown.emplace_back(clock.elapsed(), *m);
    }
  });
  const auto connection = QObject::connect(editor.document(), &QTextDocument::contentsChanged, [&] {
    ++generation;
    debounce.edited(generation, TextBoxName::DraftBox);
  });
  clock.start();
  type_at(0, "gamm");
  // qWait keeps the event loop running, so a timer can fire meanwhile. A delay of about 400 ms
  // counted from the first edit would end some 100 ms after the second one and fail the lower
  // bound below.
  QTest::qWait(300);
  const qint64 second = clock.elapsed();
  type_at(4, "a");
  QTest::qWait(700);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_GE(shown[0].first - second, 400);
  EXPECT_LT(shown[0].first - second, 480);
  EXPECT_EQ(shown[0].second.word, "gamma");
  EXPECT_FALSE(debounce.pending());
  // The editor belongs to the fixture and outlives the locals the slot captured by reference, so
  // the slot has to be gone before they are.
  QObject::disconnect(connection);
}

}  // namespace
}  // namespace drevik::window
