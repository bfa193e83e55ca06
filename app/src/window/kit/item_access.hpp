#pragma once

// A painted item as a screen reader is told of it: the record a painting widget fills and the
// kit's accessibility layer reads.

#include <QAccessible>
#include <QString>

namespace drevik::window::kit {

/// One painted item as a screen reader is told of it.
struct ItemAccess {
  QAccessible::Role role = QAccessible::ListItem;
  QString name;
  QString description;
  /// It has a tick that can be toggled, and whether it is ticked.
  bool checkable = false;
  bool checked = false;
  /// It is picked (a selected commit, the file shown, the cursor's line).
  bool selected = false;
  /// It folds lines away that can be opened.
  bool collapsed = false;
};

}  // namespace drevik::window::kit
