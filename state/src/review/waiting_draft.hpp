#pragma once

// A remark begun before the diff's rows arrived: the draft opens at once, takes what is typed,
// and gets its lines (the cursor line) when the rows come.

#include <optional>
#include <string>

#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// What the key-hint bar says while such a draft waits for its lines.
inline constexpr std::string_view waiting_draft_notice =
    "the diff is still being drawn: the remark goes on the cursor line once it is shown";

/// `comment` in the diff panel while the picked file's diff is on its way: a draft that waits
/// for the rows. Nothing unless a file is picked and its diff is being drawn.
[[nodiscard]] Effects open_waiting_draft(ReviewState& state);

/// Whether the open draft waits for the rows of the diff being drawn.
[[nodiscard]] bool draft_awaits_rows(const ReviewState& state);

/// The diff the draft waited for came (or failed): the draft, text kept, goes on the cursor
/// line, or on the whole file when the diff has no line to go on.
void settle_waiting_draft(ReviewState& state);

}  // namespace drevik::review
