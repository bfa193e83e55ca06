/*
 * Builds the table of key chords for the application's actions and answers questions about it.
 * Chord text is parsed into a leader, modifiers and a key. build_keymap takes the user's lines
 * first and then the defaults of the chosen style for the actions still without a line, turning
 * conflicts into warnings instead of failing. Names, captions and key names live in tables indexed
 * by enum value, so the order of their rows is part of their meaning. Text boxes go their own way:
 * text_box_command reads a press from fixed rules, and lookup_binding answers for submit and
 * cancel alone.
 */
#include "keymap/keymap.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/utf8.hpp"

namespace drevik::keymap {

namespace {

// What is fixed about an action whatever the key style: the name used in [keys] lines, the caption
// and the layer that leader_layer reports for its leader.
struct ActionInfo {
  std::string_view name;
  std::string_view caption;
  Layer layer;
};

// Row i describes the action with value i: lookups index by the value, and action_from_name turns
// the index back into an action. A new action needs its row at the same position. The array type
// refuses too many rows, but a missing row leaves an empty one at the end and swapped rows still
// compile.
constexpr std::array<ActionInfo, action_count> action_table{{
    {"panel_next", "next panel", Layer::Base},
    {"panel_prev", "prev panel", Layer::Base},
    {"row_down", "down", Layer::Base},
    {"row_up", "up", Layer::Base},
    {"page_down", "page down", Layer::Base},
    {"page_up", "page up", Layer::Base},
    {"hunk_next", "next hunk", Layer::Base},
    {"hunk_prev", "prev hunk", Layer::Base},
    {"unread_next", "next unread", Layer::Base},
    {"unread_prev", "prev unread", Layer::Base},
    {"search", "search", Layer::Base},
    {"search_next", "next match", Layer::Base},
    {"search_prev", "prev match", Layer::Base},
    {"select", "select", Layer::Base},
    {"open", "open", Layer::Base},
    {"more_above", "more above", Layer::Base},
    {"toggle_read", "check off", Layer::Base},
    {"toggle_read_file", "this file", Layer::CheckOff},
    {"toggle_read_commit", "the commits", Layer::CheckOff},
    {"top", "top", Layer::Go},
    {"bottom", "bottom", Layer::Go},
    {"file_next", "next file", Layer::Base},
    {"file_prev", "prev file", Layer::Base},
    {"commit_next", "next commit", Layer::Go},
    {"commit_prev", "prev commit", Layer::Go},
    {"comment", "comment", Layer::Base},
    {"comment_file", "this file", Layer::CommentOn},
    {"comment_commit", "the commits", Layer::CommentOn},
    {"comment_delete", "take back", Layer::Base},
    {"comment_edit", "edit", Layer::Base},
    {"decide_approve", "approve", Layer::Decide},
    {"decide_changes", "request changes", Layer::Decide},
    {"decide_comment", "comment", Layer::Decide},
    {"copy_path", "the path", Layer::Copy},
    {"copy_lines", "the lines", Layer::Copy},
    {"toggle_wrap", "wrap", Layer::Window},
    {"toggle_split", "split", Layer::Window},
    {"toggle_compare", "compare", Layer::Window},
    {"toggle_nav", "commits panel", Layer::Window},
    {"toggle_review", "review panel", Layer::Window},
    {"submit", "submit", Layer::Base},
    {"cancel", "cancel", Layer::Base},
}};

// Relies on the actions being numbered from 0 without gaps. Built at compile time, so the span
// from all_actions points at storage that lasts for the whole program.
constexpr std::array<Action, action_count> actions_in_order = [] {
  std::array<Action, action_count> out{};
  for (std::size_t i = 0; i < action_count; ++i) {
    out[i] = static_cast<Action>(i);
  }
  return out;
}();

// The position is the NamedKey value, used in both directions: parse_key_chord turns the index
// into a key and named_key_name turns the key into an index. These are also the spellings written
// back out.
constexpr std::array<std::string_view, named_key_count> named_key_names{
    "Esc",   "Enter",  "Tab",      "Space", "Backspace", "Delete", "Up",  "Down", "Left",
    "Right", "PageUp", "PageDown", "Home",  "End",       "F1",     "F2",  "F3",   "F4",
    "F5",    "F6",     "F7",       "F8",    "F9",        "F10",    "F11", "F12"};

using A = Action;

// The size of the shared table follows from this: 42 actions less 11 leaves 31. Moving an action
// between the shared table and the styles means changing this number and all three styles
// together.
constexpr std::size_t style_binding_count = 11;

// The bindings every style shares, after the style's own 11.
constexpr std::array<Binding, action_count - style_binding_count> common_bindings{{
    {A::panel_next, "Ctrl+Tab"},
    {A::panel_prev, "Ctrl+Shift+Tab"},
    {A::open, "Enter"},
    {A::more_above, "Shift+Enter"},
    {A::file_next, "]"},
    {A::file_prev, "["},
    {A::search, "/"},
    {A::search_next, "F3"},
    {A::search_prev, "Shift+F3"},
    {A::comment, "c"},
    {A::comment_delete, "d"},
    {A::comment_edit, "e"},
    {A::comment_file, "C f"},
    {A::comment_commit, "C c"},
    {A::toggle_read_file, "X f"},
    {A::toggle_read_commit, "X c"},
    {A::decide_approve, "D a"},
    {A::decide_changes, "D r"},
    {A::decide_comment, "D c"},
    {A::submit, "Ctrl+Enter"},
    {A::top, "g g"},
    {A::bottom, "g e"},
    {A::commit_next, "g c"},
    {A::commit_prev, "g C"},
    {A::toggle_wrap, "w w"},
    {A::toggle_split, "w s"},
    {A::toggle_compare, "w p"},
    {A::toggle_nav, "w c"},
    {A::toggle_review, "w r"},
    {A::copy_path, "y p"},
    {A::copy_lines, "y y"},
}};

// The style's own bindings go first, and build_keymap adds defaults in this order. If a style
// binding and a shared one ever had the same chord, the style's would keep it.
constexpr std::array<Binding, action_count> with_common(
    const std::array<Binding, style_binding_count>& own) {
  std::array<Binding, action_count> out{};
  std::copy(own.begin(), own.end(), out.begin());
  std::copy(common_bindings.begin(), common_bindings.end(), out.begin() + style_binding_count);
  return out;
}

// In the order row_down, row_up, hunk_next, hunk_prev, page_down, page_up, unread_next,
// unread_prev, select, toggle_read, cancel.
constexpr std::array<Binding, action_count> vim_bindings = with_common({{
    {A::row_down, "j"},
    {A::row_up, "k"},
    {A::hunk_next, "n"},
    {A::hunk_prev, "p"},
    {A::page_down, "J"},
    {A::page_up, "K"},
    {A::unread_next, "N"},
    {A::unread_prev, "P"},
    {A::select, "v"},
    {A::toggle_read, "x"},
    {A::cancel, "Esc"},
}});

// Shift makes a different chord with a letter, so Ctrl+v and Ctrl+Shift+v can page in opposite
// directions.
constexpr std::array<Binding, action_count> emacs_bindings = with_common({{
    {A::row_down, "Ctrl+n"},
    {A::row_up, "Ctrl+p"},
    {A::hunk_next, "Ctrl+s"},
    {A::hunk_prev, "Ctrl+r"},
    {A::page_down, "Ctrl+v"},
    {A::page_up, "Ctrl+Shift+v"},
    {A::unread_next, "Ctrl+Shift+s"},
    {A::unread_prev, "Ctrl+Shift+r"},
    {A::select, "Ctrl+Space"},
    {A::toggle_read, "x"},
    {A::cancel, "Ctrl+g"},
}});

// Named keys match Shift exactly too, which keeps PageDown for hunks apart from Shift+PageDown for
// unread ones.
constexpr std::array<Binding, action_count> arrows_bindings = with_common({{
    {A::row_down, "Down"},
    {A::row_up, "Up"},
    {A::hunk_next, "PageDown"},
    {A::hunk_prev, "PageUp"},
    {A::page_down, "Ctrl+Down"},
    {A::page_up, "Ctrl+Up"},
    {A::unread_next, "Shift+PageDown"},
    {A::unread_prev, "Shift+PageUp"},
    {A::select, "v"},
    {A::toggle_read, "Space"},
    {A::cancel, "Esc"},
}});

// Every style binds each action exactly once.
constexpr bool binds_each_action_once(const std::array<Binding, action_count>& bindings) {
  // The list has as many entries as there are actions, so if none repeats, none is missing. A row
  // left out is caught as well: it defaults to the action with value 0, which is panel_next and
  // already bound.
  std::array<bool, action_count> seen{};
  for (const Binding& b : bindings) {
    const auto id = static_cast<std::size_t>(b.action);
    if (seen[id]) {
      return false;
    }
    seen[id] = true;
  }
  return true;
}
// These check actions, not chords. Two defaults with one chord, or a default that does not parse,
// come up as warnings when build_keymap runs.
static_assert(binds_each_action_once(vim_bindings));
static_assert(binds_each_action_once(emacs_bindings));
static_assert(binds_each_action_once(arrows_bindings));

// Other spellings accepted when reading. They are not written back: "Return" is parsed to Enter
// and shown as "Enter".
constexpr std::array<std::pair<std::string_view, NamedKey>, 6> key_aliases{{
    {"Escape", NamedKey::Esc},
    {"Return", NamedKey::Enter},
    {"ArrowUp", NamedKey::Up},
    {"ArrowDown", NamedKey::Down},
    {"ArrowLeft", NamedKey::Left},
    {"ArrowRight", NamedKey::Right},
}};

// ASCII alone: a letter such as é is handled like a sign, with no case folding and with Shift
// ignored.
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }

// Shifts A to Z by the distance between the cases, so J (74) becomes j (106), and returns anything
// else unchanged.
char32_t ascii_lower(char32_t c) { return is_ascii_upper(c) ? c - 'A' + 'a' : c; }

char32_t ascii_upper(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

// The one code point the text consists of, or none.
std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  // Decoding moves the position past one code point, and the text is a single character if that
  // reaches the end: "é" is two bytes but passes, "ab" stops after one and gives none.
  std::size_t at = 0;
  const char32_t c = next_code_point(text, at);
  if (at != text.size()) {
    return std::nullopt;
  }
  return c;
}

// Takes the prefix off the view if it is there and leaves the view untouched if not, so calls can
// be chained. The comparison is case-sensitive.
bool consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) {
    return false;
  }
  text.remove_prefix(prefix.size());
  return true;
}

