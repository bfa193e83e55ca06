#pragma once

// Reading the ink of drawn text: which rows of a box hold it, and how tall it is drawn whole.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace drevik::test {

/// The first and the last row with ink; empty when there is none.
struct InkRows {
  int top = 0;
  int bottom = -1;
  [[nodiscard]] bool empty() const { return bottom < top; }
  [[nodiscard]] int height() const { return bottom - top + 1; }
};

/// A pixel unlike the fill by more than the faintest antialiasing.
inline bool inked(const QColor& pixel, const QColor& fill) {
  return std::abs(pixel.red() - fill.red()) + std::abs(pixel.green() - fill.green()) +
             std::abs(pixel.blue() - fill.blue()) >
         60;
}

/// The rows of `box` (within its columns) that hold ink on `fill`.
inline InkRows ink_rows(const QImage& image, const QRect& box, const QColor& fill) {
  InkRows ink{box.bottom() + 1, box.top() - 1};
  const QRect inside = box.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (inked(image.pixelColor(x, y), fill)) {
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
        break;
      }
    }
  }
  return ink.empty() ? InkRows{} : ink;
}

/// The height of the text's ink drawn whole, far from every edge.
inline int whole_height(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 20, 3 * metrics.height() + 20,
               QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(10, 10 + metrics.height() + metrics.ascent()), text);
  }
  return ink_rows(image, image.rect(), Qt::white).height();
}

}  // namespace drevik::test
