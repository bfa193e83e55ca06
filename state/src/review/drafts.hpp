#pragma once

// Remarks as they are written, filed, opened, edited and removed; the decision and the submitted
// review.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// Starts a draft, replacing any open one.
[[nodiscard]] Effects open_draft(ReviewState& state, std::uint32_t start, std::uint32_t end,
                                 records::DraftScope scope);

/// Starts a line draft from the selection or the cursor line.
[[nodiscard]] Effects comment_on_selection(ReviewState& state);

/// Files the open draft as a remark (a new one, or the one it edits). A draft that cannot be
/// filed stays open, and `bar_notice` says why.
[[nodiscard]] Effects file_draft(ReviewState& state);

/// The draft's "Cancel": the open draft is dropped with its kept text; a draft with text can be
/// brought back once, by opening a draft at its place, until another is discarded.
void discard_draft(ReviewState& state);

/// The "Submit review" button: file the open draft first, else submit the review.
[[nodiscard]] Effects submit_or_file(ReviewState& state);

/// Goes to where the remark stands; the panels follow once its run and file have arrived.
[[nodiscard]] Effects open_remark(ReviewState& state, std::size_t index);

/// Opens the remark and then its draft.
[[nodiscard]] Effects edit_remark(ReviewState& state, std::size_t index);

/// Removes remark `index` and stores the remarks again.
void remove_remark(ReviewState& state, std::size_t index);

/// The remark whose lines hold the cursor line, on this file and run.
[[nodiscard]] std::optional<std::size_t> remark_at_cursor(const ReviewState& state);

/// The notice of the key-hint bar: why the open draft was not filed, else the store's standing
/// trouble; none when all is well.
[[nodiscard]] std::optional<std::string> bar_notice(const ReviewState& state);

/// The `Submitted` effect with the review, once the revset has resolved.
[[nodiscard]] Effects submit_review(const ReviewState& state);

/// The positions of the remarks on the run's commits as a whole.
[[nodiscard]] std::vector<std::size_t> commit_remark_indices(const ReviewState& state);

/// How many remarks with a location stand on listed file `index` under the run.
[[nodiscard]] std::size_t file_remark_count(const ReviewState& state, std::size_t index);

/// The remark editor's caption: "new remark · new lines 9–12", "editing c3 · this file".
[[nodiscard]] std::string draft_caption(const records::Draft& draft,
                                        const std::optional<std::string>& path,
                                        std::size_t commit_count);

}  // namespace drevik::review
