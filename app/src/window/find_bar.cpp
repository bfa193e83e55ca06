/*
 * Builds the find bar's counter from the search state and the cursor's position, and its hint from
 * an optional chord.
 */
#include "window/find_bar.hpp"

#include <fmt/format.h>

namespace drevik::window {

FindCounter find_counter(const records::SearchState& search,
                         std::pair<std::size_t, std::size_t> position) {
  // The error is tested first, so it shows even with an empty text or no matches.
  if (search.error) {
    return {*search.error, true};
  }
  if (search.text.empty()) {
    return {};
  }
  const auto [at, count] = position;
  if (count == 0) {
    return {"no match", false};
  }
  return {at == 0 ? fmt::format("–/{}", count) : fmt::format("{}/{}", at, count), false};
}

std::string find_hint(const std::optional<keymap::Chord>& next) {
  return next ? fmt::format("Enter, {} next", keymap::chord_text(*next))
              : std::string("Enter next");
}

}  // namespace drevik::window
