/*
 * Checks how chords are parsed, printed, compared and matched, how a key map is built from a style
 * and [keys] lines, and how presses are looked up in it. Many tests are tables of cases run
 * through one loop, with a message that tells which row failed. The parse table builds its
 * expected chords by hand through key and led, while later tests rely on parse_chord for theirs.
 * When several tests fail together, the parse test is therefore the one to look at first.
 */
#include "keymap/keymap.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace drevik::keymap {
namespace {

using config::EditStyle;
using config::KeyStyle;

// The flags come in the order shift, ctrl, alt, the same as in KeyPress. `shift_must_match` stays
// true for ASCII letters and named keys; characters such as "]" or "&" pass false, because a press
// of them matches with or without Shift.
Chord key(ChordKey k, bool shift = false, bool ctrl = false, bool alt = false,
          bool shift_must_match = true) {
  Chord c;
  c.key = k;
  c.shift = shift;
  c.ctrl = ctrl;
  c.alt = alt;
  c.shift_must_match = shift_must_match;
  return c;
}

// Puts a leader in front of a finished chord. The leader is given as its lower-case character plus
// a Shift flag, so "C f" is led(U'c', true, key(U'f')).
Chord led(char32_t leader, bool leader_shift, Chord c) {
  c.leader = leader;
  c.leader_shift = leader_shift;
  return c;
}

// Each binding as "action=chord text", in map order.
std::vector<std::string> listing(const KeyMap& map) {
  std::vector<std::string> out;
  for (const KeyBinding& b : map.bindings) {
    out.push_back(std::string(action_name(b.action)) + "=" + chord_text(b));
  }
  return out;
}

TEST(ChordTest, TextsParseToChordsOrNothing) {
  struct Case {
    std::string_view text;
    std::optional<Chord> chord;
  };
  // An upper-case letter is the lower-case key with Shift, so "J", "Shift+j" and "Shift+J" all
  // have to give this one chord.
  const Chord J = key(U'j', true);
  const Chord ge = led(U'g', false, key(U'e'));
  // The rows fix the grammar. Modifier names are case-sensitive and come in the order Ctrl, Alt,
  // Shift, so "Alt+Ctrl+x" is refused. A leader carries no Ctrl, is not a digit, and has exactly
  // one chord after it. Two spaces between leader and chord are accepted, a trailing space is not.
  // In "Ctrl++" the last plus is the key itself, while "Ctrl+" has no key. Control characters and
  // bytes that are not UTF-8 are refused.
  const Case cases[] = {
      {"J", J},
      {"Shift+j", J},
      {"Shift+J", J},
      {"Ctrl+Shift+v", key(U'v', true, true)},
      {"C f", led(U'c', true, key(U'f'))},
      {"g Ctrl+x", led(U'g', false, key(U'x', false, true))},
      {"Ctrl+g x", std::nullopt},
      {"g g e", std::nullopt},
      {"Alt+Ctrl+x", std::nullopt},
      {"Shift+Ctrl+x", std::nullopt},
      {"Ctrl+Alt+Shift+Tab", key(NamedKey::Tab, true, true, true)},
      {"ctrl+x", std::nullopt},
      {"G e f", std::nullopt},
      {"gg e", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"g  e", ge},
      {"g e", ge},
      {"g e ", std::nullopt},
      {"]", key(U']', false, false, false, false)},
      {"Shift+]", key(U']', false, false, false, false)},
      {"Shift+&", key(U'&', false, false, false, false)},
      {"\xff", std::nullopt},
      {"g \xe9", std::nullopt},
      {"\x1b", std::nullopt},
      {"Ctrl+\x7f", std::nullopt},
      {"é", key(U'é', false, false, false, false)},
      {"\t", std::nullopt},
      {"ab", std::nullopt},
      {"esc", std::nullopt},
      {"PgUp", std::nullopt},
      {"Esc", key(NamedKey::Esc)},
      {"Escape", key(NamedKey::Esc)},
      {"Return", key(NamedKey::Enter)},
      {"ArrowUp", key(NamedKey::Up)},
      {"ArrowDown", key(NamedKey::Down)},
      {"ArrowLeft", key(NamedKey::Left)},
      {"ArrowRight", key(NamedKey::Right)},
      {"Shift+F3", key(NamedKey::F3, true)},
      {"F12", key(NamedKey::F12)},
      {"Ctrl+", std::nullopt},
      {"Ctrl++", key(U'+', false, true, false, false)},
      {"1 x", std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing optionals checks refusal and value in one step. The quotes in the message make an
    // empty or blank text recognisable.
    EXPECT_EQ(parse_chord(c.text), c.chord) << '"' << c.text << '"';
  }
}

TEST(ChordTest, SameChordComparesLeadersKeysAndFlags) {
  // The parse results are dereferenced unchecked throughout this test, so only texts known to
  // parse may be used: an empty optional would be undefined behaviour, not a failed expectation.
  const Chord bracket = *parse_chord("]");
  EXPECT_TRUE(same_chord(bracket, *parse_chord("Shift+]")));
  EXPECT_TRUE(same_chord(*parse_chord("g e"), *parse_chord("g  e")));
  // These two differ only in the leader's Shift, the next two only in having a leader at all.
  EXPECT_FALSE(same_chord(*parse_chord("X f"), *parse_chord("x f")));
  EXPECT_FALSE(same_chord(*parse_chord("x"), *parse_chord("x f")));
  // Both still match a press of the key, whatever its Shift state.
  for (bool shift : {false, true}) {
    const KeyPress press{U']', shift, false, false};
    EXPECT_TRUE(press_matches(bracket, press));
    EXPECT_TRUE(press_matches(*parse_chord("Shift+]"), press));
  }
  // For a letter Shift has to agree, since j with Shift is the chord "J"; a missing Ctrl is not
  // forgiven either.
  EXPECT_FALSE(press_matches(*parse_chord("j"), KeyPress{U'j', true, false, false}));
  EXPECT_FALSE(press_matches(*parse_chord("Ctrl+g"), KeyPress{U'g', false, false, false}));
}

TEST(ChordTest, KeyLeaderAndChordTexts) {
  struct Case {
    std::string got;
    std::string_view want;
  };
  // key_text takes shift, ctrl, alt, but prints Ctrl, Alt, Shift. Shift shows in three ways: as
  // upper case on a letter ("Ctrl+V"), as a word on a named key ("Ctrl+Shift+Tab"), and not at all
  // on "]". Texts with several spellings print as one, so "Return" comes back as "Enter" and
  // "Shift+n" as "N".
  const Case cases[] = {
      {key_text(U'v', true, true, false), "Ctrl+V"},
      {key_text(NamedKey::Tab, true, true, false), "Ctrl+Shift+Tab"},
      {key_text(NamedKey::Tab, true, true, true), "Ctrl+Alt+Shift+Tab"},
      {key_text(U']', true, false, false), "]"},
      {key_text(U'x', false, false, true), "Alt+x"},
      {key_text(NamedKey::Tab, true, false, false), "Shift+Tab"},
      {key_text(NamedKey::PageDown, false, false, false), "PageDown"},
      {leader_text(U'c', true), "C"},
      {leader_text(U'g', false), "g"},
      {chord_text(*parse_chord("g e")), "g e"},
      {chord_text(*parse_chord("C f")), "C f"},
      {chord_text(*parse_chord("Ctrl+Shift+Tab")), "Ctrl+Shift+Tab"},
      {chord_text(*parse_chord("N")), "N"},
      {chord_text(*parse_chord("Shift+n")), "N"},
      {chord_text(*parse_chord("Ctrl+Shift+v")), "Ctrl+V"},
      {chord_text(*parse_chord("g Ctrl+x")), "g Ctrl+x"},
      {chord_text(*parse_chord("Return")), "Enter"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

// The 42 actions as the key bar and the [keys] table know them: id order, name, caption, layer
// and the default chord of each style, written out rather than read back from the program.
struct ActionRow {
  std::string_view name, caption;
  Layer layer;
  // Chords in the notation of the [keys] table, parsed only when the test runs. The three styles
  // stand in the same order as `maps` and `chords` in the test below.
  std::string_view vim, emacs, arrows;
};
constexpr Layer B = Layer::Base;
// A row's position is its action's id, so a new action needs its row at the same place as in the
// enum.
const ActionRow action_table[] = {
    {"panel_next", "next panel", B, "Ctrl+Tab", "Ctrl+Tab", "Ctrl+Tab"},
    {"panel_prev", "prev panel", B, "Ctrl+Shift+Tab", "Ctrl+Shift+Tab", "Ctrl+Shift+Tab"},
    {"row_down", "down", B, "j", "Ctrl+n", "Down"},
    {"row_up", "up", B, "k", "Ctrl+p", "Up"},
    {"page_down", "page down", B, "J", "Ctrl+v", "Ctrl+Down"},
    {"page_up", "page up", B, "K", "Ctrl+Shift+v", "Ctrl+Up"},
    {"hunk_next", "next hunk", B, "n", "Ctrl+s", "PageDown"},
    {"hunk_prev", "prev hunk", B, "p", "Ctrl+r", "PageUp"},
    {"unread_next", "next unread", B, "N", "Ctrl+Shift+s", "Shift+PageDown"},
    {"unread_prev", "prev unread", B, "P", "Ctrl+Shift+r", "Shift+PageUp"},
    {"search", "search", B, "/", "/", "/"},
    {"search_next", "next match", B, "F3", "F3", "F3"},
    {"search_prev", "prev match", B, "Shift+F3", "Shift+F3", "Shift+F3"},
    {"select", "select", B, "v", "Ctrl+Space", "v"},
    {"open", "open", B, "Enter", "Enter", "Enter"},
    {"more_above", "more above", B, "Shift+Enter", "Shift+Enter", "Shift+Enter"},
    {"toggle_read", "check off", B, "x", "x", "Space"},
    {"toggle_read_file", "this file", Layer::CheckOff, "X f", "X f", "X f"},
    {"toggle_read_commit", "the commits", Layer::CheckOff, "X c", "X c", "X c"},
    {"top", "top", Layer::Go, "g g", "g g", "g g"},
    {"bottom", "bottom", Layer::Go, "g e", "g e", "g e"},
    {"file_next", "next file", B, "]", "]", "]"},
    {"file_prev", "prev file", B, "[", "[", "["},
    {"commit_next", "next commit", Layer::Go, "g c", "g c", "g c"},
    {"commit_prev", "prev commit", Layer::Go, "g C", "g C", "g C"},
    {"comment", "comment", B, "c", "c", "c"},
    {"comment_file", "this file", Layer::CommentOn, "C f", "C f", "C f"},
    {"comment_commit", "the commits", Layer::CommentOn, "C c", "C c", "C c"},
    {"comment_delete", "take back", B, "d", "d", "d"},
    {"comment_edit", "edit", B, "e", "e", "e"},
    {"decide_approve", "approve", Layer::Decide, "D a", "D a", "D a"},
    {"decide_changes", "request changes", Layer::Decide, "D r", "D r", "D r"},
    {"decide_comment", "comment", Layer::Decide, "D c", "D c", "D c"},
    {"copy_path", "the path", Layer::Copy, "y p", "y p", "y p"},
    {"copy_lines", "the lines", Layer::Copy, "y y", "y y", "y y"},
    {"toggle_wrap", "wrap", Layer::Window, "w w", "w w", "w w"},
    {"toggle_split", "split", Layer::Window, "w s", "w s", "w s"},
    {"toggle_compare", "compare", Layer::Window, "w p", "w p", "w p"},
    {"toggle_nav", "commits panel", Layer::Window, "w c", "w c", "w c"},
    {"toggle_review", "review panel", Layer::Window, "w r", "w r", "w r"},
    {"submit", "submit", B, "Ctrl+Enter", "Ctrl+Enter", "Ctrl+Enter"},
    {"cancel", "cancel", B, "Esc", "Ctrl+g", "Esc"},
};

TEST(KeymapTest, ActionsHaveTheirIdsNamesCaptionsLayersAndDefaultChords) {
  // An assertion rather than an expectation, because the loop below indexes this table by id up to
  // action_count.
  ASSERT_EQ(std::size(action_table), action_count);
  const KeyMap maps[] = {build_keymap(KeyStyle::Vim, EditStyle::Plain, {}).keymap,
                         build_keymap(KeyStyle::Emacs, EditStyle::Plain, {}).keymap,
                         build_keymap(KeyStyle::Arrows, EditStyle::Plain, {}).keymap};
  for (std::size_t id = 0; id < action_count; ++id) {
    const ActionRow& row = action_table[id];
    const Action action = all_actions()[id];
    // Shows that all_actions() lists the actions in enum order, which the lookup by position
    // relies on.
    EXPECT_EQ(static_cast<std::size_t>(action), id) << row.name;
    EXPECT_EQ(action_name(action), row.name) << id;
    EXPECT_EQ(action_from_name(row.name), action) << row.name;
    EXPECT_EQ(action_caption(action), row.caption) << row.name;
    EXPECT_EQ(action_layer(action), row.layer) << row.name;
    const std::string_view chords[] = {row.vim, row.emacs, row.arrows};
    for (std::size_t style = 0; style < 3; ++style) {
      // The search takes the first binding of the action. It must be found before it is
      // dereferenced, hence the assertion that follows.
      const auto bound = std::ranges::find(maps[style].bindings, action, &KeyBinding::action);
      ASSERT_NE(bound, maps[style].bindings.end()) << row.name << " in style " << style;
      // Turning the binding into an optional Chord leaves its action out of the comparison. A
      // table text that does not parse gives an empty optional and so fails here as well.
      EXPECT_EQ(std::optional<Chord>(*bound), parse_chord(chords[style]))
          << row.name << " in style " << style << " is " << chord_text(*bound);
    }
  }
  // Names are case-sensitive: "cancel" is an action, "Cancel" is not.
  EXPECT_EQ(action_from_name("Cancel"), std::nullopt);
}

TEST(KeymapTest, EachStyleWithoutKeysBindsItsElevenThenTheCommonOnes) {
  // One list serves all three styles, since they differ in the chords of the first eleven actions
  // and not in the order of the bindings.
  const std::vector<std::string_view> order = {
      // The style's own eleven.
      "row_down", "row_up", "hunk_next", "hunk_prev", "page_down", "page_up", "unread_next",
      "unread_prev", "select", "toggle_read", "cancel",
      // The 31 every style shares.
      "panel_next", "panel_prev", "open", "more_above", "file_next", "file_prev", "search",
      "search_next", "search_prev", "comment", "comment_delete", "comment_edit", "comment_file",
      "comment_commit", "toggle_read_file", "toggle_read_commit", "decide_approve",
      "decide_changes", "decide_comment", "submit", "top", "bottom", "commit_next", "commit_prev",
      "toggle_wrap", "toggle_split", "toggle_compare", "toggle_nav", "toggle_review", "copy_path",
      "copy_lines"};
  for (KeyStyle style : {KeyStyle::Vim, KeyStyle::Emacs, KeyStyle::Arrows}) {
    // The Emacs edit style is passed with every key style, to show that it is stored as given and
    // does not depend on the keys.
    const BuiltKeyMap built = build_keymap(style, EditStyle::Emacs, {});
    EXPECT_EQ(built.warnings, std::vector<std::string>{});
    EXPECT_EQ(built.keymap.edit_style, EditStyle::Emacs);
    std::vector<std::string_view> names;
    for (const KeyBinding& b : built.keymap.bindings) {
      names.push_back(action_name(b.action));
    }
    // Comparing the whole list catches a missing, a doubled and a misplaced binding alike.
    EXPECT_EQ(names, order) << static_cast<int>(style);
  }
}

TEST(KeymapTest, KeysLinesOverTheDefaults) {
  struct Case {
    std::string what;
    config::StringMap keys;
    // Compared whole and in order, so a warning too many fails just like a missing one.
    std::vector<std::string> warnings;
    // The first bindings of the map, then whether these actions are bound at all.
    std::vector<std::string> first;
    std::vector<std::pair<Action, bool>> bound;
  };
  // Accepted lines come first in the map and the Vim defaults follow. In the first row toggle_wrap
  // takes "j", so row_down loses its only key and the map starts with "toggle_wrap=j", "row_up=k".
  // Lines are taken in name order, so of two lines on "G" bottom wins over top. Expected warnings
  // in raw strings hold literal backslashes: control characters from a name or chord must appear
  // escaped, not as the bytes themselves. The U+FFFD row is an ordinary string because it needs
  // the character itself.
  const Case cases[] = {
      {"a default taken by a [keys] line",
       {{"toggle_wrap", "j"}},
       {R"([keys] row_down: "j" is taken by toggle_wrap, so row_down has no key)"},
       {"toggle_wrap=j", "row_up=k"},
       {{Action::row_down, false}, {Action::toggle_wrap, true}}},
      {"two lines on one chord, taken in name order",
       {{"top", "G"}, {"bottom", "G"}},
       {R"([keys] top: "G" is already bound to bottom, so this line is ignored)"},
       {"bottom=G", "row_down=j"},
       {{Action::top, true}}},
      {"an unknown name, a chord that does not parse and a good line",
       {{"scroll", "j"}, {"search", "Ctrl+"}, {"submit", "Ctrl+s"}},
       {R"([keys] scroll: no action by that name)",
        R"([keys] search: "Ctrl+" is not a chord this understands)"},
       {"submit=Ctrl+s", "row_down=j"},
       {{Action::search, true}, {Action::submit, true}}},
      {"quotes, backslashes and control characters in a refused chord",
       {{"open", "a\"\\\t\n\x1b"}},
       {R"([keys] open: "a\"\\\t\n\x1b" is not a chord this understands)"},
       {"row_down=j"},
       {{Action::open, true}}},
      {"Shift+& and & are one chord, as one press matches both",
       {{"top", "Shift+&"}, {"bottom", "&"}},
       {R"([keys] top: "Shift+&" is already bound to bottom, so this line is ignored)"},
       {"bottom=&", "row_down=j"},
       {{Action::top, true}}},
      {"a chord that is not UTF-8 is refused, shown with U+FFFD",
       {{"submit", "\xff"}},
       {"[keys] submit: \"\uFFFD\" is not a chord this understands"},
       {"row_down=j"},
       {{Action::submit, true}}},
      {"a name that would write escape sequences to the terminal",
       {{"\x1b]0;owned\x07scroll", "j"}},
       {R"([keys] \x1b]0;owned\x07scroll: no action by that name)"},
       {"row_down=j"},
       {}},
  };
  for (const Case& c : cases) {
    const BuiltKeyMap built = build_keymap(KeyStyle::Vim, EditStyle::Plain, c.keys);
    EXPECT_EQ(built.warnings, c.warnings) << c.what;
    const std::vector<std::string> got = listing(built.keymap);
    // Without this the range built from the first bindings below could run past the end of `got`.
    ASSERT_GE(got.size(), c.first.size()) << c.what;
    // Only the start of the map is compared; the order of the defaults is checked by the test
    // without [keys] lines.
    EXPECT_EQ(
        std::vector<std::string>(got.begin(), got.begin() + static_cast<long>(c.first.size())),
        c.first)
        << c.what;
    // A refused line leaves its action on the default chord, so `search` stays bound after "Ctrl+"
    // was refused. In these cases only row_down, whose default was taken by another action, ends
    // up without a key.
    for (const auto& [action, is_bound] : c.bound) {
      const bool found = std::any_of(built.keymap.bindings.begin(), built.keymap.bindings.end(),
                                     [&](const KeyBinding& b) { return b.action == action; });
      EXPECT_EQ(found, is_bound) << c.what << ": " << action_name(action);
    }
  }
  // The refused line keeps top's default; the accepted one drops bottom's.
  const BuiltKeyMap both =
      build_keymap(KeyStyle::Vim, EditStyle::Plain, {{"top", "G"}, {"bottom", "G"}});
  const std::vector<std::string> got = listing(both.keymap);
  EXPECT_EQ(std::count(got.begin(), got.end(), "top=g g"), 1);
  EXPECT_EQ(std::count(got.begin(), got.end(), "bottom=g e"), 0);
  // The line for bottom replaces its default instead of adding to it, so there is still one
  // binding for each of the 42 actions.
  EXPECT_EQ(got.size(), 42u);
}

// An empty result does not mean that the key is unbound. In the Vim map Esc, Ctrl+Tab and j belong
// to cancel, panel_next and row_down, yet lookup_binding reports none of them, while it does find
// Ctrl+g in the Emacs map and Ctrl+Enter in the Vim one.
TEST(KeymapTest, LookupBindingFindsOnlyTheWindowsKeys) {
  const KeyMap emacs = build_keymap(KeyStyle::Emacs, EditStyle::Plain, {}).keymap;
  const KeyMap vim = build_keymap(KeyStyle::Vim, EditStyle::Plain, {}).keymap;
  EXPECT_EQ(lookup_binding(emacs, KeyPress{U'g', false, true, false}), Action::cancel);
  EXPECT_EQ(lookup_binding(vim, KeyPress{NamedKey::Esc, false, false, false}), std::nullopt);
  EXPECT_EQ(lookup_binding(vim, KeyPress{NamedKey::Enter, false, true, false}), Action::submit);
  EXPECT_EQ(lookup_binding(vim, KeyPress{NamedKey::Tab, false, true, false}), std::nullopt);
  EXPECT_EQ(lookup_binding(vim, KeyPress{U'j', false, false, false}), std::nullopt);
}

TEST(KeymapTest, LeaderLayerTakesTheFirstBindingOfTheLeader) {
  const KeyMap vim = build_keymap(KeyStyle::Vim, EditStyle::Plain, {}).keymap;
  // The last argument is the leader's Shift, so this asks about "X".
  EXPECT_EQ(leader_layer(vim, U'x', true), Layer::CheckOff);
  // Plain x is the whole chord of toggle_read here and leads nothing.
  EXPECT_EQ(leader_layer(vim, U'x', false), std::nullopt);
  EXPECT_EQ(leader_layer(vim, U'g', false), Layer::Go);
  EXPECT_EQ(leader_layer(vim, U'g', true), std::nullopt);
  EXPECT_EQ(leader_layer(vim, U'c', true), Layer::CommentOn);
  // A [keys] line comes first in the map, so its action's layer wins.
  const KeyMap moved =
      build_keymap(KeyStyle::Vim, EditStyle::Plain, {{"toggle_wrap", "g x"}}).keymap;
  // toggle_wrap moved from "w w" to "g x" and kept its own layer, Window. It now stands before top
  // and bottom in the map, so the leader g reports Window although those two are still in Go.
  EXPECT_EQ(leader_layer(moved, U'g', false), Layer::Window);
  // The leader w keeps its layer through the bindings that remain on it, such as "w s".
  EXPECT_EQ(leader_layer(moved, U'w', false), Layer::Window);
}

TEST(KeymapTest, TextBoxCommands) {
  using K = TextBoxCommand::Kind;
  struct Case {
    EditStyle style;
    KeyPress press;
    TextBoxCommand want;
  };
  // A press lists key, shift, ctrl, alt, and an empty command means that the style leaves the
  // press alone. Plain refuses Ctrl+k once Shift is held, while Emacs still takes Ctrl+Shift+f as
  // a move to the right. Ctrl and Alt together give nothing in Emacs. Ctrl and Alt also separate
  // commands on one key: with v they page down and up, with w they cut and copy.
  const Case cases[] = {
      {EditStyle::Plain, {U'k', true, true, false}, {}},
      {EditStyle::Plain, {U'k', false, true, false}, {K::Kill, Motion::LineEnd}},
      {EditStyle::Plain, {U'u', false, true, false}, {K::Kill, Motion::LineStart}},
      {EditStyle::Plain, {NamedKey::Backspace, false, true, false}, {K::DeleteWordBefore}},
      {EditStyle::Plain, {NamedKey::Delete, false, true, false}, {K::DeleteWordAfter}},
      {EditStyle::Plain, {U'a', false, true, false}, {}},
      {EditStyle::Plain, {U'b', false, false, true}, {}},
      {EditStyle::Emacs, {U'f', true, true, false}, {K::Move, Motion::Right}},
      {EditStyle::Emacs, {U'a', false, true, false}, {K::Move, Motion::LineStart}},
      {EditStyle::Emacs, {U'd', false, true, false}, {K::DeleteCharAfter}},
      {EditStyle::Emacs, {U'd', false, false, true}, {K::Kill, Motion::WordRight}},
      {EditStyle::Emacs, {U'v', false, true, false}, {K::Move, Motion::PageDown}},
      {EditStyle::Emacs, {U'v', false, false, true}, {K::Move, Motion::PageUp}},
      {EditStyle::Emacs, {U'w', false, true, false}, {K::Cut}},
      {EditStyle::Emacs, {U'w', false, false, true}, {K::Copy}},
      {EditStyle::Emacs, {U'y', false, true, false}, {K::Paste}},
      {EditStyle::Emacs, {U'<', true, false, true}, {K::Move, Motion::DocumentStart}},
      {EditStyle::Emacs, {U'>', true, false, true}, {K::Move, Motion::DocumentEnd}},
      {EditStyle::Emacs, {NamedKey::Backspace, false, false, true}, {K::Kill, Motion::WordLeft}},
      {EditStyle::Emacs, {NamedKey::Backspace, false, true, false}, {K::DeleteWordBefore}},
      {EditStyle::Emacs, {U'k', false, true, false}, {K::Kill, Motion::LineEnd}},
      {EditStyle::Emacs, {U'f', false, true, true}, {}},
      {EditStyle::Emacs, {U'f', false, false, false}, {}},
      {EditStyle::Emacs, {U'k', false, false, true}, {}},
  };
  for (const Case& c : cases) {
    // The message names the press but not the style, and Ctrl+k is in the table under both, so the
    // expected command has to tell those rows apart.
    EXPECT_EQ(text_box_command(c.style, c.press), c.want)
        << key_text(c.press.key, c.press.shift, c.press.ctrl, c.press.alt);
  }
}

TEST(KeymapTest, LayersHaveTheirWords) {
  // Each layer has two texts: the first is its name, the second the hint ending in an ellipsis.
  // They are not always built from the same words, as "comment on" and "comment…" show, so both
  // are written out.
  const std::pair<Layer, std::pair<std::string_view, std::string_view>> layers[] = {
      {Layer::Go, {"go", "go…"}},
      {Layer::CommentOn, {"comment on", "comment…"}},
      {Layer::CheckOff, {"check off", "check…"}},
      {Layer::Decide, {"decide", "decide…"}},
      {Layer::Window, {"window", "window…"}},
      {Layer::Copy, {"copy", "copy…"}}};
  for (const auto& [layer, words] : layers) {
    EXPECT_EQ(layer_name(layer), words.first);
    EXPECT_EQ(layer_hint(layer), words.second) << words.first;
  }
  // Base is checked apart from the table, as its hint is empty; its name is not checked here.
  EXPECT_EQ(layer_hint(Layer::Base), "");
}

}  // namespace
}  // namespace drevik::keymap
