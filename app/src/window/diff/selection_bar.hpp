#pragma once

// The bar under the selected lines, or under the cursor's line while nothing is selected:
// "Comment on …", "Copy…" and, while lines are selected, "Drop".

#include <QString>

#include <optional>
#include <string>

#include "keymap/keymap.hpp"
#include "records/records.hpp"
#include "window/kit/widgets.hpp"
#include "window/model/message.hpp"

namespace drevik::window {

/// What the selection bar shows.
struct SelectionBarLook {
  /// "Comment on new lines 3–5  (c)".
  QString comment;
  /// "Copy  (y)".
  QString copy;
  /// Only while a selection exists.
  bool drop = false;
  friend bool operator==(const SelectionBarLook&, const SelectionBarLook&) = default;
};

/// "  ({})" with the chord of the action's first binding, or empty when it is unbound.
[[nodiscard]] std::string chord_suffix(const keymap::KeyMap& keymap, keymap::Action action);

/// The bar over the lines `bar` carries, with the review's selection deciding "Drop". The chords
/// are named only while the diff panel has the keyboard (`chords`): elsewhere the same keys do
/// what that panel does with them.
[[nodiscard]] SelectionBarLook selection_bar(const keymap::KeyMap& keymap,
                                             const records::Selection& bar,
                                             const records::Selection& selection, bool chords);

class SelectionBarBox : public kit::Box {
 public:
  SelectionBarBox(const kit::Look& look, Post post, QWidget* parent = nullptr);
  void set(const SelectionBarLook& look);

  kit::Button* comment;
  kit::Button* copy;
  kit::Button* drop;

 private:
  Post post_;
};

}  // namespace drevik::window
