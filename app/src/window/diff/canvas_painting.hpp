#pragma once

// How the diff canvas paints its rows: a line's sides with their fills, changes, matches and
// cut marks, a long wrapped side line by line, a hunk header and a fold row. Text comes from the
// shape cache, shaped when a side is first painted.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "window/diff/canvas_content.hpp"
#include "window/diff/canvas_layout.hpp"
#include "window/diff/canvas_metrics.hpp"
#include "window/diff/canvas_shaping.hpp"

namespace drevik::window::canvas {

/// Paints the rows of one content, as laid out, with the text kept in `cache`.
class CanvasPainter {
 public:
  /// `shift`: the text columns the sides of whole rows are scrolled sideways by.
  CanvasPainter(const CanvasContent& content, const RowLayout& rows, const CanvasMetrics& metrics,
                ShapeCache& cache, std::size_t shift = 0)
      : content_(content), rows_(rows), metrics_(metrics), cache_(cache), shift_(shift) {}

  /// A line row's sides at `top`, `height` high, clipped to `visible` (content coordinates).
  void paint_line(QPainter& painter, const layout::LayoutRow& laid, double top, double height,
                  const QRectF& visible);
  /// The header in `ink`: the theme's text on the theme's background, the window's when pinned.
  void paint_hunk(QPainter& painter, const layout::HunkHeader& header, const QRectF& rect,
                  const QColor& ink) const;
  void paint_fold(QPainter& painter, const layout::LayoutRow& laid, const QRectF& rect) const;

 private:
  /// The gutter and marker of a side scrolled sideways, over its text's left end.
  void paint_gutter(QPainter& painter, const lines::SideText& text, const QRectF& rect,
                    const std::optional<QColor>& fill) const;
  [[nodiscard]] std::span<const records::ByteSpan> matches_of(std::size_t index,
                                                              records::Side side) const;
  /// The mark of a draft kept aside on the side's line, when one is.
  void paint_kept_mark(QPainter& painter, const model::DiffRow& row, const layout::LayoutRow& laid,
                       records::Side side, const QRectF& rect, const QRectF& clip) const;
  /// A long wrapped side: only its visual lines under the clip, each shaped on its own.
  void paint_long_wrapped(QPainter& painter, const RowKey& at, const LongSide& side, QPointF origin,
                          double width, const QRectF& clip);
  /// Fills the shaped text's changes and matches under the clip and draws it at `at`; with
  /// `mark_blanks`, a changed blank gets a dot over it.
  void draw_shaped(QPainter& painter, const Shaped& shaped, const lines::SideText& text,
                   std::span<const records::ByteSpan> matches, QPointF at, const QRectF& clip,
                   bool mark_blanks = false) const;
  /// After the text's end (`end`, content coordinates): "\r" for a changed line that ends with a
  /// carriage return where the other side's line does not, and the missing final line feed on
  /// the last line of a side without one.
  void paint_end_marks(QPainter& painter, const layout::LayoutRow& laid, records::Side side,
                       const lines::SideText& text, QPointF end, const QRectF& clip);
  /// The last line number of each side, found once per painter.
  [[nodiscard]] std::uint32_t last_line(records::Side side);

  const CanvasContent& content_;
  const RowLayout& rows_;
  const CanvasMetrics& metrics_;
  ShapeCache& cache_;
  std::size_t shift_ = 0;
  std::optional<std::array<std::uint32_t, 2>> last_lines_;
};

}  // namespace drevik::window::canvas