// A chord without a leader: modifier prefixes in their fixed order, then the key.
std::optional<Chord> parse_key_chord(std::string_view text) {
  // One pass in this order means "Shift+Ctrl+x" is refused: after Shift is taken, "Ctrl+x"
  // remains, which is neither one character nor a key name. "Ctrl++" works, as a plus sign
  // remains.
  Chord chord;
  chord.ctrl = consume(text, "Ctrl+");
  chord.alt = consume(text, "Alt+");
  chord.shift = consume(text, "Shift+");
  if (const std::optional<char32_t> c = single_char(text)) {
    if (is_ascii_letter(*c)) {
      // A letter is held in lower case with Shift beside it, so "J" and "Shift+j" are the same
      // chord. Code that compares keys depends on this form.
      chord.key = ascii_lower(*c);
      chord.shift = chord.shift || is_ascii_upper(*c);
      chord.shift_must_match = true;
      return chord;
    }
    // A character that is no letter is typed with whatever Shift it takes ("&" is Shift+7 on
    // one keyboard and not on another), so a press matches it in either state: "Shift+&" and
    // "&" are one chord. A control character is no key a press gives.
    if (!is_white_space(*c) && !(*c < 32 || (*c >= 127 && *c <= 159))) {
      chord.key = *c;
      chord.shift = false;
      chord.shift_must_match = false;
      return chord;
    }
    // White space and control characters end here, so the space bar has to be written by its name,
    // Space.
    return std::nullopt;
  }
  // Empty text reaches this point as well, as after "Ctrl+" alone. It equals no key name and gives
  // none.
  chord.shift_must_match = true;
  for (std::size_t i = 0; i < named_key_count; ++i) {
    if (text == named_key_names[i]) {
      chord.key = static_cast<NamedKey>(i);
      return chord;
    }
  }
  for (const auto& [alias, key] : key_aliases) {
    if (text == alias) {
      chord.key = key;
      return chord;
    }
  }
  return std::nullopt;
}

