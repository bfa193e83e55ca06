// The spelling menu of the two text boxes through update and the runtime, with the machine's
// English dictionary: dropped by typing, made at once on a caret move or by the timer of the last
// action, and a pick that puts the word in place.
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/enchant.hpp"
#include "window/input/spelled_box.hpp"
#include "window/kit/widgets.hpp"
#include "window/qt_app.hpp"
#include "window/runtime/runtime.hpp"
#include "window/runtime/update.hpp"
#include "window/summary_view.hpp"

namespace drevik::window {
namespace {

using records::DraftScope;

std::shared_ptr<spelling::SpellChecker> english() {
  return std::make_shared<spelling::SpellChecker>(spelling::open_spell_checker({"en_US"}));
}

ReviewWindow english_window() {
  ReviewWindow window;
  window.review.keymap =
      keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
  window.outcome = std::make_shared<OutcomeCell>();
  window.speller = english();
  return window;
}

bool has_timer(const Tasks& tasks) {
  return std::ranges::any_of(
      tasks, [](const TaskStep& s) { return std::holds_alternative<task::SpellTimer>(s); });
}

class BoxSpelling : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::real_en_us_missing(), "");
    w.review.draft = records::Draft{.text = "",
                                    .edited_ident = std::nullopt,
                                    .anchor_start = 0,
                                    .anchor_end = 0,
                                    .scope = DraftScope::WholeCommits};
  }
  // The person typed into the box: the text as it now stands, the caret at `caret`.
  Tasks typed(TextBoxName box, const char* text, int caret) {
    TextContent& content = box == TextBoxName::DraftBox ? w.draft : w.summary;
    content.document->setPlainText(QString::fromUtf8(text));
    return act(box, true, caret);
  }
  Tasks act(TextBoxName box, bool edit, int caret, int anchor = -1) {
    const EditorAction action{.edit = edit, .caret = caret, .anchor = anchor < 0 ? caret : anchor};
    if (box == TextBoxName::DraftBox) {
      return handle_message(w, Message::DraftAction{.action = action}, services);
    }
    return handle_message(w, Message::SummaryAction{.action = action}, services);
  }
  Tasks send(const Message& message) { return handle_message(w, message, services); }

  QApplication& app = test::qt_app();
  ReviewWindow w = english_window();
  Services services{.spawner = [](threads::Priority, std::function<void()>) { return true; },
                    .inbox = nullptr};
};

TEST_F(BoxSpelling, TypingDropsTheMenuACaretMoveOrTheLastTimerMakesIt) {
  const Tasks tasks = typed(TextBoxName::SummaryBox, "a speling", 9);
  const std::uint64_t typed_at = w.edit_generation;
  EXPECT_EQ(w.review.summary, "a speling");
  EXPECT_FALSE(w.spelling_menu);
  EXPECT_NE(std::ranges::find(tasks, TaskStep{task::SpellTimer{typed_at, TextBoxName::SummaryBox}}),
            tasks.end());

  // The timer of the last action brings the menu of the word at the caret.
  (void)send(Message::SpellTimer{.generation = typed_at, .box = TextBoxName::SummaryBox});
  ASSERT_TRUE(w.spelling_menu);
  EXPECT_EQ(w.spelling_menu->word, "speling");
  EXPECT_EQ(w.spelling_menu->box, TextBoxName::SummaryBox);
  EXPECT_LE(w.spelling_menu->suggestions.size(), max_suggestions);
  EXPECT_NE(std::ranges::find(w.spelling_menu->suggestions, "spelling"),
            w.spelling_menu->suggestions.end());

  // Typing on drops it at once; a caret move makes it at once, without a timer, and the timer of
  // the edit before is then too old to count.
  const Tasks again = typed(TextBoxName::SummaryBox, "a speling x", 11);
  const std::uint64_t stale = w.edit_generation;
  EXPECT_FALSE(w.spelling_menu);
  const Tasks moved = act(TextBoxName::SummaryBox, false, 4);
  EXPECT_FALSE(has_timer(moved));
  EXPECT_EQ(w.edit_generation, stale + 1);
  ASSERT_TRUE(w.spelling_menu);
  const SpellingMenu at_caret = *w.spelling_menu;
  (void)act(TextBoxName::SummaryBox, false, 0);
  EXPECT_FALSE(w.spelling_menu) << "on a known word";
  (void)send(Message::SpellTimer{.generation = stale, .box = TextBoxName::SummaryBox});
  EXPECT_FALSE(w.spelling_menu) << "an old timer";
  (void)act(TextBoxName::SummaryBox, false, 4);
  EXPECT_EQ(w.spelling_menu, at_caret);

  // A selection spread out from the caret has no menu.
  (void)act(TextBoxName::SummaryBox, false, 4, 2);
  EXPECT_FALSE(w.spelling_menu);
  EXPECT_EQ(w.review.summary, "a speling x") << "a caret move hands the same text over";
}

