#pragma once

// The look every piece of the kit shares: palette, scale and fonts.

#include <QFont>
#include <QObject>
#include <QString>

#include <cstdint>

#include "window/kit/palette.hpp"

namespace drevik::window::kit {

/// What every piece of the kit draws with: the palette, the scale of logical units and the two
/// font families. Pieces repaint and lay out again when it changes.
class Look : public QObject {
  Q_OBJECT

 public:
  explicit Look(const palette::Palette& palette = palette::light_palette(), double scale = 1.0,
                QObject* parent = nullptr);

  [[nodiscard]] const palette::Palette& palette() const { return palette_; }
  [[nodiscard]] double scale() const { return scale_; }
  /// A logical length in device-independent pixels.
  [[nodiscard]] double px(double logical) const { return logical * scale_; }
  /// A logical length rounded to whole pixels.
  [[nodiscard]] int ipx(double logical) const;
  [[nodiscard]] QColor color(palette::Role role) const { return palette::color_of(role, palette_); }
  /// Raised each time the look changes: what was measured with an older one is measured again.
  [[nodiscard]] std::uint64_t generation() const { return generation_; }

  /// The font of a text of the logical size, by pixel size; Liberation Mono when `mono`.
  [[nodiscard]] QFont font(double size, bool mono = false) const;

  /// Sets both and tells the pieces once when either changed.
  void set(const palette::Palette& palette, double scale);
  void set_sans_family(const QString& family);

 Q_SIGNALS:
  void changed();

 private:
  palette::Palette palette_;
  double scale_;
  QString sans_family_;
  std::uint64_t generation_ = 0;
};

}  // namespace drevik::window::kit
