#pragma once

// What the person wrote and has not filed or sent, kept across runs: the drafts put aside at
// their places, the summary and the decision.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// Notes the answer of a write of a kept text: a failure once while they keep failing, not at
/// every key.
void note_kept_write(ReviewState& state, const std::optional<std::string>& error);

/// Ends the draft kept at the place for good: it was filed.
void forget_place(ReviewState& state, const KeptDraft& place);

/// The draft starts with the text kept at its place, when one is.
void bring_back_text(ReviewState& state, records::Draft& draft);

/// The drafts kept under the scope in an earlier run join the review on the run it was opened on.
void bring_in_kept_drafts(ReviewState& state, const std::string& key, progress::Span run);

/// Takes in the answer of a write of a kept draft, summary or decision.
void merge_kept_written(ReviewState& state, const progress::written::Draft& answer);

/// The text kept at the draft's place, as the draft stands now, leaves the review and the store.
void forget_kept_draft(ReviewState& state, const records::Draft& draft);

/// Reopens the draft of the remark with that ident where it stands, when it stands here.
[[nodiscard]] Effects reopen_remark_draft(ReviewState& state,
                                          const std::optional<std::string>& ident);

/// Keeps what the person wrote and has not sent: the open draft's text at its place, the summary
/// and the decision, written to the store as they change; the drafts, summary and decision stored
/// by an earlier run come back as the scopes they belong to become known. Called after every
/// change and every merged answer.
void keep_texts(ReviewState& state);

/// What the store keeps for the next run of the review, said in one line when the window closes
/// without a decision; none when nothing was written.
[[nodiscard]] std::optional<std::string> kept_texts_line(const ReviewState& state);

/// The key-hint bar's line about the drafts kept elsewhere than the open one: where the last one
/// stands and the chord that brings it back there; none when there is none.
[[nodiscard]] std::optional<std::string> kept_draft_note(const ReviewState& state);

}  // namespace drevik::review
