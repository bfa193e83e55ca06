#pragma once

// Taking back a filed remark asks first: the first remove of a remark, by key or button, only
// asks on the key-hint bar, and the remove right after it takes the remark back.

#include <cstddef>
#include <optional>
#include <string>

#include "review/state.hpp"

namespace drevik::review {

/// A remove of remark `index`: takes it back when the press before asked about it, else asks.
void press_remove(ReviewState& state, std::size_t index);

/// Anything but another remove: the remark stays, and the next remove asks again.
void clear_removal_ask(ReviewState& state);

/// What the key-hint bar asks after a remove that took nothing back; none otherwise.
[[nodiscard]] std::optional<std::string> removal_prompt(const ReviewState& state);

}  // namespace drevik::review
