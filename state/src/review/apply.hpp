#pragma once

// The reducer: applies one change from the window to the review state.

#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// Applies the change and returns the effects for the window, in order. A change that does not
/// apply changes nothing (but the focus, for clicks) and returns no effects; it never fails.
[[nodiscard]] Effects apply_to_review(ReviewState& state, const ReviewChange& change);

}  // namespace drevik::review