TEST_F(BoxSpelling, AnActionOfTheOtherBoxReplacesTheMenu) {
  (void)typed(TextBoxName::DraftBox, "teh", 3);
  EXPECT_EQ(w.review.draft->text, "teh");
  (void)act(TextBoxName::DraftBox, false, 3);
  ASSERT_TRUE(w.spelling_menu);
  EXPECT_EQ(w.spelling_menu->box, TextBoxName::DraftBox);
  w.summary.set_text("recieve it");
  (void)act(TextBoxName::SummaryBox, false, 2);
  ASSERT_TRUE(w.spelling_menu);
  EXPECT_EQ(w.spelling_menu->box, TextBoxName::SummaryBox);
  EXPECT_EQ(w.spelling_menu->word, "recieve");
  (void)act(TextBoxName::SummaryBox, false, 9);
  EXPECT_FALSE(w.spelling_menu);
}

TEST_F(BoxSpelling, APickPutsTheWordInPlaceOnlyWhereItStillStands) {
  const auto menu_on = [&](const char* text, int caret) {
    w.summary.set_text(text);
    (void)act(TextBoxName::SummaryBox, false, caret);
    return w.spelling_menu.has_value();
  };
  ASSERT_TRUE(menu_on("ok\na speling here", 6));
  const std::uint64_t generation = w.edit_generation;
  const Tasks tasks =
      send(Message::SpellingPicked{.replacement = "spelling", .box = TextBoxName::SummaryBox});
  EXPECT_EQ(w.summary.text(), "ok\na spelling here");
  EXPECT_EQ(w.review.summary, "ok\na spelling here");
  EXPECT_EQ(w.summary.caret, 13) << "after the word";
  EXPECT_FALSE(w.spelling_menu);
  EXPECT_EQ(w.edit_generation, generation);
  EXPECT_FALSE(has_timer(tasks));
  EXPECT_NE(std::ranges::find(tasks, TaskStep{task::Focus{"summary"}}), tasks.end());

  // The word changed since the menu was made, or the menu is the other box's: nothing is put in,
  // and the menu is gone all the same.
  ASSERT_TRUE(menu_on("a speling", 4));
  w.summary.document->setPlainText("a spewing");
  EXPECT_EQ(send(Message::SpellingPicked{.replacement = "x", .box = TextBoxName::SummaryBox}),
            Tasks{});
  EXPECT_EQ(w.summary.text(), "a spewing");
  EXPECT_FALSE(w.spelling_menu);
  ASSERT_TRUE(menu_on("a speling", 4));
  (void)send(Message::SpellingPicked{.replacement = "x", .box = TextBoxName::DraftBox});
  EXPECT_EQ(w.summary.text(), "a speling");
  EXPECT_FALSE(w.spelling_menu);
}

