/*
 * Covers a view with a dark backdrop and a framed box, and reports a press on the backdrop through
 * on_close without hiding or deleting itself. It is a child of the view and watches the view's
 * events to keep its size. Its own resizes, look changes and new content all end in place_box.
 */
#include "window/kit/sheet.hpp"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace drevik::window::kit {

Sheet::Sheet(const Look& look, QWidget* over)
    : QWidget(over),
      look_(look),
      box_(new Box(
          look,
          [](const palette::Palette& p) {
            return palette::framed_style(p.background.base.color, p.background.strong.color);
          },
          {8, 8}, this)) {
  setFocusPolicy(Qt::NoFocus);
  // A parent's resize does not resize its children, so the sheet learns of it through this filter.
  // `over` must not be null.
  over->installEventFilter(this);
  setGeometry(over->rect());
  connect(&look_, &Look::changed, this, [this] { place_box(); });
}

void Sheet::set_content(QWidget* content) {
  // Must come before the delete, which would otherwise destroy the very widget being set.
  if (content == content_) {
    return;
  }
  delete content_;
  content_ = content;
  if (content_ != nullptr) {
    box_->line()->addWidget(content_);
  }
  place_box();
}

bool Sheet::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  return QWidget::eventFilter(watched, event);
}

void Sheet::resizeEvent(QResizeEvent*) { place_box(); }

void Sheet::place_box() {
  const int pad = look_.ipx(40);
  const QRect room = rect().adjusted(pad, pad, -pad, -pad);
  // A view narrower than both margins together would give a negative size; it becomes 0.
  const QSize room_size(std::max(0, room.width()), std::max(0, room.height()));
  int width = room_size.width();
  int height = room_size.height();
  if (content_ != nullptr) {
    const QSizePolicy policy = content_->sizePolicy();
    const QSize hint = box_->sizeHint();
    if (!(policy.expandingDirections() & Qt::Horizontal)) {
      width = std::min(width, hint.width());
    }
    if (!(policy.expandingDirections() & Qt::Vertical)) {
      // The width is settled first because wrapped content's height depends on it.
      const int wanted = box_->hasHeightForWidth() ? box_->heightForWidth(width) : hint.height();
      height = std::min(height, wanted);
    }
  }
  box_->setGeometry(QRect(room.topLeft(), QSize(width, height)));
}

void Sheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), *palette::backdrop_style().background);
}

void Sheet::mousePressEvent(QMouseEvent* event) {
  // A press inside the box that no control took (text, blank space) reaches here too; only a
  // press on the backdrop itself closes the sheet.
  if (event->button() == Qt::LeftButton && on_close && !box_->geometry().contains(event->pos())) {
    on_close();
  }
}

}  // namespace drevik::window::kit
