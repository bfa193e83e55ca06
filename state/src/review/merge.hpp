#pragma once

// Merging the answers of background jobs into the review state: what each answer fills in, which
// answers are dropped because the person moved on, and the jobs that follow.

#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// Merges one answer and returns the effects that follow it. Never fails.
[[nodiscard]] Effects merge_query_result(ReviewState& state, QueryResult result);

}  // namespace drevik::review
