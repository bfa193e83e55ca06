#pragma once

// What the keyboard means in the review window: the key actions, their layers, the default
// bindings of each key style with the `[keys]` table laid over them, chord texts and key presses.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "config/records.hpp"

namespace drevik::keymap {

/// The 42 key actions; the position is the action's id.
enum class Action : std::uint8_t {
  panel_next,
  panel_prev,
  row_down,
  row_up,
  page_down,
  page_up,
  hunk_next,
  hunk_prev,
  unread_next,
  unread_prev,
  search,
  search_next,
  search_prev,
  select,
  open,
  more_above,
  toggle_read,
  toggle_read_file,
  toggle_read_commit,
  top,
  bottom,
  file_next,
  file_prev,
  commit_next,
  commit_prev,
  comment,
  comment_file,
  comment_commit,
  comment_delete,
  comment_edit,
  decide_approve,
  decide_changes,
  decide_comment,
  copy_path,
  copy_lines,
  toggle_wrap,
  toggle_split,
  toggle_compare,
  toggle_nav,
  toggle_review,
  submit,
  cancel,
};

inline constexpr std::size_t action_count = 42;

/// The layer an action belongs to; a leader key opens every layer but the base one.
enum class Layer : std::uint8_t { Base, Go, CommentOn, CheckOff, Decide, Window, Copy };

/// The named keys, in the order of their codes.
enum class NamedKey : std::uint8_t {
  Esc,
  Enter,
  Tab,
  Space,
  Backspace,
  Delete,
  Up,
  Down,
  Left,
  Right,
  PageUp,
  PageDown,
  Home,
  End,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

inline constexpr std::size_t named_key_count = 26;

/// One key: a character (ASCII letters always in lower case) or a named key.
using ChordKey = std::variant<char32_t, NamedKey>;

/// What a chord text means.
struct Chord {
  /// An ASCII lower-case letter, or none.
  std::optional<char32_t> leader;
  /// The leader is typed with Shift (written as a capital).
  bool leader_shift = false;
  ChordKey key = NamedKey::Esc;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  /// Set for a letter and a named key; for any other character Shift is part of the character.
  bool shift_must_match = true;

  friend bool operator==(const Chord&, const Chord&) = default;
};

/// A chord and the action it triggers.
struct KeyBinding : Chord {
  Action action = Action::panel_next;

  friend bool operator==(const KeyBinding&, const KeyBinding&) = default;
};

/// The bindings in force, `[keys]` ones first, each action at most once, and the edit style.
struct KeyMap {
  std::vector<KeyBinding> bindings;
  config::EditStyle edit_style = config::EditStyle::Plain;

  friend bool operator==(const KeyMap&, const KeyMap&) = default;
};

/// One key press as the window hands it over: characters lower-cased, Shift set for capitals.
struct KeyPress {
  ChordKey key = NamedKey::Esc;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;

  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

/// A leader key waiting for its second key: the letter (lower case) and its Shift flag.
struct Leader {
  char32_t letter = 'g';
  bool shift = false;

  friend bool operator==(const Leader&, const Leader&) = default;
};

/// One default binding: an action and its chord text.
struct Binding {
  Action action = Action::panel_next;
  std::string_view chord;
};

/// The caret motions of a text box.
enum class Motion : std::uint8_t {
  Left,
  Right,
  Up,
  Down,
  WordLeft,
  WordRight,
  LineStart,
  LineEnd,
  PageUp,
  PageDown,
  DocumentStart,
  DocumentEnd,
};

/// What a key does in a text box beyond the toolkit's own editing keys.
struct TextBoxCommand {
  enum class Kind : std::uint8_t {
    Move,
    DeleteCharBefore,
    DeleteCharAfter,
    DeleteWordBefore,
    DeleteWordAfter,
    /// Select from the caret to where the motion goes, then cut.
    Kill,
    Cut,
    Copy,
    Paste,
    /// The text box's usual bindings decide.
    None,
  };
  Kind kind = Kind::None;
  /// For `Move` and `Kill` only.
  Motion motion = Motion::Left;

  friend bool operator==(const TextBoxCommand&, const TextBoxCommand&) = default;
};

/// The key map and the warnings of the `[keys]` lines it could not use, in the order they arose.
struct BuiltKeyMap {
  KeyMap keymap;
  std::vector<std::string> warnings;
};

/// The action's name: its key in `[keys]` and its word in log lines and warnings.
[[nodiscard]] std::string_view action_name(Action action);

/// What the key bar shows for the action.
[[nodiscard]] std::string_view action_caption(Action action);

[[nodiscard]] Layer action_layer(Action action);

/// The action of that exact name, or none.
[[nodiscard]] std::optional<Action> action_from_name(std::string_view name);

/// Every action in id order.
[[nodiscard]] std::span<const Action, action_count> all_actions();

/// The layer's name in log lines: empty for the base layer, "go", "comment on" ...
[[nodiscard]] std::string_view layer_name(Layer layer);

/// The layer's leader hint in the key bar: empty for the base layer, "go…", "comment…" ...
[[nodiscard]] std::string_view layer_hint(Layer layer);

/// The name chord texts use for the key: "Esc", "PageUp", "F3" ...
[[nodiscard]] std::string_view named_key_name(NamedKey key);

/// The style's 11 bindings, then the 31 bindings common to all styles.
[[nodiscard]] std::span<const Binding, action_count> default_bindings(config::KeyStyle style);

/// The default bindings of the style with the `[keys]` table laid over them. Never fails.
[[nodiscard]] BuiltKeyMap build_keymap(config::KeyStyle key_style, config::EditStyle edit_style,
                                       const config::StringMap& keys);

/// The chord a text names, or none when it is not a chord.
[[nodiscard]] std::optional<Chord> parse_chord(std::string_view text);

/// Whether two chords are the same chord: leaders, keys and all flags equal.
[[nodiscard]] bool same_chord(const Chord& a, const Chord& b);

/// Whether a key press matches the chord's key and modifiers (its leader is the caller's concern).
[[nodiscard]] bool press_matches(const Chord& chord, const KeyPress& press);

/// The key with its modifiers as text: "Ctrl+Alt+Shift+Tab", "Ctrl+V", "]".
[[nodiscard]] std::string key_text(const ChordKey& key, bool shift, bool ctrl, bool alt);

/// The leader letter, a capital when typed with Shift.
[[nodiscard]] std::string leader_text(char32_t letter, bool shift);

/// The chord as hints show it: "g e", "C f", "Ctrl+Shift+Tab", "N".
[[nodiscard]] std::string chord_text(const Chord& chord);

/// A chord text in double quotes, with quotes, backslashes and control characters escaped.
[[nodiscard]] std::string quoted_chord(std::string_view text);

/// The action of the first leaderless `submit` or `cancel` binding with Ctrl or Alt that matches
/// the press: the keys that belong to the window while a text box has the keyboard.
[[nodiscard]] std::optional<Action> lookup_binding(const KeyMap& keymap, const KeyPress& press);

/// The layer of the first binding led by that letter with that Shift flag, or none.
[[nodiscard]] std::optional<Layer> leader_layer(const KeyMap& keymap, char32_t letter, bool shift);

/// What the press does in a text box under the edit style.
[[nodiscard]] TextBoxCommand text_box_command(config::EditStyle style, const KeyPress& press);

}  // namespace drevik::keymap
