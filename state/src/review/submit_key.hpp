#pragma once

// The submit key, guarded against the stray second press: the press right after the one that
// filed a remark asks on the key-hint bar, and only the press after that sends the review.

#include <optional>
#include <string>

#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// The `submit` action: with a draft open, files it; else submits the review, unless this press
/// follows the one that filed a remark, when it only asks.
[[nodiscard]] Effects press_submit(ReviewState& state);

/// Anything the person does but press `submit` again: the next press sends at once.
void clear_submit_guard(ReviewState& state);

/// What the key-hint bar asks after a press that did not send; none otherwise.
[[nodiscard]] std::optional<std::string> submit_prompt(const ReviewState& state);

}  // namespace drevik::review
