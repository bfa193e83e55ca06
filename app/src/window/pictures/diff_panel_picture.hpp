#pragma once

// The picture view of the diff panel: what it shows for a file whose diff carries pictures.

#include <QWidget>

#include <vector>

#include "window/kit/look.hpp"
#include "window/model/message.hpp"
#include "window/model/registry.hpp"
#include "window/model/state.hpp"
#include "window/remarks/remark_card.hpp"
#include "window/remarks/remark_editor.hpp"

namespace drevik::window {

class PicturePane;

/// The panel's content for a picture file. Made once when a picture file is first shown, then
/// brought in line with the state on every view pass.
class PictureView : public QWidget {
 public:
  using QWidget::QWidget;
  /// Changes only what differs from the last pass; registers "draft card" and "draft" while the
  /// editor of a draft on the whole file is shown.
  virtual void show_state(const ReviewWindow& window, WidgetRegistry& registry) = 0;
  /// The pictures and their controls while they are shown; none while the note is.
  [[nodiscard]] virtual PicturePane* pane() const = 0;
  /// The cards of the file's remarks shown above the controls, in row order.
  [[nodiscard]] virtual std::vector<RemarkCardBox*> cards() const = 0;
  /// The editor of a draft on the whole file, made when one is first open; hidden when closed.
  [[nodiscard]] virtual RemarkEditorBox* editor() const = 0;
};

/// The picture view: the note "opening the picture…" until the pictures of the shown diff are
/// decoded, then the file's remark cards and its whole-file remark editor above the pictures and
/// their controls, which post through `post`.
[[nodiscard]] PictureView* make_picture_view(const kit::Look& look, const Post& post);

}  // namespace drevik::window
