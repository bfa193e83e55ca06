// Key presses through leaders to actions with their log lines, and the key bar.

#include <gtest/gtest.h>

#include "review/keypress.hpp"
#include "review/window_script.hpp"

namespace drevik::test {
namespace {

using keymap::Action;
using keymap::KeyPress;
using keymap::NamedKey;

// Builds a vim-style map with the plain edit style and the given overrides. A build warning fails
// the calling test, but the map is still returned and the script runs on, because the check is an
// EXPECT.
keymap::KeyMap keymap_with(config::StringMap keys) {
  auto built = keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, keys);
  EXPECT_TRUE(built.warnings.empty());
  return built.keymap;
}

using review::TextBox;

// One step of a script: the key, the text box that holds the keyboard (empty when none does), and
// the log line the press must leave.
struct Press {
  KeyPress press;
  std::optional<TextBox> text_box;
  std::string line;
};

// Each script gets a window of its own, so neither a pending leader nor log lines carry over from
// the script before.
TEST(ReviewKeys, PressesLeadersAndTheirLogLines) {
  struct Script {
    const char* what;
    config::StringMap keys;
    std::vector<Press> presses;
  };
  // The flag after the key is Shift and the next one is Ctrl, so this press is logged as
  // "Ctrl+Enter".
  const KeyPress ctrl_return{NamedKey::Enter, false, true, false};
  // The same key gives different lines depending on what came before: e is bottom right after g,
  // but comment_edit once the layer is used up. While a layer is pending, another leader can
  // replace it, as X does after g. That is also how the go layer stays reachable when g itself is
  // bound to top: a first g acts as top, but after w it opens go. A g typed in a text box opens
  // nothing, so the e after it is comment_edit again.
  const std::vector<Script> scripts{
      {"go layer",
       {},
       {{chr('g'), {}, "key g: opens go"},
        {chr('e'), {}, "key e: bottom"},
        {chr('e'), {}, "key e: comment_edit"}}},
      {"a layer lasts one key",
       {},
       {{chr('g'), {}, "key g: opens go"},
        {chr('q'), {}, "key q: nothing"},
        {chr('q'), {}, "key q: nothing"},
        {chr('g'), {}, "key g: opens go"},
        {chr('x', true), {}, "key X: opens check off"},
        {chr('f'), {}, "key f: toggle_read_file"}}},
      {"a text box",
       {},
       {{chr('j'), TextBox::Summary, "key j: a text box has it"},
        {chr('g'), TextBox::Summary, "key g: a text box has it"},
        {chr('e'), {}, "key e: comment_edit"},
        {ctrl_return, TextBox::Summary, "key Ctrl+Enter: submit"}}},
      // "Shift+]" is "]" itself (the keymap's tests refuse it as a second chord): a press of
      // the key matches the one chord with Shift held or not.
      {"a press of ] matches ] whatever its Shift",
       {{"file_next", "]"}},
       {{KeyPress{U']', true, false, false}, {}, "key ]: file_next"},
        {chr(']'), {}, "key ]: file_next"}}},
      {"a bare g",
       {{"top", "g"}},
       {{chr('g'), {}, "key g: top"},
        {chr('w'), {}, "key w: opens window"},
        {chr('g'), {}, "key g: opens go"},
        {chr('e'), {}, "key e: bottom"}}},
      {"modifiers never open a layer",
       {},
       {{KeyPress{U'g', false, true, false}, {}, "key Ctrl+g: nothing"},
        {chr('e'), {}, "key e: comment_edit"}}},
  };
  Store store;
  for (const Script& script : scripts) {
    Window w(Repo{"p"}, store.open(), keymap_with(script.keys));
    Lines expected;
    for (const Press& p : script.presses) {
      (void)w.press(p.press, p.text_box);
      expected.push_back(p.line);
    }
    // The whole log is compared in order, so a missing, extra or swapped line fails as well as a
    // wrong one.
    EXPECT_EQ(w.log, expected) << script.what;
    // Every script ends on a key that is not a leader, so a leader still pending here would have
    // outlived its one key.
    EXPECT_FALSE(w.state.pending_leader) << script.what;
  }
}

// Both scripts end on a key that does nothing in their style: j under emacs, x under arrows. Esc
// cancels under arrows but does nothing under emacs, where Ctrl+g cancels instead.
TEST(ReviewKeys, EmacsAndArrowsStylesAnswerTheirOwnChords) {
  // Takes a character or a named key. Shift on a letter shows as its capital in the log, so v with
  // Shift reads "Ctrl+V", while a named key spells it out, as in "Shift+PageDown".
  const auto ctrl = [](keymap::ChordKey key, bool shift = false) {
    return KeyPress{key, shift, true, false};
  };
  const auto named = [](NamedKey key, bool shift = false) {
    return KeyPress{key, shift, false, false};
  };
  const struct {
    config::KeyStyle style;
    std::vector<Press> presses;
  } scripts[] = {
      {config::KeyStyle::Emacs,
       {{ctrl(U'n'), {}, "key Ctrl+n: row_down"},
        {ctrl(U'p'), {}, "key Ctrl+p: row_up"},
        {ctrl(U'v', true), {}, "key Ctrl+V: page_up"},
        {ctrl(U's', true), {}, "key Ctrl+S: unread_next"},
        {ctrl(NamedKey::Space), {}, "key Ctrl+Space: select"},
        {chr('x'), {}, "key x: toggle_read"},
        {named(NamedKey::Esc), {}, "key Esc: nothing"},
        {ctrl(U'g'), TextBox::Summary, "key Ctrl+g: cancel"},
        {chr('j'), {}, "key j: nothing"}}},
      {config::KeyStyle::Arrows,
       {{named(NamedKey::Down), {}, "key Down: row_down"},
        {ctrl(NamedKey::Up), {}, "key Ctrl+Up: page_up"},
        {named(NamedKey::PageDown, true), {}, "key Shift+PageDown: unread_next"},
        {named(NamedKey::Space), {}, "key Space: toggle_read"},
        {chr('v'), {}, "key v: select"},
        {named(NamedKey::Esc), {}, "key Esc: cancel"},
        {chr('x'), {}, "key x: nothing"}}},
  };
  Store store;
  for (const auto& script : scripts) {
    Window w(Repo{"p"}, store.open(),
             keymap::build_keymap(script.style, config::EditStyle::Plain, {}).keymap);
    Lines expected;
    for (const Press& p : script.presses) {
      (void)w.press(p.press, p.text_box);
      expected.push_back(p.line);
    }
    EXPECT_EQ(w.log, expected) << static_cast<int>(script.style);
  }
}

// In a text box the key map's own `cancel` chord gives the keyboard back and drops nothing: the
// draft stays open with its text and the find bar stays open. Esc is that chord in the vim and
// arrows styles only; in the emacs style it is Ctrl+g, and a `[keys]` line can name another.
TEST(ReviewKeys, CancelChordInATextBoxOnlyLeavesTheBox) {
  const KeyPress esc{NamedKey::Esc, false, false, false};
  const KeyPress ctrl_g{U'g', false, true, false};
  const KeyPress ctrl_q{U'q', false, true, false};
  // The box and press go straight to the key handler, and line is the log text expected back.
  // Whether the box is left is derived from that text.
  struct Case {
    const char* what;
    config::KeyStyle style;
    config::StringMap keys;
    std::optional<TextBox> box;
    KeyPress press;
    std::string line;
  };
  const auto vim = config::KeyStyle::Vim;
  const auto emacs = config::KeyStyle::Emacs;
  const auto arrows = config::KeyStyle::Arrows;
  // This binding replaces the style's own chord instead of adding to it: under vim, Esc then stays
  // with the text box and only Ctrl+q cancels.
  const config::StringMap ctrl_q_keys{{"cancel", "Ctrl+q"}};
  const std::vector<Case> cases{
      {"vim, Esc in the draft box", vim, {}, TextBox::RemarkDraft, esc, "key Esc: cancel"},
      {"arrows, Esc in the find box", arrows, {}, TextBox::Search, esc, "key Esc: cancel"},
      {"vim, Esc in the summary box", vim, {}, TextBox::Summary, esc, "key Esc: cancel"},
      {"vim, Shift+Esc in the draft box",
       vim,
       {},
       TextBox::RemarkDraft,
       KeyPress{NamedKey::Esc, true, false, false},
       "key Shift+Esc: a text box has it"},
      {"vim, Ctrl+g in the draft box",
       vim,
       {},
       TextBox::RemarkDraft,
       ctrl_g,
       "key Ctrl+g: a text box has it"},
      {"emacs, Esc in the draft box",
       emacs,
       {},
       TextBox::RemarkDraft,
       esc,
       "key Esc: a text box has it"},
      {"emacs, Esc in the find box", emacs, {}, TextBox::Search, esc, "key Esc: a text box has it"},
      {"emacs, Ctrl+g in the draft box",
       emacs,
       {},
       TextBox::RemarkDraft,
       ctrl_g,
       "key Ctrl+g: cancel"},
      {"emacs, Ctrl+g in the find box", emacs, {}, TextBox::Search, ctrl_g, "key Ctrl+g: cancel"},
      {"Ctrl+q bound, Esc in the draft box", vim, ctrl_q_keys, TextBox::RemarkDraft, esc,
       "key Esc: a text box has it"},
      {"Ctrl+q bound, Ctrl+q in the draft box", vim, ctrl_q_keys, TextBox::RemarkDraft, ctrl_q,
       "key Ctrl+q: cancel"},
      {"Ctrl+q bound, Ctrl+q in the summary box", vim, ctrl_q_keys, TextBox::Summary, ctrl_q,
       "key Ctrl+q: cancel"},
  };
  for (const Case& c : cases) {
    const auto keymap = keymap::build_keymap(c.style, config::EditStyle::Plain, c.keys).keymap;
    // Taken from the expected line so the two cannot disagree: "key Ctrl+q: cancel" gives true,
    // "key Esc: a text box has it" gives false.
    const bool leaves = c.line.ends_with(": cancel");
    Store store;
    Window w(Repo{"p"}, store.open(), keymap);
    w.deliver("ResolveRevset");
    (void)w.key(Action::search);
    (void)w.key(Action::comment_commit);
    // Both must be open before the press. Outside a text box, cancel drops an open draft first and
    // closes the find bar on the next press, so either one going missing afterwards would show
    // that cancel had acted.
    ASSERT_TRUE(w.state.draft && w.state.search.open) << c.what;
    (void)w.apply(ReviewChange::DraftEdited{.text = "half a thought"});
    // Called directly, not through the window's press, because the log line, the leaves_box flag
    // and the effects are all checked on the outcome.
    const auto outcome = review::handle_key(w.state, c.press, c.box);
    EXPECT_EQ(outcome.log_line, c.line) << c.what;
    EXPECT_EQ(outcome.leaves_box, leaves) << c.what;
    EXPECT_TRUE(outcome.effects.empty()) << c.what;
    ASSERT_TRUE(w.state.draft) << c.what;
    EXPECT_EQ(w.state.draft->text, "half a thought") << c.what;
    EXPECT_TRUE(w.state.search.open) << c.what;
    // The lookup by itself must agree with the handler: cancel for the chord that leaves the box,
    // no action for a key the box keeps.
    EXPECT_EQ(review::text_box_action(keymap, c.press),
              leaves ? std::optional(Action::cancel) : std::nullopt)
        << c.what;
  }
}

// A leader press has no effects and only leaves the layer pending. The key after it returns the
// effects of its action, here the move to the next commit.
TEST(ReviewKeys, KeyEffectsAreTheActionsEffects) {
  Store store;
  Window w(Repo{"p"}, store.open());
  w.deliver("ResolveRevset");
  EXPECT_EQ(w.press(chr('g')), (Lines{}));
  EXPECT_TRUE(w.state.pending_leader);
  EXPECT_EQ(w.press(chr('c')),
            (Lines{"Reveal commits", "Reveal files", "RenderNext src/parse.cc"}));
  EXPECT_EQ(w.state.run_first, 1U);
  EXPECT_EQ(w.press(chr('j'), TextBox::Summary), (Lines{}));
  // In the summary box j belongs to the text, so the run stays on commit 1.
  EXPECT_EQ(w.state.run_first, 1U);
}

// A modifier prefix shared by both chords is written once, so "Ctrl+n" and "Ctrl+p" give
// "Ctrl+n/p". When Shift is the only difference it goes in brackets, as in "[Shift]+F3". A capital
// letter counts as a key of its own, hence "Ctrl+v/V".
TEST(ReviewKeys, JoinedPairTexts) {
  struct Case {
    std::string_view a, b, joined;
  };
  for (const Case& c : {Case{"j", "k", "j/k"}, Case{"Ctrl+n", "Ctrl+p", "Ctrl+n/p"},
                        Case{"Ctrl+Tab", "Ctrl+Shift+Tab", "Ctrl+[Shift]+Tab"},
                        Case{"F3", "Shift+F3", "[Shift]+F3"},
                        Case{"Shift+PageDown", "Shift+PageUp", "Shift+PageDown/PageUp"},
                        Case{"Ctrl+v", "Ctrl+V", "Ctrl+v/V"}, Case{"N", "P", "N/P"}}) {
    EXPECT_EQ(review::join_pair_texts(c.a, c.b), c.joined) << c.a << " " << c.b;
  }
}

// Flattens each hint to "text caption (action)", in bar order. A joined pair names just one
// action, so j/k shows as row_down.
Lines bar_of(const review::ReviewState& state) {
  Lines lines;
  for (const auto& hint : review::draw_bar(state)) {
    lines.push_back(
        fmt::format("{} {} ({})", hint.text, hint.caption, keymap::action_name(hint.action)));
  }
  return lines;
}

TEST(ReviewKeys, TheKeyBar) {
  Store store;
  Window w(Repo{"p"}, store.open());
  w.deliver("ResolveRevset");
  // The commits need their keys first, since a run whose commits are not keyed cannot be ticked
  // off.
  w.settle({"KeyCommit"});
  // The full list is compared, so order counts. A hint ending in "…" stands for a leader and
  // carries one action of its layer, such as top for g.
  EXPECT_EQ(
      bar_of(w.state),
      (Lines{"Ctrl+[Shift]+Tab next/prev panel (panel_next)", "j/k down/up (row_down)",
             "J/K page down/up (page_down)", "N/P next/prev unread (unread_next)",
             "Enter open (open)", "x check off (toggle_read)", "]/[ next/prev file (file_next)",
             "c comment (comment)", "Ctrl+Enter submit (submit)", "X check… (toggle_read_file)",
             "g go… (top)", "C comment… (comment_file)", "D decide… (decide_approve)",
             "w window… (toggle_wrap)"}));
  // On a diff with matches: the match pair, the copy leader and cancel join the bar.
  w.state.search.open = true;
  (void)w.apply(ReviewChange::ClickFile{0});
  // The diff has to arrive before the query is typed, so that the search has rows to match.
  w.deliver("RenderDiff");
  w.state.focus = review::Panel::DiffPanel;
  (void)w.apply(ReviewChange::SearchEdited{"same"});
  // These hints are looked up one by one, so their place in the bar is not pinned.
  const Lines diff_bar = bar_of(w.state);
  EXPECT_NE(std::ranges::find(diff_bar, "[Shift]+F3 next/prev match (search_next)"),
            diff_bar.end());
  EXPECT_NE(std::ranges::find(diff_bar, "y copy… (copy_path)"), diff_bar.end());
  EXPECT_NE(std::ranges::find(diff_bar, "Esc cancel (cancel)"), diff_bar.end());

  // Under the leader g every action of the go layer shows, with its key alone.
  (void)w.press(chr('g'));
  EXPECT_EQ(bar_of(w.state),
            (Lines{"g top (top)", "e bottom (bottom)", "c/C next/prev commit (commit_next)"}));
  (void)w.press(KeyPress{NamedKey::Esc, false, false, false});
  // Esc names no action in the go layer, yet pressing it still ends the layer.
  EXPECT_FALSE(w.state.pending_leader);
}

}  // namespace
}  // namespace drevik::test
