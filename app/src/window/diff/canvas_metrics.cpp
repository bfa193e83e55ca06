/*
 * Turns one font size and one paint device into the fonts and lengths the diff is measured in. The
 * constructor works out nearly all of them once, and the rest are derived on request from the
 * look.
 */
#include "window/diff/canvas_metrics.hpp"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "window/kit/paint.hpp"
#include "window/kit/text_sizes.hpp"

namespace drevik::window::canvas {

namespace {

QFont mono_face(double font_size, int dpi, bool bold) {
  QFont font(QStringLiteral("Liberation Mono"));
  font.setStyleHint(QFont::Monospace);
  // Points are 1/72 inch, so a size of 13 at 96 dpi becomes 9.75 points. A reported dpi of 0 is
  // taken as 1 to avoid dividing by zero.
  font.setPointSizeF(font_size * 72.0 / std::max(1, dpi));
  font.setBold(bold);
  return font;
}

}  // namespace

CanvasMetrics::CanvasMetrics(const kit::Look& look, QPaintDevice* device, double font_size)
    : look_(&look),
      device_(device),
      font_size_(font_size),
      dpi_(device->logicalDpiY()),
      regular_(mono_face(font_size, dpi_, false)),
      bold_(mono_face(font_size, dpi_, true)),
      advance_(QFontMetricsF(regular_, device).horizontalAdvance(QLatin1Char('0'))),
      text_height_(QFontMetricsF(regular_).height()) {}

double CanvasMetrics::hunk_height() const {
  // Whole pixels: the pinned header's edge is never a blend of it and the line under it.
  return kit::line_height(kit::sizes::body, *look_) + std::round(look_->px(4));
}

QFont CanvasMetrics::fold_font() const {
  return look_->font(0.85 * font_size_ / std::max(0.01, look_->scale()));
}

}  // namespace drevik::window::canvas