// The whole loop on real widgets: the summary box of the summary view typed into, the runtime's
// timer, and the strip's press.
TEST_F(BoxSpelling, TheMenuComesFourHundredMillisecondsAfterTheLastKey) {
  Runtime runtime(english_window(), test::make_summary_view);
  runtime.start({});
  const auto* entry = runtime.registry().find("summary");
  ASSERT_NE(entry, nullptr);
  QWidget* widget = entry->widget.data();
  auto* box = qobject_cast<TextBoxEditor*>(widget);
  ASSERT_NE(box, nullptr);
  box->setFocus();
  const auto menu = [&] { return runtime.state().spelling_menu; };
  const auto wait_for_menu = [&](int most_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!menu() && clock.elapsed() < most_ms) {
      QTest::qWait(5);
    }
    return clock.elapsed();
  };

  QTest::keyClicks(box, "a spel");
  QTest::qWait(100);
  EXPECT_FALSE(menu()) << "not while typing";
  QElapsedTimer since_last;
  QTest::keyClicks(box, "ing");
  since_last.start();
  QTest::qWait(1);
  EXPECT_FALSE(menu());
  (void)wait_for_menu(3000);
  ASSERT_TRUE(menu());
  EXPECT_GE(since_last.elapsed(), 395);
  EXPECT_EQ(menu()->word, "speling");
  QTest::keyClick(box, Qt::Key_Space);
  QTest::qWait(20);
  EXPECT_FALSE(menu()) << "gone on the next key";
  QTest::keyClick(box, Qt::Key_Left);
  QTest::qWait(20);
  ASSERT_TRUE(menu()) << "at once on a caret move";
}

// The box's tint is brought up to date when the window changed the text behind the document's
// signals, and the strip shows only the box's own menu.
TEST_F(BoxSpelling, TheBoxShowsItsOwnStripAndTintsTheWindowsEdits) {
  kit::Look look;
  SpelledBox box(look, TextBoxName::SummaryBox, summary_heights);
  box.resize(400, 200);
  box.show();
  w.summary.set_text("a speling");
  box.show_state(w.summary, w.speller, std::nullopt);
  const auto tinted = [&] {
    const QTextBlock block = box.editor()->document()->firstBlock();
    return block.layout()->formats().size();
  };
  EXPECT_EQ(tinted(), 1) << "a text put in under the document's signals";
  EXPECT_EQ(box.strip(), nullptr);

  SpellingMenu draft_menu{.word = "teh",
                          .suggestions = {"the"},
                          .line = 0,
                          .start = 0,
                          .end = 3,
                          .box = TextBoxName::DraftBox};
  box.show_state(w.summary, w.speller, draft_menu);
  EXPECT_EQ(box.strip(), nullptr) << "the draft's menu";
  SpellingMenu mine = draft_menu;
  mine.box = TextBoxName::SummaryBox;
  std::vector<std::pair<std::string, TextBoxName>> picks;
  box.on_pick = [&](const std::string& word, TextBoxName name) { picks.emplace_back(word, name); };
  box.show_state(w.summary, w.speller, mine);
  ASSERT_NE(box.strip(), nullptr);
  kit::Button* button = nullptr;
  for (QWidget* child : box.strip()->findChildren<QWidget*>()) {
    button = button != nullptr ? button : dynamic_cast<kit::Button*>(child);
  }
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(picks,
            (std::vector<std::pair<std::string, TextBoxName>>{{"the", TextBoxName::SummaryBox}}));
  box.show_state(w.summary, w.speller, std::nullopt);
  EXPECT_EQ(box.strip(), nullptr);
}

// Each box grows with its laid-out text between its two heights and scrolls inside beyond.
TEST(BoxSizes, GrowWithTheTextBetweenTheirBounds) {
  QApplication& app = test::qt_app();
  (void)app;
  kit::Look look;
  for (const auto& [name, heights] : {std::pair{TextBoxName::DraftBox, draft_heights},
                                      std::pair{TextBoxName::SummaryBox, summary_heights}}) {
    SpelledBox box(look, name, heights);
    box.resize(300, 400);
    box.show();
    TextContent content = TextContent::empty();
    const auto height_for = [&](int lines) {
      QStringList text;
      for (int i = 0; i < lines; ++i) text << QStringLiteral("line");
      content.document->setPlainText(text.join(QLatin1Char('\n')));
      box.show_state(content, nullptr, std::nullopt);
      return box.editor()->height();
    };
    EXPECT_EQ(height_for(1), static_cast<int>(heights.least));
    const int some = height_for(5);
    EXPECT_GT(some, heights.least);
    EXPECT_LT(some, heights.most);
    EXPECT_GT(height_for(6), some) << "by pixels, as the text grows";
    EXPECT_EQ(height_for(60), static_cast<int>(heights.most));
    EXPECT_GT(box.editor()->verticalScrollBar()->maximum(), 0) << "scrolls inside";
  }
}

}  // namespace
}  // namespace drevik::window
