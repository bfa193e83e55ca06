/*
 * Turns key presses into review actions and builds the key bar from the same bindings. A press
 * goes from handle_key to leader_step, which spends the pending leader and collects the matching
 * actions; the log line is then worded, and each action goes through the reducer, its effects
 * gathered in order. The pending leader in the review state is shared by both halves: it picks the
 * layer a press is matched in and the layer draw_bar shows. While a text box has the keyboard, a
 * much smaller set of bindings gets through.
 */
#include "review/keypress.hpp"
#include "review/removal.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "review/actions.hpp"
#include "review/apply.hpp"
#include "review/drafts.hpp"
#include "review/sideways.hpp"
#include "review/submit_key.hpp"
#include "review/waiting_draft.hpp"

namespace drevik::review {
namespace {

using keymap::Action;

// Two opposite actions that can share one hint in the bar, which then carries this caption and
// stands for the head's action.
struct Pair {
  Action head;
  Action partner;
  std::string_view caption;
};

constexpr std::array pairs{
    Pair{Action::panel_next, Action::panel_prev, "next/prev panel"},
    Pair{Action::row_down, Action::row_up, "down/up"},
    Pair{Action::page_down, Action::page_up, "page down/up"},
    Pair{Action::hunk_next, Action::hunk_prev, "next/prev hunk"},
    Pair{Action::unread_next, Action::unread_prev, "next/prev unread"},
    Pair{Action::search_next, Action::search_prev, "next/prev match"},
    Pair{Action::file_next, Action::file_prev, "next/prev file"},
    Pair{Action::commit_next, Action::commit_prev, "next/prev commit"},
};

// Only the head finds its pair: row_down gives the down/up pair, row_up gives null. The pointer
// leads into the constant table, so it stays valid.
const Pair* pair_headed_by(Action action) {
  const auto found = std::ranges::find(pairs, action, &Pair::head);
  return found == pairs.end() ? nullptr : &*found;
}

bool fits_leader(const keymap::Chord& chord, const std::optional<keymap::Leader>& leader) {
  if (!leader) {
    return !chord.leader;
  }
  // A chord without a leader compares unequal to any letter, so base bindings drop out while a
  // leader is pending. Shift has to agree too, which keeps g and G apart as leaders.
  return chord.leader == leader->letter && chord.leader_shift == leader->shift;
}

// Cuts at each plus sign and keeps empty pieces, so joined gives the same text back: "Ctrl++"
// becomes "Ctrl", "" and "". The pieces are views, so the text has to outlive them.
std::vector<std::string_view> split_plus(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t begin = 0;
  while (true) {
    const std::size_t at = text.find('+', begin);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(begin));
      return pieces;
    }
    pieces.push_back(text.substr(begin, at - begin));
    begin = at + 1;
  }
}

std::string joined(std::span<const std::string_view> pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) {
      out += '+';
    }
    out += pieces[i];
  }
  return out;
}

// Once a leader has been pressed, its layer's hints need only the key that comes next with its
// modifiers; the base layer words the whole chord.
std::string hint_text(const keymap::KeyBinding& binding, bool base) {
  return base ? keymap::chord_text(binding)
              : keymap::key_text(binding.key, binding.shift, binding.ctrl, binding.alt);
}

std::string action_names(std::span<const Action> actions) {
  std::string out;
  for (const Action action : actions) {
    if (!out.empty()) {
      out += ", ";
    }
    out += keymap::action_name(action);
  }
  return out;
}

}  // namespace

// Strips the pieces both chords share at the front and at the back and words only what differs
// between them. "Ctrl+v" and "Ctrl+V" share one front piece and give "Ctrl+v/V"; "Ctrl+Tab" and
// "Ctrl+Shift+Tab" share one at each end and give "Ctrl+[Shift]+Tab".
std::string join_pair_texts(std::string_view head, std::string_view partner) {
  const auto a = split_plus(head);
  const auto b = split_plus(partner);
  std::size_t front = 0;
  while (front < a.size() && front < b.size() && a[front] == b[front]) {
    ++front;
  }
  std::size_t back = 0;
  // The front pieces are taken off both sizes so that no piece is counted twice. For "a+a" and "a"
  // the front takes one and the back stays at zero; otherwise the length of the second middle
  // would wrap below zero.
  while (back < a.size() - front && back < b.size() - front &&
         a[a.size() - 1 - back] == b[b.size() - 1 - back]) {
    ++back;
  }
  const std::span<const std::string_view> a_middle(a.data() + front, a.size() - front - back);
  const std::span<const std::string_view> b_middle(b.data() + front, b.size() - front - back);
  std::string middle;
  // When just one chord has something extra in the middle, that part is optional and goes in
  // brackets.
  if (a_middle.empty() != b_middle.empty()) {
    middle = fmt::format("[{}]", joined(a_middle.empty() ? b_middle : a_middle));
  } else {
    middle = fmt::format("{}/{}", joined(a_middle), joined(b_middle));
  }
  std::vector<std::string_view> parts(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(front));
  // This is a view of the local string, which has to stay unchanged until joined has copied it.
  parts.push_back(middle);
  parts.insert(parts.end(), a.end() - static_cast<std::ptrdiff_t>(back), a.end());
  return joined(parts);
}

