#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/engine.hpp"

namespace drevik::diff {

/// A word token: a byte range of a line text, end exclusive.
struct WordToken {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const WordToken&, const WordToken&) = default;
};

/// One change the structural engine reported on a line, with the kind it gave it.
struct GatheredChange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string highlight;
};

/// The reported changes of one side, gathered per line index in report order.
using GatheredChanges = std::map<std::uint32_t, std::vector<GatheredChange>>;

/// The word tokens of a line: runs of word characters, runs of white space, and every other
/// character alone; together they cover the line.
[[nodiscard]] std::vector<WordToken> word_tokens(std::string_view line);

/// Narrows string and comment changes of aligned line pairs to the bytes of the words that
/// differ, replacing those lines' entries in the two range maps.
void word_pass(std::span<const model::LinePair> aligned, const GatheredChanges& old_gathered,
               const GatheredChanges& new_gathered, std::span<const std::string_view> old_lines,
               std::span<const std::string_view> new_lines, model::LineChanges& old_changes,
               model::LineChanges& new_changes);

}  // namespace drevik::diff
