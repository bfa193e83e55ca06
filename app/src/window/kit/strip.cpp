/*
 * Lays out children in one row or column, each with a fixed length, its content's length or a
 * share of the rest. setGeometry measures them, lets give_way shorten some when the fills lack
 * room, splits the remainder among the fills and places all in order. Empty items, such as hidden
 * widgets, are skipped throughout. Changes to extents call invalidate so that Qt lays out again.
 */
#include "window/kit/strip.hpp"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace drevik::window::kit {

Strip::Strip(const Look& look, Qt::Orientation orientation, QWidget* parent)
    : QLayout(parent), look_(look), orientation_(orientation) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  connect(&look_, &Look::changed, this, [this] { invalidate(); });
}

// The strip owns its layout items; deleting a QWidgetItem leaves its widget alone, which belongs
// to its parent widget.
Strip::~Strip() {
  for (auto& entry : items_) {
    delete entry.item;
  }
}

void Strip::add(QWidget* widget, Extent extent) {
  addChildWidget(widget);
  items_.push_back({new QWidgetItem(widget), extent});
  invalidate();
}

void Strip::set_extent(int index, Extent extent) {
  if (index < 0 || index >= count()) {
    return;
  }
  auto& entry = items_[static_cast<std::size_t>(index)];
  if (!(entry.extent == extent)) {
    entry.extent = extent;
    invalidate();
  }
}

void Strip::set_fill_least(double least) {
  least = std::max(0.0, least);
  if (least != fill_least_) {
    fill_least_ = least;
    invalidate();
  }
}

void Strip::addItem(QLayoutItem* item) { items_.push_back({item, {}}); }

QLayoutItem* Strip::itemAt(int index) const {
  return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)].item : nullptr;
}

// The item passes to the caller, and being erased here it is not deleted by the destructor. Null
// past the end is how Qt's removal loops know to stop.
QLayoutItem* Strip::takeAt(int index) {
  if (index < 0 || index >= count()) {
    return nullptr;
  }
  auto* item = items_[static_cast<std::size_t>(index)].item;
  items_.erase(items_.begin() + index);
  return item;
}

int Strip::content_length(const QLayoutItem* item, int across) const {
  // Asked of the widget: one may answer for what it scrolls, which its layout does not know.
  if (QWidget* widget = const_cast<QLayoutItem*>(item)->widget();
      orientation_ == Qt::Vertical && widget != nullptr && widget->hasHeightForWidth()) {
    return widget->heightForWidth(across);
  }
  if (orientation_ == Qt::Vertical && item->hasHeightForWidth()) {
    return item->heightForWidth(across);
  }
  const QSize hint = item->sizeHint();
  return orientation_ == Qt::Horizontal ? hint.width() : hint.height();
}

int Strip::own_length(const Entry& entry, int across) const {
  switch (entry.extent.kind) {
    case Extent::Fixed: {
      const int fixed = look_.ipx(entry.extent.length);
      return entry.extent.holds_content ? std::max(fixed, content_length(entry.item, across))
                                        : fixed;
    }
    case Extent::Content:
      return content_length(entry.item, across);
    // A fill has no length of its own; setGeometry gives it one once the others are known.
    case Extent::Fill:
      break;
  }
  return 0;
}

QSize Strip::sizeHint() const {
  int along = 0;
  int across = 0;
  for (const auto& entry : items_) {
    if (entry.item->isEmpty()) {
      continue;
    }
    const QSize hint = entry.item->sizeHint();
    // Unlike own_length, this counts a fill by its size hint, so the strip asks for enough room to
    // show the fill's content.
    const int own = entry.extent.kind == Extent::Fixed && !entry.extent.holds_content
                        ? look_.ipx(entry.extent.length)
                        : (orientation_ == Qt::Horizontal ? hint.width() : hint.height());
    along += own;
    across = std::max(across, orientation_ == Qt::Horizontal ? hint.height() : hint.width());
  }
  return orientation_ == Qt::Horizontal ? QSize(along, across) : QSize(across, along);
}

// Expects `taken` to be the sum of `lengths` and keeps it so. With room 300, taken 280 and 50
// wanted for the fills, 20 is free, so the children that give way lose 30 between them, or all
// they can spare if that is less.
void Strip::give_way(std::vector<int>& lengths, int room, int& taken, int fills) const {
  const auto gives = [this](std::size_t i) {
    return !items_[i].item->isEmpty() && items_[i].extent.kind == Extent::Fixed &&
           items_[i].extent.gives_way;
  };
  // What each child that gives way has above its least length.
  std::vector<int> least(items_.size(), 0);
  int giving = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (gives(i)) {
      // Capped at the present length, so a child already below its least adds 0 and not a negative
      // amount.
      least[i] = std::min(lengths[i], look_.ipx(items_[i].extent.least));
      giving += lengths[i] - least[i];
    }
  }
  const int kept = std::min(room, look_.ipx(fill_least_));
  const int short_by = std::min(giving, kept - (room - taken));
  // Also keeps `giving` from being a zero divisor below.
  if (fills == 0 || giving == 0 || short_by <= 0) {
    return;
  }
  // Each keeps the same fraction of what it has above its least; cumulative rounding hands the
  // odd pixels out so that the lengths add up to what is left for them.
  const auto left = static_cast<std::int64_t>(giving - short_by);
  std::int64_t before = 0;
  std::int64_t shown = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!gives(i)) {
      continue;
    }
    before += lengths[i] - least[i];
    // Three children with 10 to spare each and 20 left in all reach running totals of 7, 13 and
    // 20, so they keep 7, 6 and 7. The product is 64-bit so that it cannot overflow an int.
    const std::int64_t upto = (before * left + giving / 2) / giving;
    lengths[i] = least[i] + static_cast<int>(upto - shown);
    shown = upto;
  }
  taken -= short_by;
}

void Strip::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const bool horizontal = orientation_ == Qt::Horizontal;
  const int room = horizontal ? rect.width() : rect.height();
  const int across = horizontal ? rect.height() : rect.width();
  std::vector<int> lengths(items_.size(), 0);
  int taken = 0;
  int fills = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const auto& entry = items_[i];
    if (entry.item->isEmpty()) {
      continue;
    }
    lengths[i] = own_length(entry, across);
    fills += entry.extent.kind == Extent::Fill ? 1 : 0;
    taken += lengths[i];
  }
  // Has to run after every length is summed and before the fills divide what is left.
  give_way(lengths, room, taken, fills);
  // Fills share what is left, none below 0; the first ones take the odd pixels.
  const int left = std::max(0, room - taken);
  int share_index = 0;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (!items_[i].item->isEmpty() && items_[i].extent.kind == Extent::Fill) {
      // 100 among three fills gives 34, 33 and 33. `fills` is at least 1 here, since this very
      // item was counted.
      lengths[i] = left / fills + (share_index < left % fills ? 1 : 0);
      ++share_index;
    }
  }
  // Children follow one another without a gap; if their lengths exceed the room, the last ones run
  // past the end.
  int at = horizontal ? rect.x() : rect.y();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].item->isEmpty()) {
      continue;
    }
    const QRect place = horizontal ? QRect(at, rect.y(), lengths[i], across)
                                   : QRect(rect.x(), at, across, lengths[i]);
    // Set on the widget itself: a layout item would hold it to its own minimum and maximum.
    if (QWidget* widget = items_[i].item->widget()) {
      widget->setGeometry(place);
    } else {
      items_[i].item->setGeometry(place);
    }
    at += lengths[i];
  }
}

}  // namespace drevik::window::kit
