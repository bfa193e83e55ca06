#pragma once

// The widgets of the diff canvas's rows that it does not paint: remark cards, the selection bar
// and the remark editor. Each view pass brings them in line with the review state; they are kept
// across passes (a card by its remark's ident, one bar, one editor, so that the draft box keeps
// its focus and caret), measured at the canvas's width so the canvas leaves their room, and
// placed over their rows while those are in view.

#include <QObject>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "window/diff/diff_canvas.hpp"
#include "window/diff/selection_bar.hpp"
#include "window/kit/widgets.hpp"
#include "window/model/message.hpp"
#include "window/model/registry.hpp"
#include "window/model/state.hpp"
#include "window/remarks/remark_card.hpp"
#include "window/remarks/remark_editor.hpp"

namespace drevik::window {

class RowWidgets : public QObject {
 public:
  RowWidgets(DiffCanvas& canvas, const kit::Look& look, Post post);
  ~RowWidgets() override;
  RowWidgets(const RowWidgets&) = delete;
  RowWidgets& operator=(const RowWidgets&) = delete;

  /// One view pass over the canvas's rows as they now stand.
  void apply(const ReviewWindow& window);
  /// The height of the hunk header pinned over the canvas's top edge (0 for none): the widgets
  /// keep out from under it, as the lines do, and one wholly under it is hidden.
  void set_pinned_height(double height);
  /// "draft card" and "draft" while the editor is open.
  void register_ids(WidgetRegistry& registry) const;

  /// One row's widget: its position among the canvas's rows and the frame placed over it.
  struct Placed {
    std::size_t position = 0;
    kit::Box* frame = nullptr;
  };
  [[nodiscard]] const std::vector<Placed>& placed() const { return placed_; }
  [[nodiscard]] RemarkEditorBox* editor() const { return editor_; }
  [[nodiscard]] SelectionBarBox* bar() const { return bar_; }
  /// The cards kept, by their remark's ident.
  [[nodiscard]] const std::map<std::string, RemarkCardBox*>& cards() const { return cards_; }

 private:
  kit::Box* framed(QWidget* inner);
  static kit::Box* frame_of(QWidget* inner);
  [[nodiscard]] int frame_width() const;
  void measure();
  void place();

  DiffCanvas& canvas_;
  const kit::Look& look_;
  Post post_;
  std::map<std::string, RemarkCardBox*> cards_;
  SelectionBarBox* bar_ = nullptr;
  RemarkEditorBox* editor_ = nullptr;
  std::vector<Placed> placed_;
  /// The rows `placed_` was made for.
  const void* rows_ = nullptr;
  /// The frames' width their rows' heights were measured at.
  int measured_width_ = -1;
  int pinned_height_ = 0;
  bool measuring_ = false;
};

}  // namespace drevik::window
