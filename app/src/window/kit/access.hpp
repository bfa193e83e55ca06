#pragma once

// What the kit tells a screen reader: its painted texts, and the items that a widget paints
// itself (the rows of a list, the lines of a diff) as children with a role, a name and a state.

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRect>
#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <utility>
#include <vector>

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
  /// The item the widget's cursor stands on: its focused child while the widget has the keyboard.
  [[nodiscard]] virtual std::optional<std::size_t> current_item() const { return std::nullopt; }
  /// What lies under the item (the remarks on a line), read as its children.
  [[nodiscard]] virtual std::vector<QAccessibleInterface*> item_children(std::size_t) const {
    return {};
  }

  /// A text under item `index` that nothing paints (a draft put aside on a line): its `k`th,
  /// made when first asked for and kept until the items are forgotten.
  [[nodiscard]] QAccessibleInterface* note_child(std::size_t index, std::size_t k,
                                                 const QString& name) const;
  /// The items were read afresh (another file's lines): the ones handed out before are dropped,
  /// so that none reads as what it read before.
  void forget_items() const;

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  QAccessibleInterface* focusChild() const override;

 private:
  mutable std::map<std::size_t, QAccessible::Id> items_;
  mutable std::map<std::pair<std::size_t, std::size_t>, QAccessible::Id> notes_;
};

/// Tells a screen reader where the keyboard is: the widget's current item, or the widget itself
/// when it paints none.
void tell_focus(QWidget* widget);
/// What `tell_focus` tells of the widget: its current item, if any, and that item's name or else
/// the widget's.
[[nodiscard]] std::pair<std::optional<std::size_t>, QString> focus_reading(QWidget* widget);

/// Tells a screen reader that an item of a painted widget changed between two readings: its tick,
/// its being picked, its folding, its name.
void tell_item_change(QWidget* widget, std::size_t index, const ItemAccess& before,
                      const ItemAccess& after);

/// Makes a text of the kit read as an alert, which `tell_alert` announces.
void mark_alert(QWidget* text);
/// Tells a screen reader that an alert text has new words; before it shows them.
void tell_alert_words(QWidget* text);
/// Announces an alert text that shows new words: `shown` when it was just shown, which Qt tells
/// of itself.
void tell_alert(QWidget* text, bool shown);

/// Makes `caption` read as the label of `box`.
void mark_label(QWidget* caption, QWidget* box);

/// Makes the kit's texts and painted lists known to the accessibility layer; the first call in a
/// process does it.
void expose_kit();

}  // namespace drevik::window::kit
