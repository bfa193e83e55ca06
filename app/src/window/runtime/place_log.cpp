#include "window/runtime/place_log.hpp"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>

#include "base/escape.hpp"
#include "log/log.hpp"
#include "window/kit/sheet.hpp"
#include "window/kit/widgets.hpp"

namespace drevik::window {

namespace {

// What a shown one-line text or stock widget is, as the log names it; none for other widgets.
std::optional<std::string> shown_as(const QWidget& widget, const QWidget& top) {
  const QRect box(widget.mapTo(&top, QPoint(0, 0)), widget.size());
  const auto where = [&] {
    return fmt::format("{} {} {} {}", box.x(), box.y(), box.width(), box.height());
  };
  if (const auto* text = dynamic_cast<const kit::Text*>(&widget)) {
    const kit::Wording& wording = text->wording();
    // A text that may wrap counts while it stands on one line.
    const bool wrapped =
        text->hasHeightForWidth() && text->height() > text->minimumSizeHint().height();
    if (wrapped || wording.text.isEmpty() || wording.text.contains(QLatin1Char('\n')) ||
        wording.text.contains(QLatin1Char('\r'))) {
      return std::nullopt;
    }
    bool on_sheet = false;
    for (const QWidget* up = text->parentWidget(); up != nullptr && !on_sheet;
         up = up->parentWidget()) {
      on_sheet = dynamic_cast<const kit::Sheet*>(up) != nullptr;
    }
    // The text may be the repository's (a subject, a path): its control characters are escaped.
    return fmt::format("text {} {} {} {} {}", where(), wording.size, wording.mono ? 1 : 0,
                       on_sheet ? 1 : 0, escape_control(wording.text.toStdString()));
  }
  if (dynamic_cast<const kit::Tick*>(&widget) != nullptr) {
    // The kit's own tick boxes are drawn by the kit, not as stock widgets are.
    return std::nullopt;
  }
  if (qobject_cast<const QComboBox*>(&widget) != nullptr ||
      qobject_cast<const QCheckBox*>(&widget) != nullptr ||
      qobject_cast<const QLineEdit*>(&widget) != nullptr) {
    return fmt::format("stock {} {}", where(), widget.metaObject()->className());
  }
  return std::nullopt;
}

}  // namespace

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
  // On the application: the window's paint events go to each widget painted.
  QCoreApplication::instance()->installEventFilter(this);
}

bool PlaceLog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint) {
    painted_ = painted_ || painting_;
    return false;
  }
  // The widgets paint what changed on an update request to the top window, the window what the
  // display uncovered on an exposure; either sends its picture to the display before it returns.
  // Once something was painted, the places are checked.
  const QWindow* window = top_.windowHandle();
  if ((watched == &top_ && event->type() == QEvent::UpdateRequest) ||
      (window != nullptr && watched == window && event->type() == QEvent::Expose)) {
    painting_ = true;
    painted_ = false;
    watched->event(event);
    painting_ = false;
    if (painted_) {
      check();
    }
    return true;
  }
  return false;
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
  for (const auto& [id, rect] : logged_) {
    if (!now.contains(id)) {
      log::debug_line("place {}: gone", id);
    }
  }
  logged_ = std::move(now);

  std::map<std::string, int> shown;
  for (const QWidget* widget : top_.findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(&top_) || widget->width() <= 0 || widget->height() <= 0) {
      continue;
    }
    if (auto what = shown_as(*widget, top_)) {
      ++shown[std::move(*what)];
    }
  }
  const auto count = [](const std::map<std::string, int>& in, const std::string& what) {
    const auto at = in.find(what);
    return at == in.end() ? 0 : at->second;
  };
  for (const auto& [what, n] : shown_) {
    for (int k = count(shown, what); k < n; ++k) {
      log::debug_line("hidden {}", what);
    }
  }
  for (const auto& [what, n] : shown) {
    for (int k = count(shown_, what); k < n; ++k) {
      log::debug_line("shown {}", what);
    }
  }
  shown_ = std::move(shown);
}

}  // namespace drevik::window
