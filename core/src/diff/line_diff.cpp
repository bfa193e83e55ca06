#include "diff/line_diff.hpp"

#include <algorithm>

#include "diff/lines.hpp"

namespace drevik::diff {

EngineDiff diff_lines(std::string_view old_text, std::string_view new_text) {
  const auto old_tokens = line_tokens(old_text);
  const auto new_tokens = line_tokens(new_text);
  const auto old_lines = line_texts(old_text);
  const auto new_lines = line_texts(new_text);
  EngineDiff diff;
  diff.language = "Text";
  std::size_t head = 0;
  while (head < old_tokens.size() && head < new_tokens.size() && old_tokens[head] == new_tokens[head]) {
    ++head;
  }
  std::size_t tail = 0;
  while (tail < old_tokens.size() - head && tail < new_tokens.size() - head &&
         old_tokens[old_tokens.size() - 1 - tail] == new_tokens[new_tokens.size() - 1 - tail]) {
    ++tail;
  }
  for (std::size_t i = 0; i < head; ++i) {
    diff.pairs.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i)});
  }
  const std::size_t old_run = old_tokens.size() - head - tail;
  const std::size_t new_run = new_tokens.size() - head - tail;
  for (std::size_t k = 0; k < std::max(old_run, new_run); ++k) {
    LinePair pair;
    if (k < old_run) {
      const auto i = static_cast<std::uint32_t>(head + k);
      pair.old_index = i;
      diff.old_changes[i] = {{0, old_lines[i].size()}};
    }
    if (k < new_run) {
      const auto j = static_cast<std::uint32_t>(head + k);
      pair.new_index = j;
      diff.new_changes[j] = {{0, new_lines[j].size()}};
    }
    diff.pairs.push_back(pair);
  }
  for (std::size_t k = 0; k < tail; ++k) {
    diff.pairs.push_back({static_cast<std::uint32_t>(head + old_run + k), static_cast<std::uint32_t>(head + new_run + k)});
  }
  return diff;
}

}  // namespace drevik::diff
