#pragma once

// The measures the diff canvas lays out, shapes, paints and hit-tests with: its monospace faces
// at the diff's font size, the advance of one column, and the heights of its rows.

#include <QFont>
#include <QPaintDevice>

#include "window/kit/look.hpp"

namespace drevik::window::canvas {

/// Wrapping never uses a width below this many columns.
inline constexpr double min_wrap_columns = 20;

/// A wrapped line ends this many columns short of its side's right edge: clear of the other
/// side's gutter and of the scroll bar.
inline constexpr double wrap_margin_columns = 1;

/// The canvas's fonts and sizes for one font size on one paint device; made again when either
/// changes.
class CanvasMetrics {
 public:
  CanvasMetrics(const kit::Look& look, QPaintDevice* device, double font_size);

  /// Liberation Mono at the font size, set by point size so that fractional pixel sizes hold.
  [[nodiscard]] const QFont& mono(bool bold) const { return bold ? bold_ : regular_; }
  /// The advance of one column on the paint device.
  [[nodiscard]] double advance() const { return advance_; }
  /// The height of the regular face's line, as drawn text is centred by it.
  [[nodiscard]] double text_height() const { return text_height_; }
  /// The height of one line row: 1.3 × the font size.
  [[nodiscard]] double row_height() const { return font_size_ * 1.3; }
  /// The height of a hunk header, in whole pixels.
  [[nodiscard]] double hunk_height() const;
  /// The face of a fold row's buttons.
  [[nodiscard]] QFont fold_font() const;
  [[nodiscard]] double font_size() const { return font_size_; }
  [[nodiscard]] int dpi() const { return dpi_; }
  [[nodiscard]] const kit::Look& look() const { return *look_; }
  /// The device text is shaped for.
  [[nodiscard]] QPaintDevice* device() const { return device_; }

 private:
  const kit::Look* look_;
  QPaintDevice* device_;
  double font_size_;
  int dpi_;
  QFont regular_;
  QFont bold_;
  double advance_;
  double text_height_;
};

}  // namespace drevik::window::canvas
