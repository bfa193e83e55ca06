/*
 * Words a range of one side's lines, putting the two ends in order first, so a run picked upwards
 * reads like one picked downwards.
 */
#include "records/records.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace drevik::records {

std::string lines_text(Side side, std::uint32_t first, std::uint32_t last) {
  const std::uint32_t lo = std::min(first, last);
  const std::uint32_t hi = std::max(first, last);
  if (lo == hi) {
    return fmt::format("{} line {}", review::side_word(side), lo);
  }
  return fmt::format("{} lines {}–{}", review::side_word(side), lo, hi);
}

}  // namespace drevik::records
