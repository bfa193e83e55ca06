#pragma once

// Read-only views of a review state that the reducer's parts share: the loaded commits, the
// listed files, the shown diff, the cursor's line and the layout in force.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "layout/layout.hpp"
#include "model/commit.hpp"
#include "model/file_diff.hpp"
#include "records/records.hpp"
#include "review/state.hpp"

namespace drevik::review {

using Effects = std::vector<Effect>;

/// Appends the effects of a step to those gathered so far.
void append(Effects& to, Effects more);

/// The loaded commits; empty while the revset resolves or after it failed.
[[nodiscard]] std::span<const model::Commit> loaded_commits(const ReviewState& state);

/// Whether the commit list is loaded.
[[nodiscard]] bool commits_loaded(const ReviewState& state);

/// The loaded log, or null.
[[nodiscard]] const commit_list::Loaded* loaded_list(const ReviewState& state);

/// The listed files of the run, or null when they are not listed.
[[nodiscard]] const std::vector<model::FileChange>* listed_files(const ReviewState& state);

/// The shown diff when it is ready, or null.
[[nodiscard]] const model::FileDiff* ready_diff(const ReviewState& state);

/// The picked file's change when the files are listed and the index is in range, or null.
[[nodiscard]] const model::FileChange* picked_file(const ReviewState& state);

/// The layout in force for the shown file.
[[nodiscard]] layout::LayoutView layout_in_force(const ReviewState& state);

/// The cursor rows of the shown diff under the layout and folds in force; empty without a diff.
[[nodiscard]] std::vector<layout::CursorRow> laid_out_rows(const ReviewState& state);

/// The line of the diff cursor's row: on the row's side when present, else on the other side.
[[nodiscard]] std::optional<records::SideLine> cursor_line(const ReviewState& state);

/// The position of (row, side) in `diff_rows`.
[[nodiscard]] std::optional<std::size_t> position_of(const ReviewState& state,
                                                     layout::CursorRow row);

/// The ids of the run's commits.
[[nodiscard]] std::vector<std::string> run_ids(const ReviewState& state);

/// Whether the remark was written on exactly the run's commits (same ids, same order).
[[nodiscard]] bool on_run(const records::Remark& remark, std::span<const std::string> ids);

/// The position of the commit with that id in the list.
[[nodiscard]] std::optional<std::size_t> commit_position(const ReviewState& state,
                                                         std::string_view id);

/// The run (lowest and highest position) of the remark's commits, when all are in the list.
[[nodiscard]] std::optional<progress::Span> remark_run(const ReviewState& state,
                                                       const records::Remark& remark);

/// The files-panel position: 0 for the commits entry, file i at i + 1.
[[nodiscard]] std::size_t file_position(const ReviewState& state);

/// Drops the open draft when it is about lines.
void drop_line_draft(ReviewState& state);

/// The other side.
[[nodiscard]] records::Side other_side(records::Side side);

}  // namespace drevik::review
