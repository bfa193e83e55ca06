#pragma once

// Lines too long to shape whole (a minified bundle is one line of hundreds of kilobytes): wrapped
// by whole columns, so that their heights are arithmetic, and cut into the visual lines in view,
// so that only those are shaped; the pieces' starting columns are indexed once per side, so that
// cutting a visual line out of the middle costs what the visual line holds, not the line.

#include <cstddef>
#include <utility>
#include <vector>

#include "window/diff/spans.hpp"

namespace drevik::lines {

/// A side with more columns than this (gutter and marker included) is never shaped whole.
inline constexpr std::size_t long_side_columns = 2000;

/// How a long side wraps: every character may end a visual line; the first holds `first` text
/// columns after the gutter and the marker, each one after it `more`, going on after the gutter.
struct CellWrap {
  std::size_t first = 1;
  std::size_t more = 1;

  /// The visual lines a text of `columns` text columns takes (at least one).
  [[nodiscard]] std::size_t lines(std::size_t columns) const;
  /// The text columns [from, to) of visual line `line`.
  [[nodiscard]] std::pair<std::size_t, std::size_t> columns_of(std::size_t line) const;

  friend bool operator==(const CellWrap&, const CellWrap&) = default;
};

/// The wrap of a side whose room holds `room` whole columns, of which the gutter and the marker
/// take `prefix`; a line going on after the gutter keeps at least `least_more` columns.
[[nodiscard]] CellWrap cell_wrap(std::size_t room, std::size_t prefix, std::size_t least_more);

/// Where each piece of a side's text starts: its text column and its byte among the side's
/// source bytes, and one entry past the last piece for the end.
struct PieceIndex {
  std::vector<std::size_t> columns;
  std::vector<std::size_t> bytes;

  /// The piece that holds text column `column` (the last piece that starts at or before it), or
  /// the piece count when the column is past the end.
  [[nodiscard]] std::size_t piece_at(std::size_t column) const;
  /// The text's columns.
  [[nodiscard]] std::size_t total() const { return columns.empty() ? 0 : columns.back(); }
};

/// The index of the side's pieces.
[[nodiscard]] PieceIndex index_pieces(const SideText& text);

}  // namespace drevik::lines