std::string_view skip_white_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // The decoder advances a copy, and the real position follows only once the character proves to
    // be white space, so the result begins at the first other character.
    std::size_t next = at;
    if (!is_white_space(next_code_point(text, next))) {
      break;
    }
    at = next;
  }
  return text.substr(at);
}

// The pointer leads into the vector and is void after the next push_back. build_keymap uses it for
// the warning text before it adds anything more.
const KeyBinding* binding_with_chord(const std::vector<KeyBinding>& bindings, const Chord& chord) {
  const auto found = std::find_if(bindings.begin(), bindings.end(),
                                  [&](const KeyBinding& b) { return same_chord(b, chord); });
  return found == bindings.end() ? nullptr : &*found;
}

// A key holds either a character or a named key, so a named key equals no character here.
bool is_char(const ChordKey& key, char32_t c) {
  const char32_t* held = std::get_if<char32_t>(&key);
  return held != nullptr && *held == c;
}

bool is_named(const ChordKey& key, NamedKey named) {
  const NamedKey* held = std::get_if<NamedKey>(&key);
  return held != nullptr && *held == named;
}

TextBoxCommand move(Motion motion) { return {TextBoxCommand::Kind::Move, motion}; }
TextBoxCommand kill(Motion motion) { return {TextBoxCommand::Kind::Kill, motion}; }
TextBoxCommand command(TextBoxCommand::Kind kind) { return {kind, Motion::Left}; }

