#pragma once

// The rows stored under a scope whose commits were rewritten since (amended, rebased): brought
// onto the commits that stand in their place where their lines still stand, and kept in sight as
// from an earlier version of the range where they do not.

#include <cstddef>
#include <optional>
#include <string>

#include "review/state.hpp"

namespace drevik::review {

/// Once every commit was keyed: the rows of each stored scope whose commits are found in the
/// list under another scope key (by their id, or a subject met once in the same range) come to
/// the run of those commits. Remarks on the commits, or on a file of the run whose quoted lines'
/// keys the file still holds, are placed there; the other unsent remarks stay stored where they
/// were and are listed as from an earlier version. Kept drafts, the summary and the decision
/// move to the new scope.
void adopt_rewritten_rows(ReviewState& state);

/// With the diff shown: each remark placed by its lines' keys on this file moves onto the lines
/// that read as it quotes, the nearest to where it was; one whose lines are not found is from an
/// earlier version after all.
void place_moved_remarks(ReviewState& state);

/// The remark stays on the commits it was written on, which this review no longer lists.
[[nodiscard]] bool from_earlier_version(const ReviewState& state, const records::Remark& remark);

/// The review panel's word for such a remark.
inline constexpr std::string_view earlier_version_label = "from an earlier version of this range";

}  // namespace drevik::review
