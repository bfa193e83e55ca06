#pragma once

// Remarks as they are written, filed, opened, edited, removed and stored; the decision and the
// submitted review.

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

/// The text kept at the draft's place, as the draft stands now, leaves the review and the store.
void forget_kept_draft(ReviewState& state, const records::Draft& draft);

/// The "Submit review" button: file the open draft first, else submit the review.
[[nodiscard]] Effects submit_or_file(ReviewState& state);

/// Goes to where the remark stands; the panels follow once its run and file have arrived.
[[nodiscard]] Effects open_remark(ReviewState& state, std::size_t index);

/// Opens the remark and then its draft.
[[nodiscard]] Effects edit_remark(ReviewState& state, std::size_t index);

/// Carries out the pending target as far as the files and the diff allow.
[[nodiscard]] Effects apply_pending_target(ReviewState& state);

/// Reopens the draft of the remark with that ident where it stands, when it stands here.
[[nodiscard]] Effects reopen_remark_draft(ReviewState& state,
                                          const std::optional<std::string>& ident);

/// Removes remark `index` and stores the remarks again.
void remove_remark(ReviewState& state, std::size_t index);

/// The remark whose lines hold the cursor line, on this file and run.
[[nodiscard]] std::optional<std::size_t> remark_at_cursor(const ReviewState& state);

/// Writes the remarks of every scope that changed, or whose last write failed, to the store; a
/// scope left without remarks is emptied. Rows another review stored in a scope meanwhile are
/// taken in first, and a scope with a stored row that could not be read is never written.
void store_remarks(ReviewState& state);

/// Why remark `index` is not in the store ("not stored yet: …", "cannot be stored: …"); none
/// when it is, and when there is no store at all.
[[nodiscard]] std::optional<std::string> remark_store_note(const ReviewState& state,
                                                           std::size_t index);

/// The notice of the key-hint bar: why the open draft was not filed, else the store's standing
/// trouble; none when all is well.
[[nodiscard]] std::optional<std::string> bar_notice(const ReviewState& state);

/// Brings in the stored remarks of each run whose scope key is known and not yet brought in.
void load_span_remarks(ReviewState& state, std::span<const progress::Span> runs);

/// Keeps what the person wrote and has not sent: the open draft's text at its place, the summary
/// and the decision, written to the store as they change; the drafts, summary and decision stored
/// by an earlier run come back as the scopes they belong to become known. Called after every
/// change and every merged answer.
void keep_texts(ReviewState& state);

/// The review was sent: every kept draft, summary and decision of its scopes leaves the store.
[[nodiscard]] Effects forget_kept_texts(ReviewState& state);

/// The store writes asked for since the last call, as effects, oldest first.
[[nodiscard]] Effects take_store_writes(ReviewState& state);

/// Takes in the answer of a store write: what the store holds now, the remarks another review
/// stored meanwhile, the idents given up for fresh ones, a failure to tell.
[[nodiscard]] Effects merge_store_answer(ReviewState& state, progress::StoreAnswer answer);

/// What the store keeps for the next run of the review, said in one line when the window closes
/// without a decision; none when nothing was written.
[[nodiscard]] std::optional<std::string> kept_texts_line(const ReviewState& state);

/// The key-hint bar's line about the drafts kept elsewhere than the open one: where the last one
/// stands and the chord that brings it back there; none when there is none.
[[nodiscard]] std::optional<std::string> kept_draft_note(const ReviewState& state);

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
