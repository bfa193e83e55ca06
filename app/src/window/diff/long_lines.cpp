/*
 * Does the arithmetic of wrapping by columns and finds the piece at a column. `cell_wrap` keeps
 * both widths at 1 or more, which `lines` needs to divide by `more`.
 */
#include "window/diff/long_lines.hpp"

#include <algorithm>

namespace drevik::lines {

std::size_t CellWrap::lines(std::size_t columns) const {
  if (columns <= first) {
    return 1;
  }
  // Rounds up: with `first` 10 and `more` 8, 27 columns leave 17, which take 3 further lines, so
  // 4.
  return 1 + (columns - first + more - 1) / more;
}

std::pair<std::size_t, std::size_t> CellWrap::columns_of(std::size_t line) const {
  if (line == 0) {
    return {0, first};
  }
  const std::size_t from = first + (line - 1) * more;
  return {from, from + more};
}

CellWrap cell_wrap(std::size_t room, std::size_t prefix, std::size_t least_more) {
  room = std::max<std::size_t>(room, 1);
  const std::size_t first = room > prefix ? room - prefix : 1;
  // The inset shrinks in a narrow room: for room 25, prefix 12 and `least_more` 20 it is 5,
  // leaving 20.
  const std::size_t inset = std::min(prefix, room > least_more ? room - least_more : 0);
  return {.first = first, .more = std::max<std::size_t>(1, room - inset)};
}

std::size_t PieceIndex::piece_at(std::size_t column) const {
  if (columns.size() < 2 || column >= columns.back()) {
    return columns.empty() ? 0 : columns.size() - 1;
  }
  // The last piece whose start is at or before the column; empty pieces there are passed over.
  const auto after = std::upper_bound(columns.begin(), columns.end() - 1, column);
  // For starts 0, 4, 4 and end 9, column 4 gives piece 2.
  return static_cast<std::size_t>(after - columns.begin()) - 1;
}

PieceIndex index_pieces(const SideText& text) {
  PieceIndex out;
  out.columns.reserve(text.pieces.size() + 1);
  out.bytes.reserve(text.pieces.size() + 1);
  std::size_t column = 0;
  std::size_t byte = 0;
  for (const Piece& piece : text.pieces) {
    out.columns.push_back(column);
    out.bytes.push_back(byte);
    // The width is measured from the piece's starting column, so pieces must be taken in order.
    column += display_columns(piece.text, column);
    byte += piece.source_bytes();
  }
  out.columns.push_back(column);
  out.bytes.push_back(byte);
  return out;
}

}  // namespace drevik::lines
