#pragma once

// The shaped text of the diff canvas: a side of a line made into a QTextLayout (whole, or only
// the columns that can be on screen), and the cache that keeps it for the rows in view so that a
// frame shapes only what came into view.

#include <QPointF>
#include <QTextLayout>

#include <compare>
#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "layout/layout.hpp"
#include "records/records.hpp"
#include "window/diff/canvas_metrics.hpp"
#include "window/diff/long_lines.hpp"
#include "window/diff/spans.hpp"

namespace drevik::window::canvas {

/// A slice's end that takes every character.
inline constexpr std::size_t whole_text = static_cast<std::size_t>(-1);

/// A side's text shaped for drawing.
struct Shaped {
  std::unique_ptr<QTextLayout> layout;
  /// Where the pieces start in the shaped text, in UTF-16 units; the last entry is its end.
  std::vector<int> starts;
  /// A slice that leaves out the gutter and the characters before `first_column`; it is drawn
  /// `origin` px into the side.
  bool sliced = false;
  std::size_t first_column = 0;
  double origin = 0;
  /// Per piece: the byte of the side's text where its shaped part starts, and where the piece
  /// starts.
  std::vector<std::size_t> piece_from;
  std::vector<std::size_t> piece_start;
  /// Every character from the first on is in; else the text column it ends at.
  bool complete = true;
  std::size_t to = 0;
  /// The side's piece that `starts`, `piece_from` and `piece_start` begin with.
  std::size_t first_piece = 0;
};

/// Shapes text columns `from` to `to` of the side within `width`; from 0 the gutter and marker
/// come first. With the side's piece index the pieces before `from` are not walked.
[[nodiscard]] Shaped shape_side(const lines::SideText& text, const lines::DiffStyle& style,
                                const CanvasMetrics& metrics, double width, bool wrap,
                                std::size_t from, std::size_t to,
                                const lines::PieceIndex* index = nullptr);

/// A side of a laid-out line, whatever its position among the rows.
struct RowKey {
  std::size_t index = 0;
  records::Side side = records::Side::New;
  layout::LayoutRow::Kind kind = layout::LayoutRow::Kind::Whole;
  bool paired = false;
  friend auto operator<=>(const RowKey&, const RowKey&) = default;
};

/// The key of a laid-out row's side.
[[nodiscard]] RowKey key_of(const layout::LayoutRow& laid, records::Side side);

/// One visual line of a long wrapped side.
struct LineKey {
  RowKey side;
  std::size_t line = 0;
  friend auto operator<=>(const LineKey&, const LineKey&) = default;
};

/// A side too long to shape whole: its text and the index of its pieces.
struct LongSide {
  lines::SideText text;
  lines::PieceIndex index;
};

/// The shaped text kept between frames, while what shaping depends on (file, width, font, wrap,
/// colours, layout) holds.
struct ShapeCache {
  /// Sides shaped whole or as a slice, of the rows in view (and those refined near it).
  std::map<RowKey, Shaped> rows;
  /// A long wrapped side's visual lines near the view.
  std::map<LineKey, Shaped> lines;
  std::map<RowKey, LongSide> long_sides;
  /// How many sides were shaped since the cache was made, and their UTF-16 units.
  std::size_t count = 0;
  std::size_t shaped_units = 0;

  /// `shape_side`, counted.
  Shaped shape(const lines::SideText& text, const lines::DiffStyle& style,
               const CanvasMetrics& metrics, double width, bool wrap, std::size_t from,
               std::size_t to, const lines::PieceIndex* index = nullptr);
  /// Forgets every shaped side (the count stays).
  void clear();
  /// Takes the shaped sides of `other`, which is left without them (the counts stay).
  void take_shapes(ShapeCache& other);
  /// Keeps shaped text only for the sides in `in_view` (sorted).
  void keep_only(std::span<const RowKey> in_view);
  /// The long side kept for `key`, or none.
  [[nodiscard]] const LongSide* find_long(const RowKey& key) const;
  /// Keeps `text` (moved from) as the long side of `key` when it is too long to shape whole;
  /// else none, and `text` is left as it was.
  const LongSide* keep_if_long(const RowKey& key, lines::SideText& text);
  /// The UTF-16 units of the shaped text kept.
  [[nodiscard]] std::size_t kept_text() const;
};

}  // namespace drevik::window::canvas
