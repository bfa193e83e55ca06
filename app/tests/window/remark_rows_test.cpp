// Remark cards, the selection bar and the remark editor: what they show for a review state, and
// the message each of their controls posts.
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "window/diff/selection_bar.hpp"
#include "window/qt_app.hpp"
#include "window/remarks/remark_card.hpp"
#include "window/remarks/remark_editor.hpp"

namespace drevik::window {
namespace {

using records::DraftScope;
using records::Side;
using review::ReviewChange;

// Chords the tests expect in labels, such as c, y y and Ctrl+Enter, come out of this map, so a
// change to the vim bindings shows up as failures here.
keymap::KeyMap vim_keys() {
  return keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
}

// Takes the map by value and strips a copy. Every binding of the action goes, not just the first,
// so no second chord is left for a label to name.
keymap::KeyMap without(keymap::KeyMap keys, keymap::Action action) {
  std::erase_if(keys.bindings, [&](const keymap::KeyBinding& b) { return b.action == action; });
  return keys;
}

// A window with vim keys and an empty draft of the given scope open.
ReviewWindow window_with_empty_draft(DraftScope scope) {
  ReviewWindow window;
  window.review.keymap = vim_keys();
  // No edited_ident makes this a new remark rather than an edit. Both anchors are 0, so under a
  // line scope the draft covers a single line.
  window.review.draft = records::Draft{
      .text = "", .edited_ident = std::nullopt, .anchor_start = 0, .anchor_end = 0, .scope = scope};
  return window;
}

records::Remark remark(std::string ident, std::optional<records::Location> location) {
  return {.ident = std::move(ident),
          .commits = {},
          .location = std::move(location),
          .body = "use a span",
          .sent = std::nullopt};
}

// The location picks the caption: none is the commit, a path alone the file, a path with lines the
// side and range. The third remark is stored backwards, start 14 and end 12, and must still read
// 12–14.
TEST(RemarkCard, CaptionsWhatTheRemarkIsAboutAndPastTheEndIsNothing) {
  const std::vector<records::Remark> remarks{
      remark("c1", std::nullopt),
      remark("c2", records::Location{.path = "a.rs", .lines = std::nullopt}),
      remark("c3",
             records::Location{.path = "a.rs",
                               .lines =
                                   records::QuotedLines{
                                       .side = Side::Old, .start = 14, .end = 12, .quoted = ""}}),
  };
  const char* captions[] = {"c1 · on the commit", "c2 · on the file", "c3 · old lines 12–14"};
  for (std::size_t i = 0; i < remarks.size(); ++i) {
    const auto look = remark_card(remarks, i);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->caption.toStdString(), captions[i]);
    EXPECT_EQ(look->body, QStringLiteral("use a span"));
  }
  // With three remarks the last index is 3 - 1 = 2, so 3 is the first one past the end; in an
  // empty span 0 already is. Both must give an empty result, not read outside the span.
  EXPECT_FALSE(remark_card(remarks, 3));
  EXPECT_FALSE(remark_card(std::span<const records::Remark>(), 0));
}

// A remark sent before says so with the day of its first sending; a new one says nothing, and a
// stamp of another form is shown whole rather than cut wrong.
TEST(RemarkCard, ASentRemarkCarriesTheDayItWasFirstSent) {
  const struct Case {
    std::optional<std::string> sent;
    QString shown;
  } cases[] = {{std::nullopt, QString()},
               {"2026-03-01T09:05:00Z", QStringLiteral("sent 2026-03-01")},
               {"yesterday", QStringLiteral("sent yesterday")}};
  for (const Case& c : cases) {
    records::Remark sent = remark("c1", std::nullopt);
    sent.sent = c.sent;
    const auto look = remark_card(std::span(&sent, 1), 0);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->sent, c.shown) << c.sent.value_or("not sent");
  }
}

