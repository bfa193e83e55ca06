#pragma once

// How many columns of a monospace grid text takes as the diff shows it: a tab runs to the next
// stop, a wide character takes two, a combining mark none, and a hidden character its marker.
// And the columns of every line of a rendered diff, worked out once per rendering.

#include <cstddef>
#include <string_view>

#include "model/file_diff.hpp"

namespace drevik::render {

/// Columns between tab stops, counted after the gutter and the marker.
inline constexpr std::size_t tab_columns = 4;

/// Whether the character takes no column: a joiner, a variation selector or a combining mark.
[[nodiscard]] bool is_zero_width(char32_t c);

/// The columns a character takes when it starts at `column`.
[[nodiscard]] std::size_t char_columns(char32_t c, std::size_t column);

/// The columns the text takes on screen when it starts at column `start`: a tab runs to the next
/// stop, a wide character takes two, a combining mark none.
[[nodiscard]] std::size_t display_columns(std::string_view utf8, std::size_t start = 0);

/// The line's text: its runs' texts one after the other.
[[nodiscard]] std::string line_text(const model::RowSide& side);

/// The display columns of the line's text as it is drawn (hidden characters as their markers),
/// the gutter and the marker not counted.
[[nodiscard]] std::size_t line_columns(const model::RowSide& side);

/// The facts of the diff's rows: the columns of each side of each row.
[[nodiscard]] model::RowFacts row_facts(const model::FileDiff& diff);

/// Works out the diff's row facts unless it holds them already.
void ensure_row_facts(model::FileDiff& diff);

}  // namespace drevik::render
