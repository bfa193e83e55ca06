#include "render/columns.hpp"

#include <QChar>

#include <algorithm>
#include <utility>

#include "base/escape.hpp"
#include "base/utf8.hpp"

namespace drevik::render {

namespace {

bool is_wide(char32_t c) {
  // East Asian wide and full-width blocks, and the emoji planes.
  static constexpr std::pair<char32_t, char32_t> wide[] = {
      {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
      {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x26A1, 0x26A1},
      {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26D4, 0x26D4},
      {0x26EA, 0x26EA},   {0x26F2, 0x26F5},   {0x26FA, 0x26FD},   {0x2705, 0x2705},
      {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2753, 0x2755},
      {0x2795, 0x2797},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2E80, 0x303E},
      {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
      {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
      {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
      {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD},
  };
  return std::ranges::any_of(
      wide, [c](const auto& range) { return c >= range.first && c <= range.second; });
}

}  // namespace

bool is_zero_width(char32_t c) {
  if (c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F)) {
    return true;
  }
  const auto category = QChar::category(static_cast<uint>(c));
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

std::size_t char_columns(char32_t c, std::size_t column) {
  if (c == U'\t') {
    return tab_columns - column % tab_columns;
  }
  if (c < 0x300) {
    // Below the combining marks every character the pieces hold takes one column.
    return 1;
  }
  if (is_zero_width(c)) {
    return 0;
  }
  return is_wide(c) ? 2U : 1U;
}

std::size_t display_columns(std::string_view utf8, std::size_t start) {
  std::size_t column = start;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80 && byte != '\t') {
      // ASCII other than a tab takes one column: no decoding, no table.
      ++column;
      ++pos;
      continue;
    }
    column += char_columns(next_code_point(utf8, pos), column);
  }
  return column - start;
}

std::string line_text(const model::RowSide& side) {
  std::string line;
  for (const model::StyledRun& run : side.runs) {
    line += run.text;
  }
  return line;
}

std::size_t line_columns(const model::RowSide& side) {
  std::size_t columns = 0;
  std::string line;  // the whole line, made only when a run may hold a marked character
  std::size_t offset = 0;
  for (const model::StyledRun& run : side.runs) {
    // Printable ASCII and tabs are drawn as they are; anything else may hold a marked character.
    const bool as_is =
        std::ranges::all_of(run.text, [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\t'; });
    if (as_is) {
      columns += display_columns(run.text, columns);
    } else {
      // A look-alike is one by the whole word it is in, which other runs may hold a part of.
      if (line.empty()) {
        line = line_text(side);
      }
      for (const ShownPart& part : shown_parts(line, offset, offset + run.text.size())) {
        columns += display_columns(part.text, columns);
      }
    }
    offset += run.text.size();
  }
  return columns;
}

model::RowFacts row_facts(const model::FileDiff& diff) {
  model::RowFacts facts;
  facts.known = true;
  facts.columns.reserve(diff.rows.size());
  for (const model::DiffRow& row : diff.rows) {
    const auto columns = [](const std::optional<model::RowSide>& side) {
      return side ? static_cast<std::uint32_t>(line_columns(*side)) : 0U;
    };
    facts.columns.push_back({columns(row.old_side), columns(row.new_side)});
  }
  return facts;
}

void ensure_row_facts(model::FileDiff& diff) {
  if (!diff.facts.holds(diff.rows.size())) {
    std::string identity = std::move(diff.facts.identity);
    diff.facts = row_facts(diff);
    diff.facts.identity = std::move(identity);
  }
}

}  // namespace drevik::render
