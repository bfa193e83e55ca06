#pragma once

// The remarks as stored rows: scopes opened with what an earlier run stored, written as they
// change, and merged with what another review stored meanwhile.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// Writes the remarks of every scope that changed, or whose last write failed, to the store; a
/// scope left without remarks is emptied. Rows another review stored in a scope meanwhile are
/// taken in first, and a scope with a stored row that could not be read is never written.
void store_remarks(ReviewState& state);

/// Why remark `index` is not in the store ("not stored yet: …", "cannot be stored: …"); none
/// when it is, and when there is no store at all.
[[nodiscard]] std::optional<std::string> remark_store_note(const ReviewState& state,
                                                           std::size_t index);

/// Brings in the stored remarks of each run whose scope key is known and not yet brought in.
void load_span_remarks(ReviewState& state, std::span<const progress::Span> runs);

/// The review was sent: every kept draft, summary and decision of its scopes leaves the store.
[[nodiscard]] Effects forget_kept_texts(ReviewState& state);

/// The store writes asked for since the last call, as effects, oldest first.
[[nodiscard]] Effects take_store_writes(ReviewState& state);

/// Takes in the answer of a store write: what the store holds now, the remarks another review
/// stored meanwhile, the idents given up for fresh ones, a failure to tell.
[[nodiscard]] Effects merge_store_answer(ReviewState& state, progress::StoreAnswer answer);

}  // namespace drevik::review