// The emacs table: Ctrl or Alt alone, whatever the Shift state.
std::optional<TextBoxCommand> emacs_command(const KeyPress& press) {
  using K = TextBoxCommand::Kind;
  // Equal flags mean neither modifier or both, and neither case belongs to this table.
  if (press.ctrl == press.alt) {
    return std::nullopt;
  }
  // Has to come before the character test below, which returns none for every named key.
  if (press.alt && is_named(press.key, NamedKey::Backspace)) {
    return kill(Motion::WordLeft);
  }
  const char32_t* c = std::get_if<char32_t>(&press.key);
  if (c == nullptr) {
    return std::nullopt;
  }
  if (press.ctrl) {
    // The cases are lower-case letters, the form chords use as well. Ctrl+k and Ctrl+u are absent
    // because text_box_command handles them for both edit styles.
    switch (*c) {
      case 'a':
        return move(Motion::LineStart);
      case 'b':
        return move(Motion::Left);
      case 'd':
        return command(K::DeleteCharAfter);
      case 'e':
        return move(Motion::LineEnd);
      case 'f':
        return move(Motion::Right);
      case 'h':
        return command(K::DeleteCharBefore);
      case 'n':
        return move(Motion::Down);
      case 'p':
        return move(Motion::Up);
      case 'v':
        return move(Motion::PageDown);
      case 'w':
        return command(K::Cut);
      case 'y':
        return command(K::Paste);
      default:
        return std::nullopt;
    }
  }
  switch (*c) {
    case 'b':
      return move(Motion::WordLeft);
    case 'd':
      return kill(Motion::WordRight);
    case 'f':
      return move(Motion::WordRight);
    case 'v':
      return move(Motion::PageUp);
    case 'w':
      return command(K::Copy);
    // On many keyboards these two signs need Shift, which works because this table does not look
    // at Shift.
    case '<':
      return move(Motion::DocumentStart);
    case '>':
      return move(Motion::DocumentEnd);
    default:
      return std::nullopt;
  }
}

}  // namespace

