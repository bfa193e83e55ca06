/*
 * Turns the registry's visible entries into rectangles relative to the top window and writes them
 * through a temporary file that is renamed over the target.
 */
#include "window/runtime/places.hpp"

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <fmt/format.h>

namespace drevik::window {

std::optional<std::filesystem::path> places_file() {
  const char* value = std::getenv("DREVIK_PLACES");
  // A variable set to nothing counts as unset, so no caller gets an empty path.
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(value);
}

void write_places(const std::filesystem::path& file, const WidgetRegistry& registry,
                  const QWidget& top) {
  std::string text;
  for (const auto& entry : registry.entries()) {
    const QWidget* widget = entry.widget.data();
    if (widget == nullptr || !widget->isVisible()) {
      continue;
    }
    QRect rect(widget->mapTo(&top, QPoint(0, 0)), widget->size());
    if (entry.rect) {
      // A painted row, in the coordinates of its list's content.
      const auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
      const QWidget* viewport = area != nullptr ? area->viewport() : widget;
      const QPoint scrolled = area != nullptr ? QPoint(area->horizontalScrollBar()->value(),
                                                       area->verticalScrollBar()->value())
                                              : QPoint(0, 0);
      // With the bar at 480, a row at content y 500 lands 20 below the viewport's top; rows
      // scrolled out of view are still listed, unclipped.
      rect = QRect(viewport->mapTo(&top, entry.rect->topLeft() - scrolled), entry.rect->size());
    }
    text +=
        fmt::format("{}\t{} {} {} {}\n", entry.id, rect.x(), rect.y(), rect.width(), rect.height());
  }
  // A reader never sees half a file.
  std::filesystem::path partial = file;
  // Kept beside the target, since a rename cannot cross file systems.
  partial += ".partial";
  {
    // The enclosing block closes the stream, flushing its buffer before the rename.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      return;
    }
  }
  // With an error code the rename reports failure without throwing, and the result is ignored.
  std::error_code error;
  std::filesystem::rename(partial, file, error);
}

}  // namespace drevik::window
