#pragma once

// What the kit tells a screen reader: its painted texts, and the items that a widget paints
// itself (the rows of a list, the lines of a diff) as children with a role, a name and a state.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRect>
#include <QString>

#include <cstddef>
#include <map>

#include "window/kit/item_access.hpp"

class QWidget;

namespace drevik::window::kit {

/// The accessible face of a widget that paints its items itself: the items are its children, made
/// when first asked for and kept until the widget goes.
class PaintedItems : public QAccessibleWidget {
 public:
  PaintedItems(QWidget* widget, QAccessible::Role role);
  ~PaintedItems() override;
  PaintedItems(const PaintedItems&) = delete;
  PaintedItems& operator=(const PaintedItems&) = delete;

  [[nodiscard]] virtual std::size_t item_count() const = 0;
  [[nodiscard]] virtual ItemAccess item(std::size_t index) const = 0;
  /// Where the item lies, in the widget's coordinates.
  [[nodiscard]] virtual QRect item_rect(std::size_t index) const = 0;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

 private:
  mutable std::map<std::size_t, QAccessible::Id> items_;
};

/// Makes the kit's texts and painted lists known to the accessibility layer; the first call in a
/// process does it.
void expose_kit();

}  // namespace drevik::window::kit