// The value is used as an index without a range check, here and in the two functions below, so it
// must be one of the enum's actions.
std::string_view action_name(Action action) {
  return action_table[static_cast<std::size_t>(action)].name;
}

std::string_view action_caption(Action action) {
  return action_table[static_cast<std::size_t>(action)].caption;
}

Layer action_layer(Action action) { return action_table[static_cast<std::size_t>(action)].layer; }

// Names compare exactly, case included. build_keymap turns a name without a match into a warning.
std::optional<Action> action_from_name(std::string_view name) {
  for (std::size_t i = 0; i < action_count; ++i) {
    if (action_table[i].name == name) {
      return static_cast<Action>(i);
    }
  }
  return std::nullopt;
}

std::span<const Action, action_count> all_actions() { return actions_in_order; }

// Base has no name, as its actions are not grouped under a leader. Copy leaves the switch for the
// return at the end, which gives the function a result on every path.
std::string_view layer_name(Layer layer) {
  switch (layer) {
    case Layer::Base:
      return "";
    case Layer::Go:
      return "go";
    case Layer::CommentOn:
      return "comment on";
    case Layer::CheckOff:
      return "check off";
    case Layer::Decide:
      return "decide";
    case Layer::Window:
      return "window";
    case Layer::Copy:
      break;
  }
  return "copy";
}

std::string_view layer_hint(Layer layer) {
  switch (layer) {
    case Layer::Base:
      return "";
    case Layer::Go:
      return "go…";
    case Layer::CommentOn:
      return "comment…";
    case Layer::CheckOff:
      return "check…";
    case Layer::Decide:
      return "decide…";
    case Layer::Window:
      return "window…";
    case Layer::Copy:
      break;
  }
  return "copy…";
}

std::string_view named_key_name(NamedKey key) {
  return named_key_names[static_cast<std::size_t>(key)];
}

// The spans point at tables that last as long as the program, so callers may keep them. Arrows
// shares the final return with any value the switch does not name.
std::span<const Binding, action_count> default_bindings(config::KeyStyle style) {
  switch (style) {
    case config::KeyStyle::Vim:
      return vim_bindings;
    case config::KeyStyle::Emacs:
      return emacs_bindings;
    case config::KeyStyle::Arrows:
      break;
  }
  return arrows_bindings;
}

std::optional<Chord> parse_chord(std::string_view text) {
  // Bytes that are not UTF-8 would read as U+FFFD, a key no press gives.
  if (!is_valid_utf8(text)) {
    return std::nullopt;
  }
  // The first blank parts the leader from the rest: "g e" is the leader g and the key e. Text that
  // begins with a blank has an empty leader and is refused below.
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) {
    return parse_key_chord(text);
  }
  // A leader is one bare letter, so "Ctrl+x y" is refused.
  const std::optional<char32_t> leader = single_char(text.substr(0, space));
  if (!leader || !is_ascii_letter(*leader)) {
    return std::nullopt;
  }
  // Extra white space after the leader is allowed, so "g  e" equals "g e". Nothing but blanks
  // after the leader leaves an empty key, which does not parse.
  const std::string_view rest = skip_white_space(text.substr(space + 1));
  // Two steps are the limit: "g g g" leaves "g g" here and is refused.
  if (rest.find(' ') != std::string_view::npos) {
    return std::nullopt;
  }
  std::optional<Chord> chord = parse_key_chord(rest);
  if (chord) {
    // The leader is stored like a letter key, in lower case with its Shift apart: "C f" has the
    // leader c with Shift, "g C" the leader g without it and the key c with Shift.
    chord->leader = ascii_lower(*leader);
    chord->leader_shift = is_ascii_upper(*leader);
  }
  return chord;
}

