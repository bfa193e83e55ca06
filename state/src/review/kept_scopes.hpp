#pragma once

// The scopes what the person writes is kept under. A run's scope key needs every commit of it
// keyed, which a range past the keying bound or a slow `show` never gives; the key of the run's
// commit ids is known as soon as the commits are listed, so texts are kept under it meanwhile and
// move under the scope key once that is known.

#include <optional>
#include <string>

#include "progress/progress.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// The key of the run's commit ids; none when the run is not in the loaded list.
[[nodiscard]] std::optional<std::string> ids_scope(const ReviewState& state, progress::Span run);

/// The scope texts written on the run are kept under now: its scope key once its commits are
/// keyed, until then `ids_scope`.
[[nodiscard]] std::optional<std::string> kept_scope(const ReviewState& state, progress::Span run);

/// Settles the scope of the summary and the decision: the key of the range's commit ids while a
/// commit is not keyed, then the range's scope key, read afresh. When it moves off the ids' key
/// and something was kept there, the key it moved from.
[[nodiscard]] std::optional<std::string> settle_range_scope(ReviewState& state);

/// Asks for the summary and the decision kept under `scope` to be removed: they were written
/// under the scope key.
void forget_range_texts(ReviewState& state, const std::string& scope);

/// What stands beside the summary and the decision while what was written of them is not kept:
/// "not kept: " and why; none while it is kept, on its way, or nothing was written.
[[nodiscard]] std::optional<std::string> review_texts_note(const ReviewState& state);

}  // namespace drevik::review