TEST(RemarkEditor, FollowsTheDraft) {
  const struct Case {
    const char* what;
    records::Draft draft;
    bool submit_bound;
    RemarkEditorLook look;
  } cases[] = {
      {"a new remark on lines picked upwards",
       {.text = "",
        .edited_ident = std::nullopt,
        .anchor_start = 5,
        .anchor_end = 3,
        .scope = DraftScope::NewLines},
       true,
       {"new remark · new lines 3–5", "what should change here?", "Add remark", true,
        "Ctrl+Enter files it", "remark on new lines 3–5"}},
      {"an edited remark on one old line",
       {.text = "x",
        .edited_ident = "c7",
        .anchor_start = 9,
        .anchor_end = 9,
        .scope = DraftScope::OldLines},
       true,
       {"editing c7 · old line 9", "what should change here?", "Save remark", true,
        "Ctrl+Enter files it", "remark on old line 9"}},
      {"the whole file, submit unbound",
       {.text = "",
        .edited_ident = std::nullopt,
        .anchor_start = 0,
        .anchor_end = 0,
        .scope = DraftScope::WholeFile},
       false,
       {"new remark · this file", "about this file as a whole", "Add remark", false, "",
        "remark on this file"}},
      {"the commits",
       {.text = "",
        .edited_ident = "c2",
        .anchor_start = 0,
        .anchor_end = 0,
        .scope = DraftScope::WholeCommits},
       true,
       {"editing c2 · these commits", "about the change as a whole", "Save remark", false,
        "Ctrl+Enter files it", "remark on these commits"}},
  };
  for (const auto& c : cases) {
    review::ReviewState review;
    // With submit unbound the hint must be empty, since there is no chord that would file the
    // remark.
    review.keymap = c.submit_bound ? vim_keys() : without(vim_keys(), keymap::Action::submit);
    review.run_first = 0;
    review.run_last = 1;
    review.draft = c.draft;
    const auto look = remark_editor(review);
    ASSERT_TRUE(look) << c.what;
    // The whole look is compared but only caption and hint are printed, so when both read right in
    // a failure, the difference is in another field.
    EXPECT_EQ(*look, c.look) << c.what << ": " << look->caption.toStdString() << " / "
                             << look->hint.toStdString();
  }
  EXPECT_FALSE(remark_editor(review::ReviewState{})) << "no draft, no editor";
}

// The first selection gives the lines the bar names, the second the selection that can be dropped.
// Passing picked as both offers Drop; a cursor line with none still gets Comment and Copy, but no
// Drop.
TEST(SelectionBar, NamesItsLinesAndDropsOnlyASelection) {
  const records::Selection none{};
  const records::Selection picked{.start = 14, .end = 12, .side = Side::Old, .closed = true};
  const records::Selection cursor{.start = 7, .end = 7, .side = Side::New, .closed = true};
  EXPECT_EQ(selection_bar(vim_keys(), picked, picked, true),
            (SelectionBarLook{QStringLiteral("Comment on old lines 12–14  (c)"),
                              QStringLiteral("Copy  (y y)"), true}));
  EXPECT_EQ(selection_bar(vim_keys(), cursor, none, true),
            (SelectionBarLook{QStringLiteral("Comment on new line 7  (c)"),
                              QStringLiteral("Copy  (y y)"), false}));
  // Both actions lose their chords, and the labels must then lose the brackets and the spaces
  // before them too.
  const auto unbound =
      without(without(vim_keys(), keymap::Action::comment), keymap::Action::copy_lines);
  EXPECT_EQ(
      selection_bar(unbound, cursor, none, true),
      (SelectionBarLook{QStringLiteral("Comment on new line 7"), QStringLiteral("Copy"), false}));
  // Another panel has the keyboard: its c is not the bar's, so the bar names no chord.
  EXPECT_EQ(
      selection_bar(vim_keys(), cursor, none, false),
      (SelectionBarLook{QStringLiteral("Comment on new line 7"), QStringLiteral("Copy"), false}));
}

// Each control posts its message; hidden controls are not there to press.
// The editor's controls keep their whole labels inside the card at every width it is given:
// beside each other where there is room, on further lines in a narrow diff panel at ui_scale 2.
TEST(RemarkEditor, ItsControlsStayInsideTheCardAtEveryWidth) {
  // Qt needs the application object before the first widget is built, so this call stays ahead of
  // the editor.
  QApplication& app = test::qt_app();
  (void)app;
  ReviewWindow window = window_with_empty_draft(DraftScope::NewLines);
  struct Case {
    double scale;
    int width;
    bool one_line;
  };
  // Widths are not multiplied by the scale: 480 at scale 2 has about the room of 240 at scale 1,
  // so its controls must wrap although 480 is wider than the 300 of the case before.
  for (const Case c : {Case{1, 700, true}, Case{1, 300, false}, Case{2, 480, false}}) {
    const std::string at = "at scale " + std::to_string(c.scale) + ", " + std::to_string(c.width);
    kit::Look look(palette::dark_palette(), c.scale);
    // No post function is needed, as no control is pressed in this test.
    RemarkEditorBox editor(look, nullptr);
    editor.set(*remark_editor(window.review), window);
    EXPECT_LE(editor.minimumSizeHint().width(), c.width) << at;
    editor.setFixedWidth(c.width);
    // Wrapped controls need more height, so the height is asked for at this very width; a fixed
    // one could push the lower lines out of the card.
    editor.resize(c.width, editor.heightForWidth(c.width));
    editor.show();
    // Qt posts layout requests as events. Delivering them here settles the geometry before it is
    // measured below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    std::vector<QRect> places;
    for (QWidget* control :
         std::vector<QWidget*>{editor.file, editor.cancel, editor.suggest, editor.hint}) {
      const QRect place(control->mapTo(&editor, QPoint(0, 0)), control->size());
      EXPECT_GE(place.width(), control->sizeHint().width()) << at;
      EXPECT_TRUE(editor.rect().contains(place)) << at;
      for (const QRect& other : places) {
        EXPECT_FALSE(place.intersects(other)) << at;
      }
      places.push_back(place);
    }
    // The first place is the file button, the last the hint. They share a line when the hint
    // starts above the button's bottom: a button from 10 to 29 with a hint at 12 does, with a hint
    // at 40 does not.
    EXPECT_EQ(places.back().top() < places.front().bottom(), c.one_line) << at;
    // QRect::right() is the last pixel inside, hence the extra 1: a row from 100 to 599 in a width
    // of 700 leaves 700 - 1 - 599 = 100 on the right, equal to the left.
    if (c.one_line) {
      // In the middle of the card, as wide apart from either edge.
      EXPECT_NEAR(places.front().left(), c.width - 1 - places.back().right(), 1) << at;
    }
  }
}