namespace {

// A binding that acts while a text box has the keyboard: one that no typing can mean.
bool acts_in_text_box(const keymap::KeyBinding& binding) {
  // While typing, a leader letter is text, so a chord behind one cannot be meant as a command.
  if (binding.leader) {
    return false;
  }
  if (binding.ctrl || binding.alt) {
    return binding.action == Action::submit || binding.action == Action::cancel;
  }
  // A character key leaves this null, so a plain letter bound to cancel is still typed. The range
  // test below relies on F1 to F12 standing in a row in the enum.
  const auto* named = std::get_if<keymap::NamedKey>(&binding.key);
  return binding.action == Action::cancel && named != nullptr &&
         (*named == keymap::NamedKey::Esc ||
          (*named >= keymap::NamedKey::F1 && *named <= keymap::NamedKey::F12));
}

}  // namespace

std::optional<Action> text_box_action(const keymap::KeyMap& keymap, const keymap::KeyPress& press) {
  for (const keymap::KeyBinding& binding : keymap.bindings) {
    if (acts_in_text_box(binding) && keymap::press_matches(binding, press)) {
      return binding.action;
    }
  }
  return std::nullopt;
}

// With a text box and a pending leader together nothing matches, since the box takes leaderless
// bindings only and the leader asks for the opposite. An action with two matching bindings is
// listed twice here; leader_step drops the neighbouring repeat.
std::vector<Action> matching_bindings(const keymap::KeyMap& keymap, std::optional<TextBox> text_box,
                                      const std::optional<keymap::Leader>& leader,
                                      const keymap::KeyPress& press) {
  std::vector<Action> actions;
  for (const keymap::KeyBinding& binding : keymap.bindings) {
    if (!fits_leader(binding, leader) || !keymap::press_matches(binding, press)) {
      continue;
    }
    if (text_box && !acts_in_text_box(binding)) {
      continue;
    }
    actions.push_back(binding.action);
  }
  return actions;
}

std::vector<Action> leader_step(std::optional<keymap::Leader>& pending,
                                const keymap::KeyMap& keymap, const keymap::KeyPress& press,
                                std::optional<TextBox> text_box) {
  // The leader is spent by this press whether or not anything matches, so a miss falls back to the
  // base layer.
  const std::optional<keymap::Leader> taken = std::exchange(pending, std::nullopt);
  std::vector<Action> actions;
  for (const Action action : matching_bindings(keymap, text_box, taken, press)) {
    if (actions.empty() || actions.back() != action) {
      actions.push_back(action);
    }
  }
  // A binding wins over a leader: a letter opens a layer only if it ran nothing, carries no Ctrl
  // or Alt and no text box has the keyboard. This holds after a missed leader as well, so a second
  // leader letter can open its own layer straight away.
  if (!actions.empty() || text_box || press.ctrl || press.alt) {
    return actions;
  }
  if (const auto* letter = std::get_if<char32_t>(&press.key)) {
    if (keymap::leader_layer(keymap, *letter, press.shift)) {
      pending = keymap::Leader{*letter, press.shift};
    }
  }
  return actions;
}

Effects apply_action(ReviewState& state, Action action) {
  return apply_to_review(state, ReviewChange::Key{action});
}

