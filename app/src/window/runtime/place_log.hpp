#pragma once

// Where the window's registered parts lie, written to the log as debug lines, so that a test
// driving the real program clicks and looks at what the program reports instead of fixed pixels.

#include <map>
#include <optional>
#include <string>

#include <QObject>
#include <QRect>
#include <QWidget>

#include "window/model/registry.hpp"

namespace drevik::window {

/// The window rectangle of a registry entry, in the top-level window's coordinates; a painted
/// row's rectangle is taken from its list's content, as scrolled now, and a check box's is its
/// box. None when the entry is not shown.
[[nodiscard]] std::optional<QRect> place_in_window(const WidgetRegistry::Entry& entry,
                                                   const QWidget& top);

/// Logs "place {id}: {x} {y} {width} {height}" for the first shown entry of each id of the
/// registry whenever that rectangle changes, and "place {id}: gone" once no entry of it is shown.
/// Likewise every shown one-line text of the kit and every stock combo box, check box and line
/// edit, as "shown {what}" when it appears or moves and "hidden {what}" when it goes, {what}
/// being "text {x} {y} {width} {height} {size} {mono 0|1} {on a sheet 0|1} {text}" or
/// "stock {x} {y} {width} {height} {class}". All in the top window's coordinates.
/// It checks right after each paint of the window has been sent to the display, and only then: a
/// place in the log is one the screen shows, and a test that reads the same places before and
/// after a screenshot knows the screenshot shows them.
class PlaceLog : public QObject {
 public:
  PlaceLog(QWidget& top, const WidgetRegistry& registry);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void check();

  QWidget& top_;
  const WidgetRegistry& registry_;
  bool painting_ = false;
  bool painted_ = false;
  std::map<std::string, QRect> logged_;
  std::map<std::string, int> shown_;
};

}  // namespace drevik::window
