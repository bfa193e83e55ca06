#pragma once

// The 42 key actions on the review state, the ticking off they share with the read checkboxes,
// and the key bar's test of whether an action would do anything now.

#include <cstddef>
#include <span>

#include "keymap/keymap.hpp"
#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// Runs the action for the focused panel.
[[nodiscard]] Effects run_action(ReviewState& state, keymap::Action action);

/// Whether the action would do anything in this state.
[[nodiscard]] bool action_applies(const ReviewState& state, keymap::Action action);

/// What the tick of the commits entry of the files panel says of the run's messages.
enum class MessagesRead : std::uint8_t {
  Unread,
  Read,
  /// The run's commits are not keyed yet, or no commit is picked: nothing can be ticked.
  Unknown,
};

/// Whether the messages of the picked run are read.
[[nodiscard]] MessagesRead messages_read_state(const ReviewState& state);

/// Ticks every commit of the run, or clears them all when all are read.
void toggle_commits_read(ReviewState& state);

/// Flips the message of a single commit; for a run, as `toggle_commits_read`.
void toggle_messages_read(ReviewState& state);

/// Flips listed file `index` under the run.
void toggle_file_read(ReviewState& state, std::size_t index);

/// Flips hunk `index` of the shown diff; the file follows its hunks, and files of other runs that
/// share the lines ticked are asked to be drawn.
[[nodiscard]] Effects toggle_hunk_read(ReviewState& state, std::size_t index);

/// Ticks the shown file when every one of its hunks is read.
void tick_file_if_hunks_read(ReviewState& state);

/// Records the keys of a run's files and ticks those whose hunks are all read. The files' line
/// ids are moved into the progress.
void absorb_span_keys(ReviewState& state, std::size_t first, std::size_t last,
                      std::span<KeyedFile> files);

}  // namespace drevik::review
