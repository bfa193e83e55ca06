#pragma once

// The texts of the diff panel's find bar: the counter beside the box and the hint after it.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "keymap/keymap.hpp"
#include "records/records.hpp"

namespace drevik::window {

/// The counter and whether it is the pattern's error (shown in the danger colour).
struct FindCounter {
  std::string text;
  bool error = false;
  friend bool operator==(const FindCounter&, const FindCounter&) = default;
};

/// "1/3" on a match, "–/3" off them, "no match", the pattern's error, or empty for no text;
/// `position` is the cursor's match from 1 (0 on none) and the number of matches.
[[nodiscard]] FindCounter find_counter(const records::SearchState& search,
                                       std::pair<std::size_t, std::size_t> position);

/// "Enter, {} next" with the first chord of `search_next`, or "Enter next" when it is unbound.
[[nodiscard]] std::string find_hint(const std::optional<keymap::Chord>& next);

}  // namespace drevik::window
