#pragma once

// Key presses through leaders and layers to the actions, one log line per press, and the key bar
// generated from the same key map.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keymap/keymap.hpp"
#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// One hint of the key bar.
struct BarHint {
  /// The chord, the joined chords of a pair, or a leader letter.
  std::string text;
  /// An action's caption, a pair's caption or a leader hint.
  std::string caption;
  /// The action it stands for; for a leader, its first action.
  keymap::Action action = keymap::Action::panel_next;

  friend bool operator==(const BarHint&, const BarHint&) = default;
};

/// What one key press did: the log line that says so ("key {chord}: {what}") and the effects of
/// its actions. The caller writes the line.
struct KeyOutcome {
  std::string log_line;
  Effects effects;
  /// The `cancel` chord in a text box: the box gives the keyboard back, and nothing it holds or
  /// the draft holds is dropped.
  bool leaves_box = false;
};

/// Handles one key press: settles the leader, says what the key did and applies its actions.
/// `text_box` names the text box that has the keyboard, if one has.
[[nodiscard]] KeyOutcome handle_key(ReviewState& state, const keymap::KeyPress& press,
                                    std::optional<TextBox> text_box);

/// The action the press runs while a text box has the keyboard, if any: the key map's leaderless
/// `submit` chord with Ctrl or Alt, and its leaderless `cancel` chord when that carries Ctrl or
/// Alt or is a key that types nothing (Esc, F1 to F12). So Esc is the box's way out in the vim and
/// arrows styles, Ctrl+g in the emacs style, and whatever `[keys] cancel` names instead.
[[nodiscard]] std::optional<keymap::Action> text_box_action(const keymap::KeyMap& keymap,
                                                            const keymap::KeyPress& press);

/// The actions a press runs, each once, and the pending leader it leaves.
[[nodiscard]] std::vector<keymap::Action> leader_step(std::optional<keymap::Leader>& pending,
                                                      const keymap::KeyMap& keymap,
                                                      const keymap::KeyPress& press,
                                                      std::optional<TextBox> text_box);

/// The actions of the bindings that match the press under the leader that was pending, in map
/// order; while a text box has the keyboard only its own (`text_box_action`).
[[nodiscard]] std::vector<keymap::Action> matching_bindings(
    const keymap::KeyMap& keymap, std::optional<TextBox> text_box,
    const std::optional<keymap::Leader>& leader, const keymap::KeyPress& press);

/// Applies one action through the reducer.
[[nodiscard]] Effects apply_action(ReviewState& state, keymap::Action action);

/// The key-hint bar's notice: a draft waiting for its diff, the submit key asking to be pressed
/// again, else `bar_notice`; none when all is well.
[[nodiscard]] std::optional<std::string> key_bar_notice(const ReviewState& state);

/// The key bar for the layer in force, in display order.
[[nodiscard]] std::vector<BarHint> draw_bar(const ReviewState& state);

/// For each action in action order, its binding when it belongs to that layer (no leader: the
/// base).
[[nodiscard]] std::vector<keymap::KeyBinding> layer_bindings(
    const keymap::KeyMap& keymap, const std::optional<keymap::Leader>& leader);

/// The text of a pair of chords joined: "j/k", "Ctrl+[Shift]+Tab", "Ctrl+v/V".
[[nodiscard]] std::string join_pair_texts(std::string_view head, std::string_view partner);

}  // namespace drevik::review
