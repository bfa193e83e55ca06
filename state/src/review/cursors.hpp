#pragma once

// Moving through a review: the selected run of commits, the shown file, the cursors of the four
// panels, the panel with the keyboard, opened folds and the picked run of lines. Each step changes
// the state and returns the effects that keep the window in step.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "layout/layout.hpp"
#include "remarks/remarks.hpp"
#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// Makes (first, last) the run, with the commits panel's cursor at `cursor`.
[[nodiscard]] Effects select_commits(ReviewState& state, std::size_t first, std::size_t last,
                                     std::size_t cursor);

/// Extends the run from the commit cursor toward `row`, never across an unlinked row.
[[nodiscard]] Effects extend_commits(ReviewState& state, std::size_t row);

/// Lists the run's files (at once for one commit, by a query for several) after the run changed.
[[nodiscard]] Effects load_span(ReviewState& state);

/// Shows listed file `index`.
[[nodiscard]] Effects select_file(ReviewState& state, std::size_t index);

/// Shows the run as a whole.
[[nodiscard]] Effects show_commits(ReviewState& state);

/// Carries out the pending target as far as the files and the diff allow.
[[nodiscard]] Effects apply_pending_target(ReviewState& state);

/// The query that renders the next file ahead, if there is one.
[[nodiscard]] Effects render_ahead_query(const ReviewState& state);

/// The commits the chain keys after commit `index` when `keyed_files` files were keyed before
/// it, all of whose files keyed: as many as bring up to `chain_ahead_files` files (and at most as
/// many commits), and none the chain stops before.
[[nodiscard]] std::vector<query::ChainCommit> chain_ahead(std::span<const model::Commit> commits,
                                                          std::size_t index,
                                                          std::uint64_t keyed_files);

/// The query that keys commit `index`, while keying may go on.
[[nodiscard]] Effects key_commit_query(const ReviewState& state, std::size_t index);

/// The ids of the commits at first and last.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> span_commit_ids(
    const ReviewState& state, std::size_t first, std::size_t last);

/// The next and the previous entry of the files panel.
[[nodiscard]] Effects file_next(ReviewState& state);
[[nodiscard]] Effects file_prev(ReviewState& state);

/// The one commit after the run, or before it.
[[nodiscard]] Effects commit_next(ReviewState& state);
[[nodiscard]] Effects commit_prev(ReviewState& state);

/// Moves the focused panel's cursor by rows, by a page, or to its first or last row.
[[nodiscard]] Effects move_row(ReviewState& state, long delta);
[[nodiscard]] Effects move_page(ReviewState& state, bool forward);
[[nodiscard]] Effects jump_to_end(ReviewState& state, bool bottom);

/// Gives the keyboard to the next (+1) or previous (-1) visible panel.
void step_panel(ReviewState& state, int delta);

/// Moves the diff cursor to the next or previous hunk.
[[nodiscard]] Effects step_hunk(ReviewState& state, bool forward);

/// Steps to the next or previous unread commit, file or hunk, by the focused panel.
[[nodiscard]] Effects step_unread(ReviewState& state, bool forward);
[[nodiscard]] Effects step_unread_file(ReviewState& state, bool forward);

/// Opens 10 more lines of a fold, keeping the cursor on its row.
[[nodiscard]] Effects unfold(ReviewState& state, std::size_t fold,
                             layout::UnfoldDirection direction);

/// `open` in the diff panel: the fold below the cursor's hunk, else the one above it.
[[nodiscard]] Effects open_fold(ReviewState& state);

/// Opens the fold above the cursor's hunk upward.
[[nodiscard]] Effects more_above(ReviewState& state);

/// Gives the keyboard to the diff panel when its panel was hidden.
void keep_focus_visible(ReviewState& state);

/// The panels shown, in panel order.
[[nodiscard]] std::vector<Panel> visible_panels(bool nav_shown, bool review_shown);

/// For each unread hunk, the first position in `diff_rows` inside it.
[[nodiscard]] std::vector<std::size_t> unread_hunk_positions(const ReviewState& state);

/// The position of the row of that side and line number; else the first row that shows the line.
[[nodiscard]] std::optional<std::size_t> cursor_row_of_line(const ReviewState& state,
                                                            records::Side side, std::uint32_t line);

/// A click on a diff line; with Shift it extends the selection.
[[nodiscard]] Effects click_line(ReviewState& state, std::size_t row, records::Side side,
                                 bool shift);

/// `select`: starts a run of lines at the cursor line, or drops the open one.
[[nodiscard]] Effects select_lines(ReviewState& state);

/// An open selection follows the cursor line after a move.
void run_follow(ReviewState& state);

/// Lays out `diff_rows` again, limits the cursor and puts it back on the row it was on.
void relayout_keeping_cursor(ReviewState& state);

/// The rows of the diff panel; empty without a ready diff.
[[nodiscard]] std::vector<remarks::PanelRow> panel_rows(const ReviewState& state);

/// How many of the listed files (and the message of a single commit) are read, and of how many.
[[nodiscard]] std::pair<std::size_t, std::size_t> files_read_count(const ReviewState& state);

}  // namespace drevik::review
