/*
 * Paints a scrolled column of rows whose heights and drawing come from a RowPainter, with the
 * rows' tops kept as running sums in tops_. A row may first be placed by an estimated height;
 * before each paint, settle_view swaps the estimates near the view for measured heights and moves
 * the scroll bar so that the first visible row stays put. Lookups go through measure(), which
 * refills tops_ from valid_ on, so changed rows must be reported to rows_changed. A press counts
 * when it is released on the part it began on.
 */
#include "window/kit/painted_list.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <optional>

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
  // Rows before `first` keep their measured heights, so `first` must be the lowest row that
  // changed.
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
  // The size check catches removed rows: with 10 valid and 7 left, nothing is measured again but
  // tops_ is cut to 8 entries. With no rows it still holds a single 0, which content_height reads.
  if (valid_ >= count && tops_.size() == count + 1) {
    return;
  }
  tops_.resize(count + 1);
  estimated_.resize(count);
  tops_[0] = 0;
  for (std::size_t i = std::min(valid_, count); i < count; ++i) {
    const std::optional<double> guess = rows_.estimated_height(i, width);
    estimated_[i] = guess.has_value();
    tops_[i + 1] = tops_[i] + (guess ? *guess : rows_.row_height(i, width));
  }
  valid_ = count;
}

// Measures the rows from `first` up to `last` that are still estimates. Returns how far the top of
// `anchor` moved, or nothing when no height changed: with rows of 20, an exact 26 for row 0 and
// anchor 2, it returns 6.
std::optional<double> PaintedList::make_exact(std::size_t first, std::size_t last,
                                              std::size_t anchor) const {
  measure();
  last = std::min(last, estimated_.size());
  std::optional<std::size_t> changed;
  double above = 0;
  std::vector<double> heights;
  for (std::size_t i = first; i < last; ++i) {
    if (!estimated_[i]) {
      continue;
    }
    estimated_[i] = false;
    const double height = rows_.row_height(i, measured_width_);
    const double was = tops_[i + 1] - tops_[i];
    if (height == was) {
      continue;
    }
    if (!changed) {
      // Heights exist only as differences of tops_, so they are copied out before the tops are
      // rewritten, and only once a height really differs.
      changed = i;
      heights.resize(tops_.size() - 1);
      for (std::size_t k = i; k + 1 < tops_.size(); ++k) {
        heights[k] = tops_[k + 1] - tops_[k];
      }
    }
    heights[i] = height;
    above += i < anchor ? height - was : 0;
  }
  if (!changed) {
    return std::nullopt;
  }
  for (std::size_t k = *changed; k + 1 < tops_.size(); ++k) {
    tops_[k + 1] = tops_[k] + heights[k];
  }
  // The scroll bar is left alone here; the next settle_view or update_range brings its range up to
  // date.
  range_stale_ = true;
  return above;
}

void PaintedList::settle_view() {
  // A few rows either side of the view are made exact too, so that a short scroll finds them.
  constexpr std::size_t margin = 4;
  if (range_stale_) {
    update_range();
  }
  // New heights can bring other estimated rows into view, so the search runs again until nothing
  // changes; the limit ends it in any case.
  for (std::size_t pass = 0; pass < 8; ++pass) {
    measure();
    const double offset = verticalScrollBar()->value();
    const std::size_t count = rows_.row_count();
    // The row at the offset is the one before the first top beyond it: for tops 0, 20, 50 and
    // offset 20 that is row 1.
    auto first = static_cast<std::size_t>(std::upper_bound(tops_.begin(), tops_.end(), offset) -
                                          tops_.begin());
    first = first == 0 ? 0 : first - 1;
    std::size_t last = first;
    while (last < count && tops_[last] < offset + viewport()->height()) {
      ++last;
    }
    const auto above =
        make_exact(first > margin ? first - margin : 0, std::min(count, last + margin), first);
    if (!above) {
      return;
    }
    // The range comes first, or the old maximum could clamp the new value. With offset 100 and 6
    // added above, the bar goes to 106.
    update_range();
    if (*above != 0) {
      verticalScrollBar()->setValue(static_cast<int>(std::lround(offset + *above)));
    }
  }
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
  // Rounded outwards so that partly covered pixels are included: 10.4 to 30.2 becomes 10 to 31.
  const int top = static_cast<int>(std::floor(tops_[row])) - offset;
  const int bottom = static_cast<int>(std::ceil(tops_[row + 1])) - offset;
  return {0, top, viewport()->width(), bottom - top};
}

// In content coordinates, whatever the scroll position. The row's own height is exact, but its top
// may still rest on estimates above it.
QRect PaintedList::content_rect(std::size_t row) const {
  make_exact(row, row + 1, 0);
  return row_rect(row).translated(0, verticalScrollBar()->value());
}

std::optional<std::size_t> PaintedList::row_at(QPoint at) const {
  measure();
  const double y = at.y() + verticalScrollBar()->value();
  // Within these bounds the search below ends neither at the first top nor past the last, so
  // taking one off gives a real row.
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
  // Setting the range or margins can resize the viewport, and resizeEvent would then call back in
  // here.
  if (updating_) {
    return;
  }
  updating_ = true;
  range_stale_ = false;
  const double height = content_height();
  const int page = viewport()->height();
  verticalScrollBar()->setPageStep(page);
  verticalScrollBar()->setSingleStep(look_.ipx(20));
  // A height of 500.2 on a page of 300 gives a maximum of 201; content shorter than the page gives
  // 0, which hides the bar.
  verticalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(height)) - page));
  // The scroll bar lies 2 beside the rows, never over them.
  const int margin = verticalScrollBar()->maximum() > 0 ? look_.ipx(2) : 0;
  setViewportMargins(0, 0, margin, 0);
  updating_ = false;
}

void PaintedList::paintEvent(QPaintEvent*) {
  // Comes before the offset is read, since it may move the scroll bar.
  settle_view();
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
    // Each row paints from its own origin, and the restore keeps its pen or clip from reaching the
    // next row.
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
  // Other rows now lie under the pointer, so the hover is unknown until the mouse moves again.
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
  // Cleared before the callback runs, so one press is reported at most once.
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