TEST(RemarkRows, ControlsPostTheirMessages) {
  QApplication& app = test::qt_app();
  (void)app;
  kit::Look look;
  std::vector<Message> posted;
  const Post post = [&](Message m) { posted.push_back(std::move(m)); };

  RemarkCardBox card(look, post);
  // The 4 is the remark's index, which the card must hand back in its edit and remove messages.
  card.set({QStringLiteral("c2 · on the file"), QStringLiteral("body")}, 4);
  SelectionBarBox bar(look, post);
  bar.set({QStringLiteral("Comment on new line 7"), QStringLiteral("Copy"), false});
  RemarkEditorBox editor(look, post);
  ReviewWindow window = window_with_empty_draft(DraftScope::WholeFile);
  editor.set(*remark_editor(window.review), window);
  for (QWidget* w : std::vector<QWidget*>{&card, &bar, &editor}) {
    w->resize(600, 300);
    w->show();
  }
  EXPECT_TRUE(bar.drop->isHidden());
  EXPECT_TRUE(editor.suggest->isHidden()) << "no Suggest on the whole file";
  EXPECT_EQ(editor.objectName(), QStringLiteral("draft card"));
  EXPECT_EQ(editor.box->editor()->objectName(), QStringLiteral("draft"));
  EXPECT_EQ(editor.box->editor()->placeholderText(), QStringLiteral("about this file as a whole"));

  // The order of the clicks is the order of the expected messages. Comparing the whole list also
  // proves that no click posts twice and that filling and showing the boxes posts nothing.
  for (kit::Button* button :
       {card.edit, card.remove, bar.comment, bar.copy, editor.file, editor.cancel}) {
    QTest::mouseClick(button, Qt::LeftButton);
  }
  const std::vector<Message> expected{
      Message::Apply{ReviewChange::EditRemark{.remark = 4}},
      Message::Apply{ReviewChange::RemoveRemark{.remark = 4}},
      Message::Apply{ReviewChange::CommentOnSelection{}},
      Message::Apply{ReviewChange::Key{.action = keymap::Action::copy_lines}},
      Message::Apply{ReviewChange::FileDraft{}},
      Message::Apply{ReviewChange::DiscardDraft{}},
  };
  EXPECT_EQ(posted, expected);

  // A draft on lines brings "Suggest"; a selection brings "Drop".
  posted.clear();
  // The same boxes are filled again instead of new ones being built, so this also checks that a
  // control hidden by an earlier set comes back.
  window.review.draft->scope = DraftScope::NewLines;
  editor.set(*remark_editor(window.review), window);
  bar.set({QStringLiteral("Comment on new line 7"), QStringLiteral("Copy"), true});
  ASSERT_FALSE(editor.suggest->isHidden());
  ASSERT_FALSE(bar.drop->isHidden());
  QTest::mouseClick(editor.suggest, Qt::LeftButton);
  // Drop posts the cancel key's action, so button and key take one path through the review.
  QTest::mouseClick(bar.drop, Qt::LeftButton);
  EXPECT_EQ(posted, (std::vector<Message>{
                        Message::Suggest{},
                        Message::Apply{ReviewChange::Key{.action = keymap::Action::cancel}}}));

  // Typing in the draft box is the box's action.
  posted.clear();
  editor.box->editor()->setFocus();
  // One key click is sent per character, hence two messages. After the second, caret and anchor
  // both stand at 2, behind "ok", with nothing selected.
  QTest::keyClicks(editor.box->editor(), "ok");
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1],
            (Message{Message::DraftAction{.action = {.edit = true, .caret = 2, .anchor = 2}}}));
  EXPECT_EQ(window.draft.text(), "ok") << "the box edits the window's own document";
}

}  // namespace
}  // namespace drevik::window
