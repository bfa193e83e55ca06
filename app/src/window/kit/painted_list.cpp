#include "window/kit/painted_list.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace drevik::window::kit {

PaintedList::PaintedList(const Look& look, const RowPainter& rows, QWidget* parent)
    : QAbstractScrollArea(parent), look_(look), rows_(rows) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  connect(&look_, &Look::changed, this, [this] { rows_changed(0); });
  update_range();
}

void PaintedList::rows_changed(std::size_t first) {
  valid_ = std::min(valid_, first);
  update_range();
  viewport()->update();
}

void PaintedList::repaint_row(std::size_t row) { viewport()->update(row_rect(row)); }

void PaintedList::measure() const {
  const double width = viewport()->width();
  if (width != measured_width_) {
    measured_width_ = width;
    valid_ = 0;
  }
  const std::size_t count = rows_.row_count();
  if (valid_ >= count && tops_.size() == count + 1) {
    return;
  }
  tops_.resize(count + 1);
  tops_[0] = 0;
  for (std::size_t i = std::min(valid_, count); i < count; ++i) {
    tops_[i + 1] = tops_[i] + rows_.row_height(i, width);
  }
  valid_ = count;
}

double PaintedList::content_height() const {
  measure();
  return tops_.back();
}

QRect PaintedList::row_rect(std::size_t row) const {
  measure();
  if (row >= rows_.row_count()) {
    return {};
  }
  const int offset = verticalScrollBar()->value();
  const int top = static_cast<int>(std::floor(tops_[row])) - offset;
  const int bottom = static_cast<int>(std::ceil(tops_[row + 1])) - offset;
  return {0, top, viewport()->width(), bottom - top};
}

QRect PaintedList::content_rect(std::size_t row) const {
  return row_rect(row).translated(0, verticalScrollBar()->value());
}

std::optional<std::size_t> PaintedList::row_at(QPoint at) const {
  measure();
  const double y = at.y() + verticalScrollBar()->value();
  if (y < 0 || y >= tops_.back()) {
    return std::nullopt;
  }
  const auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
  return static_cast<std::size_t>(it - tops_.begin()) - 1;
}

std::optional<std::pair<std::size_t, int>> PaintedList::part_at(QPoint at) const {
  const auto row = row_at(at);
  if (!row) {
    return std::nullopt;
  }
  const double top = tops_[*row] - verticalScrollBar()->value();
  const int part = rows_.hit(*row, QPointF(at.x(), at.y() - top), viewport()->width());
  if (part < 0) {
    return std::nullopt;
  }
  return std::pair(*row, part);
}

void PaintedList::update_range() {
  if (updating_) {
    return;
  }
  updating_ = true;
  const double height = content_height();
  const int page = viewport()->height();
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setSingleStep(look_.ipx(20));
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(height)) - page));
  // The scroll bar lies 2 beside the rows, never over them.
  const int margin = verticalScrollBar()->maximum() > 0 ? look_.ipx(2) : 0;
  setViewportMargins(0, 0, margin, 0);
  updating_ = false;
}

void PaintedList::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  measure();
  const double offset = verticalScrollBar()->value();
  const double bottom = offset + viewport()->height();
  const double width = viewport()->width();
  const std::size_t count = rows_.row_count();
  auto first = static_cast<std::size_t>(std::upper_bound(tops_.begin(), tops_.end(), offset) -
                                        tops_.begin());
  first = first == 0 ? 0 : first - 1;
  for (std::size_t i = first; i < count && tops_[i] < bottom; ++i) {
    const QRectF rect(0, tops_[i] - offset, width, tops_[i + 1] - tops_[i]);
    const int hover = hover_ && hover_->first == i ? hover_->second : -1;
    painter.save();
    painter.translate(rect.topLeft());
    rows_.paint_row(painter, i, QRectF(QPointF(0, 0), rect.size()), hover);
    painter.restore();
  }
}

void PaintedList::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_range();
}

void PaintedList::scrollContentsBy(int, int) {
  hover_.reset();
  viewport()->update();
}

void PaintedList::mouseMoveEvent(QMouseEvent* event) {
  const auto now = part_at(event->pos());
  if (now != hover_) {
    if (hover_) {
      repaint_row(hover_->first);
    }
    hover_ = now;
    if (hover_) {
      repaint_row(hover_->first);
    }
  }
}

void PaintedList::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = part_at(event->pos());
  }
}

void PaintedList::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    return;
  }
  const auto pressed = std::exchange(pressed_, std::nullopt);
  if (pressed && pressed == part_at(event->pos()) && on_press) {
    on_press(pressed->first, pressed->second);
  }
}

bool PaintedList::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Leave && hover_) {
    repaint_row(hover_->first);
    hover_.reset();
  }
  return QAbstractScrollArea::viewportEvent(event);
}

}  // namespace drevik::window::kit
