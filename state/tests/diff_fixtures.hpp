#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "model/file_diff.hpp"

namespace drevik::test {

/// One side of a row: its line number and one run of text.
inline model::RowSide row_side(std::uint32_t line, std::string text, bool changed) {
  return model::RowSide{
      line, changed, {model::StyledRun{std::move(text), std::nullopt, false, changed}}};
}

/// A diff of "src/lib.rs" with one row per character of `rows`: '=' an unchanged line on both
/// sides ("same {new line}"), '~' a changed line on both ("old {line}", "new {line}"), '-' an old
/// line only, '+' a new line only. Line numbers count from 1 on each side. Hunks are row ranges.
inline model::FileDiff make_diff(std::string_view rows,
                                 std::vector<std::pair<std::size_t, std::size_t>> hunks) {
  model::FileDiff diff;
  diff.path = "src/lib.rs";
  diff.language = "Rust";
  std::uint32_t old_line = 0;
  std::uint32_t new_line = 0;
  for (const char c : rows) {
    model::DiffRow row;
    if (c == '=') {
      ++old_line;
      ++new_line;
      row.old_side = row_side(old_line, fmt::format("same {}", new_line), false);
      row.new_side = row_side(new_line, fmt::format("same {}", new_line), false);
    }
    if (c == '~' || c == '-') {
      ++old_line;
      row.old_side = row_side(old_line, fmt::format("old {}", old_line), true);
    }
    if (c == '~' || c == '+') {
      ++new_line;
      row.new_side = row_side(new_line, fmt::format("new {}", new_line), true);
    }
    diff.rows.push_back(std::move(row));
  }
  for (const auto& [start, end] : hunks) {
    diff.hunks.push_back(model::DiffHunk{start, end, fmt::format("hunk:{}-{}", start, end), {}});
  }
  return diff;
}

}  // namespace drevik::test
