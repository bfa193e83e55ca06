#include "window/kit/style.hpp"

#include <QAbstractButton>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <cmath>

#include "window/kit/paint.hpp"

namespace drevik::window::kit {
namespace {

constexpr char kind_property[] = "drevik_button_kind";

}  // namespace

Style::Style(const Look& look) : look_(look) {}

int Style::pixelMetric(PixelMetric metric, const QStyleOption* option,
                       const QWidget* widget) const {
  if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) {
    return look_.ipx(tick_box + 1);
  }
  return QProxyStyle::pixelMetric(metric, option, widget);
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                          const QWidget* widget) const {
  if (element == PE_IndicatorCheckBox) {
    const double side = look_.px(tick_box);
    // On whole pixels, so that the edge is crisp.
    const QRect& room = option->rect;
    const QPointF corner(std::floor(room.x() + (room.width() - side) / 2),
                         std::floor(room.y() + (room.height() - side) / 2));
    (void)paint_tick(*painter, corner,
                     option->state & State_On ? TickState::Ticked : TickState::Unticked, look_);
    return;
  }
  if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton*>(widget) != nullptr) {
    // The keyboard's place is shown by the window itself, never by a dotted frame.
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void Style::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                        const QWidget* widget) const {
  if (element == CE_PushButton && widget != nullptr) {
    // The label is a child of the button, drawn in the colour the status gives it.
    (void)paint_button(*painter, QRectF(option->rect), button_kind(*widget), button_status(*option),
                       look_);
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

QStyle* style_of(const Look& look) {
  auto* style = look.findChild<Style*>(QString(), Qt::FindDirectChildrenOnly);
  if (style == nullptr) {
    style = new Style(look);
    // Owned by the look, so that it lives as long as every piece drawn with it; the look itself
    // is not changed.
    style->setParent(const_cast<Look*>(&look));
  }
  return style;
}

void set_button_kind(QWidget& button, palette::ButtonKind kind) {
  button.setProperty(kind_property, static_cast<int>(kind));
}

palette::ButtonKind button_kind(const QWidget& button) {
  const QVariant kind = button.property(kind_property);
  return kind.isValid() ? static_cast<palette::ButtonKind>(kind.toInt())
                        : palette::ButtonKind::Secondary;
}

palette::ButtonStatus button_status(const QStyleOption& option) {
  if (!(option.state & QStyle::State_Enabled)) {
    return palette::ButtonStatus::Disabled;
  }
  if (option.state & QStyle::State_Sunken) {
    return palette::ButtonStatus::Pressed;
  }
  return option.state & QStyle::State_MouseOver ? palette::ButtonStatus::Hovered
                                                : palette::ButtonStatus::Active;
}

}  // namespace drevik::window::kit
