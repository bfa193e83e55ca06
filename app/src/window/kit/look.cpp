/*
 * Holds the palette, scale and sans family that the kit draws with and turns logical sizes into
 * whole pixels and fonts. A setter that changes something raises the generation before it emits
 * changed().
 */
#include "window/kit/look.hpp"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace drevik::window::kit {

Look::Look(const palette::Palette& palette, double scale, QObject* parent)
    : QObject(parent),
      palette_(palette),
      scale_(scale),
      sans_family_(QGuiApplication::font().family()) {}

int Look::ipx(double logical) const { return static_cast<int>(std::lround(px(logical))); }

QFont Look::font(double size, bool mono) const {
  QFont f(mono ? QStringLiteral("Liberation Mono") : sans_family_);
  // At scale 1.5 a size of 13 gives 19.5, set as 20; a font's pixel size must stay above zero.
  f.setPixelSize(std::max(1, ipx(size)));
  if (mono) {
    f.setStyleHint(QFont::Monospace);
  }
  return f;
}

void Look::set(const palette::Palette& palette, double scale) {
  if (palette == palette_ && scale == scale_) {
    return;
  }
  palette_ = palette;
  scale_ = scale;
  ++generation_;
  Q_EMIT changed();
}

void Look::set_sans_family(const QString& family) {
  if (family != sans_family_) {
    sans_family_ = family;
    ++generation_;
    Q_EMIT changed();
  }
}

}  // namespace drevik::window::kit
