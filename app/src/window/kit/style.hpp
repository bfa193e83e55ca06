#pragma once

// The kit's one style: stock push buttons and check boxes drawn as the kit's buttons and tick
// boxes, at the look's scale and in its palette.

#include <QProxyStyle>

#include "window/kit/look.hpp"
#include "window/kit/palette.hpp"

class QWidget;

namespace drevik::window::kit {

/// Draws a `QPushButton` as a button of the kind `set_button_kind` gave it (by its status:
/// active, hovered, pressed, disabled) and a `QCheckBox`'s box as a read tick box; everything
/// else as the application's style does.
class Style : public QProxyStyle {
  Q_OBJECT

 public:
  explicit Style(const Look& look);

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;

 private:
  const Look& look_;
};

/// The one style of the look, made on first use and kept as long as the look.
[[nodiscard]] QStyle* style_of(const Look& look);

/// The kind a push button drawn by the kit's style is drawn as; "secondary" until set.
void set_button_kind(QWidget& button, palette::ButtonKind kind);
[[nodiscard]] palette::ButtonKind button_kind(const QWidget& button);

/// The status of a button as its style option tells it.
[[nodiscard]] palette::ButtonStatus button_status(const QStyleOption& option);

}  // namespace drevik::window::kit