// Equality for finding conflicts, so every field counts, except that the leader's Shift means
// nothing without a leader. A plain "g" and "g g" are different chords and can both be bound.
bool same_chord(const Chord& a, const Chord& b) {
  const bool same_leader = a.leader == b.leader && (!a.leader || a.leader_shift == b.leader_shift);
  return same_leader && a.key == b.key && a.shift == b.shift && a.ctrl == b.ctrl &&
         a.alt == b.alt && a.shift_must_match == b.shift_must_match;
}

// Leaves the leader out, so a caller has to deal with that first, as lookup_binding does. Shift is
// ignored for signs: "&" matches a press with or without it.
bool press_matches(const Chord& chord, const KeyPress& press) {
  return chord.key == press.key && chord.ctrl == press.ctrl && chord.alt == press.alt &&
         (!chord.shift_must_match || chord.shift == press.shift);
}

std::string key_text(const ChordKey& key, bool shift, bool ctrl, bool alt) {
  std::string text;
  if (const NamedKey* named = std::get_if<NamedKey>(&key)) {
    // Shift is spelt out for named keys, shown by case for letters and dropped for other
    // characters: "Shift+F3", "J", "&".
    text = shift ? fmt::format("Shift+{}", named_key_name(*named))
                 : std::string(named_key_name(*named));
  } else {
    const char32_t c = std::get<char32_t>(key);
    text = is_ascii_letter(c) ? utf8(shift ? ascii_upper(c) : ascii_lower(c)) : utf8(c);
  }
  // Alt goes in front before Ctrl does, which gives "Ctrl+Alt+J", the order in which
  // parse_key_chord takes the prefixes.
  if (alt) {
    text = "Alt+" + text;
  }
  if (ctrl) {
    text = "Ctrl+" + text;
  }
  return text;
}

// Expects the letter in lower case, as parse_chord stores it: without Shift it is written as it
// comes.
std::string leader_text(char32_t letter, bool shift) {
  return utf8(shift ? ascii_upper(letter) : letter);
}

std::string chord_text(const Chord& chord) {
  std::string key = key_text(chord.key, chord.shift, chord.ctrl, chord.alt);
  if (!chord.leader) {
    return key;
  }
  return fmt::format("{} {}", leader_text(*chord.leader, chord.leader_shift), key);
}

std::string quoted_chord(std::string_view text) {
  std::string out = "\"";
  // The step is missing from the loop head because next_code_point moves the position itself.
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_code_point(text, at);
    // Quotes and backslashes get a backslash of their own, so a"b is written "a\"b" and the
    // closing quote stays clear.
    if (c == '"' || c == '\\') {
      out += '\\';
      append_utf8(out, c);
    } else {
      out += escape_char(c);
    }
  }
  out += '"';
  return out;
}

