#include "window/runtime/place_log.hpp"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>

#include "log/log.hpp"

namespace drevik::window {

std::optional<QRect> place_in_window(const WidgetRegistry::Entry& entry, const QWidget& top) {
  const QWidget* widget = entry.widget.data();
  if (widget == nullptr || !widget->isVisibleTo(&top)) {
    return std::nullopt;
  }
  if (const auto* check = qobject_cast<const QCheckBox*>(widget); check != nullptr && !entry.rect) {
    // A check box is clicked on its box, as laid out now.
    QStyleOptionButton option;
    option.initFrom(check);
    const QRect box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
    return QRect(check->mapTo(&top, box.topLeft()), box.size());
  }
  if (!entry.rect) {
    return QRect(widget->mapTo(&top, QPoint(0, 0)), widget->size());
  }
  // A list's painted rows are in its content's coordinates; a widget's in its own.
  if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget)) {
    const QPoint scrolled(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    return QRect(area->viewport()->mapTo(&top, entry.rect->topLeft() - scrolled),
                 entry.rect->size());
  }
  return QRect(widget->mapTo(&top, entry.rect->topLeft()), entry.rect->size());
}

PlaceLog::PlaceLog(QWidget& top, const WidgetRegistry& registry) : top_(top), registry_(registry) {
  top_.installEventFilter(this);
}

void PlaceLog::schedule() {
  // Once the events pending now are handled, and again a little later for a layout that settles
  // in steps (a sheet's scrolled content).
  if (!scheduled_) {
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      scheduled_ = false;
      check();
    });
  }
  if (!settling_) {
    settling_ = true;
    QTimer::singleShot(250, this, [this] {
      settling_ = false;
      check();
    });
  }
}

bool PlaceLog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &top_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    schedule();
  }
  return QObject::eventFilter(watched, event);
}

void PlaceLog::check() {
  std::map<std::string, QRect> now;
  for (const auto& entry : registry_.entries()) {
    if (now.contains(entry.id)) {
      continue;
    }
    if (const auto rect = place_in_window(entry, top_); rect && !rect->isEmpty()) {
      now.emplace(entry.id, *rect);
    }
  }
  for (const auto& [id, rect] : now) {
    const auto was = logged_.find(id);
    if (was == logged_.end() || was->second != rect) {
      log::debug_line("place {}: {} {} {} {}", id, rect.x(), rect.y(), rect.width(), rect.height());
    }
  }
  logged_ = std::move(now);
}

}  // namespace drevik::window
