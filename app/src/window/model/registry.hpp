#pragma once

// The widgets the view names for the runtime's tasks, and where they lie.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QWidget>

namespace drevik::window {

/// The widgets the view names for the runtime's tasks, in view order: scrollables ("commits",
/// "diff" ...), cursor rows ("line here" ...), text boxes, hunk headers and folds. A painted row
/// is its list's widget with the row's rectangle, in the coordinates of the list's content.
class WidgetRegistry {
 public:
  struct Entry {
    std::string id;
    QPointer<QWidget> widget;
    std::optional<QRect> rect;
    /// For an id numbered among its kind ("hunk {}"): its number.
    std::optional<std::size_t> number;
  };

  /// Forgets every entry; the view registers afresh on each pass.
  void clear() { entries_.clear(); }

  /// Registers a widget under the id, which also becomes its object name, or one of its painted
  /// rows under the id with the row's rectangle; a numbered id ("hunk 3") with its number.
  void add(std::string id, QWidget* widget, std::optional<QRect> rect = std::nullopt,
           std::optional<std::size_t> number = std::nullopt) {
    if (!rect && widget != nullptr) {
      widget->setObjectName(QString::fromStdString(id));
    }
    entries_.push_back({std::move(id), widget, rect, number});
  }

  /// The first live entry with the id.
  [[nodiscard]] const Entry* find(std::string_view id) const {
    for (const auto& entry : entries_) {
      if (entry.id == id && entry.widget) {
        return &entry;
      }
    }
    return nullptr;
  }

  /// Every live entry with the id, in view order.
  [[nodiscard]] std::vector<const Entry*> find_all(std::string_view id) const {
    std::vector<const Entry*> found;
    for (const auto& entry : entries_) {
      if (entry.id == id && entry.widget) {
        found.push_back(&entry);
      }
    }
    return found;
  }

  /// Every live entry numbered among the kind ("hunk" for "hunk {}"), in view order.
  [[nodiscard]] std::vector<const Entry*> find_numbered(std::string_view kind) const {
    std::vector<const Entry*> found;
    for (const auto& entry : entries_) {
      if (entry.number && entry.widget && entry.id.size() > kind.size() &&
          entry.id.starts_with(kind) && entry.id[kind.size()] == ' ') {
        found.push_back(&entry);
      }
    }
    return found;
  }

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace drevik::window