// Does not fail as a whole: a line that cannot be used adds a warning and is skipped, and its
// action keeps its default if that chord is still free. The order of the bindings matters later,
// since the lookups return the first one that fits.
BuiltKeyMap build_keymap(config::KeyStyle key_style, config::EditStyle edit_style,
                         const config::StringMap& keys) {
  BuiltKeyMap built;
  built.keymap.edit_style = edit_style;
  std::vector<KeyBinding>& bindings = built.keymap.bindings;
  // The entries are views into the caller's map and are used only during this call.
  std::vector<std::pair<std::string_view, std::string_view>> entries(keys.begin(), keys.end());
  // Sorting by name fixes which line wins a conflict. With open and search both set to "x", open
  // comes first and gets it, and search is ignored with a warning.
  std::sort(entries.begin(), entries.end());
  // Marks the actions that got a key from the user. It is set only after a line is accepted, so a
  // refused line does not cost an action its default.
  std::array<bool, action_count> rebound{};
  for (const auto& [name, text] : entries) {
    const std::optional<Action> action = action_from_name(name);
    if (!action) {
      // The name comes from a file the reviewed party may ship; its control characters would
      // reach the terminal.
      built.warnings.push_back(
          fmt::format("[keys] {}: no action by that name", escape_control(name)));
      continue;
    }
    const std::optional<Chord> chord = parse_chord(text);
    if (!chord) {
      built.warnings.push_back(
          fmt::format("[keys] {}: {} is not a chord this understands", name, quoted_chord(text)));
      continue;
    }
    if (const KeyBinding* holder = binding_with_chord(bindings, *chord)) {
      built.warnings.push_back(
          fmt::format("[keys] {}: {} is already bound to {}, so this line is ignored", name,
                      quoted_chord(text), action_name(holder->action)));
      continue;
    }
    bindings.push_back(KeyBinding{*chord, *action});
    rebound[static_cast<std::size_t>(*action)] = true;
  }
  // Defaults come second and yield to the user. With open set to "c", Enter is not added for open,
  // and comment, whose default is "c", is left without a key and with a warning.
  for (const Binding& binding : default_bindings(key_style)) {
    if (rebound[static_cast<std::size_t>(binding.action)]) {
      continue;
    }
    const std::string_view name = action_name(binding.action);
    const std::optional<Chord> chord = parse_chord(binding.chord);
    if (!chord) {
      built.warnings.push_back(
          fmt::format("[keys] {}: {} is not a chord", name, quoted_chord(binding.chord)));
      continue;
    }
    if (const KeyBinding* holder = binding_with_chord(bindings, *chord)) {
      built.warnings.push_back(fmt::format("[keys] {}: {} is taken by {}, so {} has no key", name,
                                           quoted_chord(binding.chord), action_name(holder->action),
                                           name));
      continue;
    }
    bindings.push_back(KeyBinding{*chord, binding.action});
  }
  return built;
}

// Of the whole table, this answers for submit and cancel on chords without a leader that hold Ctrl
// or Alt. Ctrl+Enter and the emacs Ctrl+g are found, while cancel on a plain Esc is not.
std::optional<Action> lookup_binding(const KeyMap& keymap, const KeyPress& press) {
  for (const KeyBinding& b : keymap.bindings) {
    if (!b.leader && (b.ctrl || b.alt) &&
        (b.action == Action::submit || b.action == Action::cancel) && press_matches(b, press)) {
      return b.action;
    }
  }
  return std::nullopt;
}

std::optional<Layer> leader_layer(const KeyMap& keymap, char32_t letter, bool shift) {
  for (const KeyBinding& b : keymap.bindings) {
    // A binding without a leader never equals a letter here. The letter is expected in lower case
    // with its Shift given apart, so "c" with Shift finds the "C f" group.
    if (b.leader == letter && b.leader_shift == shift) {
      // The first binding with this leader decides the layer, and the user's lines stand before
      // the defaults.
      return action_layer(b.action);
    }
  }
  return std::nullopt;
}

TextBoxCommand text_box_command(config::EditStyle style, const KeyPress& press) {
  using K = TextBoxCommand::Kind;
  if (style == config::EditStyle::Emacs) {
    // A press the emacs table does not know falls through to the shared rules, so Ctrl+k and
    // Ctrl+Backspace work in that style too.
    if (const std::optional<TextBoxCommand> found = emacs_command(press)) {
      return *found;
    }
  }
  // The shared rules want Ctrl by itself: with Shift or Alt also held, none of them applies.
  if (press.ctrl && !press.shift && !press.alt) {
    if (is_named(press.key, NamedKey::Backspace)) {
      return command(K::DeleteWordBefore);
    }
    if (is_named(press.key, NamedKey::Delete)) {
      return command(K::DeleteWordAfter);
    }
    if (is_char(press.key, 'k')) {
      return kill(Motion::LineEnd);
    }
    if (is_char(press.key, 'u')) {
      return kill(Motion::LineStart);
    }
  }
  // A press that no rule covers gives a default-built command.
  return {};
}

}  // namespace drevik::keymap
