#pragma once

// What each scope written to the store stands for: the commits of its run and the range, kept
// beside its rows so that they are found again once those commits were rewritten.

#include <string>

#include "progress/progress.hpp"
#include "progress/writes.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// Asks, once a run, for the store to keep what the scope of the run stands for.
void note_scope_origin(ReviewState& state, const std::string& key, progress::Span run);

/// Takes in the answer of that write: a failure is told, and the next write of the scope asks
/// again.
void merge_origin_written(ReviewState& state, const progress::written::Origin& answer);

}  // namespace drevik::review