KeyOutcome handle_key(ReviewState& state, const keymap::KeyPress& press,
                      std::optional<TextBox> text_box) {
  // Read before leader_step clears it: a press that ends a leader without a match must not scroll
  // sideways as well.
  const bool leader_was_pending = state.pending_leader.has_value();
  const auto actions = leader_step(state.pending_leader, state.keymap, press, text_box);
  // A key no binding takes may scroll two cut sides sideways.
  const auto sideways = actions.empty() && !text_box && !leader_was_pending && !state.pending_leader
                            ? sideways_motion(state, press)
                            : std::nullopt;
  std::string description;
  if (sideways) {
    description = std::string(sideways_name(*sideways));
  } else if (text_box) {
    description = actions.empty() ? std::string("a text box has it") : action_names(actions);
  } else if (!actions.empty()) {
    description = action_names(actions);
  } else if (state.pending_leader) {
    const auto layer = keymap::leader_layer(state.keymap, state.pending_leader->letter,
                                            state.pending_leader->shift);
    description = fmt::format("opens {}", keymap::layer_name(layer.value_or(keymap::Layer::Base)));
  } else {
    description = "nothing";
  }
  const std::string key = keymap::key_text(press.key, press.shift, press.ctrl, press.alt);
  KeyOutcome outcome{.log_line = fmt::format("key {}: {}", key, description), .effects = {}};
  // A press that does nothing (or opens a layer) still stands between two presses of submit.
  if (actions.empty()) {
    clear_submit_guard(state);
    clear_removal_ask(state);
  }
  if (sideways) {
    outcome.effects.push_back(Effect::Sideways{*sideways});
  }
  // Actions run in map order, each on the state the one before it left.
  for (const Action action : actions) {
    // In a text box `cancel` only gives the keyboard back: the draft stays open with its text.
    if (text_box && action == Action::cancel) {
      outcome.leaves_box = true;
      continue;
    }
    append(outcome.effects, apply_action(state, action));
  }
  return outcome;
}

// The order of the checks is the priority, as one notice is shown at a time: a waiting draft hides
// the submit prompt, which hides the removal prompt.
std::optional<std::string> key_bar_notice(const ReviewState& state) {
  if (draft_awaits_rows(state)) {
    return std::string(waiting_draft_notice);
  }
  if (auto prompt = submit_prompt(state)) {
    return prompt;
  }
  if (auto prompt = removal_prompt(state)) {
    return prompt;
  }
  return bar_notice(state);
}

std::vector<keymap::KeyBinding> layer_bindings(const keymap::KeyMap& keymap,
                                               const std::optional<keymap::Leader>& leader) {
  std::vector<keymap::KeyBinding> bindings;
  for (const Action action : keymap::all_actions()) {
    // The first binding of an action in the map speaks for it. An action bound first in the base
    // and later behind a leader is therefore listed in the base only.
    const auto found = std::ranges::find(keymap.bindings, action, &keymap::KeyBinding::action);
    if (found != keymap.bindings.end() && fits_leader(*found, leader)) {
      bindings.push_back(*found);
    }
  }
  return bindings;
}

std::vector<BarHint> draw_bar(const ReviewState& state) {
  const bool base = !state.pending_leader;
  const auto bindings = layer_bindings(state.keymap, state.pending_leader);
  // The base layer hides actions that do not apply now; an opened layer shows all of its bindings.
  const auto applies = [&](Action action) { return !base || action_applies(state, action); };
  std::vector<BarHint> hints;
  std::vector<Action> shown;
  for (const keymap::KeyBinding& binding : bindings) {
    if (std::ranges::find(shown, binding.action) != shown.end() || !applies(binding.action)) {
      continue;
    }
    if (const Pair* pair = pair_headed_by(binding.action)) {
      const auto partner = std::ranges::find(bindings, pair->partner, &keymap::KeyBinding::action);
      // Both halves must be in this layer and apply, or the head falls through to a hint of its
      // own. The partner is noted as shown so that its turn in the loop adds no second hint.
      if (partner != bindings.end() && applies(pair->partner)) {
        hints.push_back({join_pair_texts(hint_text(binding, base), hint_text(*partner, base)),
                         std::string(pair->caption), binding.action});
        shown.push_back(pair->partner);
        continue;
      }
    }
    hints.push_back({hint_text(binding, base), std::string(keymap::action_caption(binding.action)),
                     binding.action});
  }
  if (!base) {
    return hints;
  }
  // The leaders, in the order their first actions come.
  std::vector<std::pair<keymap::Leader, Action>> leaders;
  for (const Action action : keymap::all_actions()) {
    const auto found =
        std::ranges::find(state.keymap.bindings, action, &keymap::KeyBinding::action);
    if (found == state.keymap.bindings.end() || !found->leader) {
      continue;
    }
    const keymap::Leader leader{*found->leader, found->leader_shift};
    if (std::ranges::none_of(leaders, [&](const auto& l) { return l.first == leader; })) {
      leaders.emplace_back(leader, action);
    }
  }
  for (const auto& [leader, action] : leaders) {
    const auto layer = layer_bindings(state.keymap, leader);
    // A leader whose whole layer has nothing applicable now gets no hint.
    if (std::ranges::none_of(
            layer, [&](const keymap::KeyBinding& b) { return action_applies(state, b.action); })) {
      continue;
    }
    hints.push_back({keymap::leader_text(leader.letter, leader.shift),
                     std::string(keymap::layer_hint(keymap::action_layer(action))), action});
  }
  return hints;
}

}  // namespace drevik::review
