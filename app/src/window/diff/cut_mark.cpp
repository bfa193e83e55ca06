#include "window/diff/cut_mark.hpp"

#include <algorithm>
#include <cmath>

namespace drevik::lines {

std::optional<std::size_t> cut_column(const SideText& text, double width, double advance) {
  if (advance <= 0) {
    return std::nullopt;
  }
  const auto fit = static_cast<std::size_t>(std::max(0.0, std::floor(width / advance)));
  if (fit == 0 || fits_columns(text, fit)) {
    return std::nullopt;
  }
  return fit - 1;
}

void paint_cut_mark(QPainter& painter, const QRectF& side, const SideText& text,
                    const DiffStyle& style, const std::optional<QColor>& fill, double advance) {
  const auto column = cut_column(text, side.width(), advance);
  if (!column) {
    return;
  }
  const Hidden hidden = hidden_past(text, *column);
  const double left = side.left() + static_cast<double>(*column) * advance;
  const QRectF mark(left, side.top(), side.right() - left, side.height());
  // The glyphs under the mark go: half a character would read as a whole one.
  if (hidden.changed) {
    painter.fillRect(mark,
                     text.tint == Tint::Deleted ? style.deleted_change : style.inserted_change);
  } else {
    painter.fillRect(mark, fill.value_or(style.background));
  }
  // An arrow that points on, and the cut itself as an edge of the same ink: drawn as shapes,
  // with no text to lay out on every frame.
  const QColor ink = hidden.readable ? style.marker : style.dim;
  const double edge = std::max(2.0, std::round(advance / 4));
  painter.fillRect(QRectF(mark.right() - edge, mark.top(), edge, mark.height()), ink);
  const double room = mark.width() - edge;
  const double across = std::min(room * 0.8, advance * 0.8);
  const double high = std::min(mark.height() * 0.6, across * 1.8);
  const double x = mark.left() + (room - across) / 2;
  const double y = mark.center().y();
  // Whole-pixel rows of a triangle: a frame of long lines draws many of these, and filled
  // rectangles cost next to nothing where a smoothed polygon does not.
  const int middle = std::max(1, static_cast<int>(std::round(high / 2)));
  for (int k = -middle; k <= middle; ++k) {
    const double wide = std::round(across * (1 - std::abs(k) / (middle + 1.0)));
    if (wide >= 1) {
      painter.fillRect(QRectF(std::round(x), std::round(y) + k, wide, 1), ink);
    }
  }
}

}  // namespace drevik::lines
