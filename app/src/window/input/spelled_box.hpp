#pragma once

// One of the window's two text boxes with its spelling aids: the tint of misspelled words in the
// box and, under it, the strip of suggestions while the window's menu belongs to this box. The box
// grows with its laid-out text between two heights and scrolls inside beyond the larger one.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include "spelling/checker.hpp"
#include "window/input/spelling/highlighter.hpp"
#include "window/input/spelling/menu.hpp"
#include "window/input/spelling/strip.hpp"
#include "window/input/text_box.hpp"
#include "window/input/text_box_id.hpp"
#include "window/kit/look.hpp"

class QScrollBar;
class QVBoxLayout;

namespace drevik::window {

/// The heights a box keeps to, in logical units.
struct BoxHeights {
  double least = 0;
  double most = 0;
};

/// The draft box: 72 to 220 tall.
inline constexpr BoxHeights draft_heights{72, 220};
/// The summary box: 90 to 140 tall.
inline constexpr BoxHeights summary_heights{90, 140};

/// The height of a box whose document is `document` tall (pixels), with padding `padding`
/// (pixels) on each side, kept within the bounds (logical units) at the scale, and no taller
/// than `room` (pixels) while that is above the least height.
[[nodiscard]] int box_height(double document, double padding, BoxHeights heights, double scale,
                             int room = std::numeric_limits<int>::max());

class SpelledBox : public QWidget {
 public:
  SpelledBox(const kit::Look& look, TextBoxName name, BoxHeights heights,
             QWidget* parent = nullptr);

  [[nodiscard]] TextBoxEditor* editor() const { return editor_; }
  [[nodiscard]] TextBoxName name() const { return name_; }
  /// The strip under the box, or null while none is shown.
  [[nodiscard]] QWidget* strip() const { return strip_; }

  /// One view pass: the box's content, the checker that tints it and the window's menu (shown
  /// only when it belongs to this box).
  void show_state(const TextContent& content,
                  const std::shared_ptr<spelling::SpellChecker>& checker,
                  const std::optional<SpellingMenu>& menu);

  /// The room, in pixels, that the box with its strip has in the view of its scroll area. The
  /// box grows no taller than leaves its strip room under it (a line of suggestions while none
  /// is shown), and never gets less than its least height.
  void set_room(int pixels);
  /// Keeps the box whole in its scroll area with its strip, whether it has the keyboard or not,
  /// and `above` (a widget over the box in the same area) in view too where the room allows.
  void keep_in_view_always(QWidget* above);

  /// A suggestion of the strip was pressed.
  SuggestionPicked on_pick;
  /// The box's height or the strip changed.
  std::function<void()> on_resized;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  /// The box or its strip took a new place in the scroll area: the view is kept again.
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fit();
  void restyle();
  /// The room a strip takes under the box: the one shown, else a line of suggestions.
  [[nodiscard]] int strip_room() const;
  /// While the box has the keyboard, or always when asked, scrolls the scroll area it stands in
  /// so that the caret's line shows, and the box whole with the strip under it and the widget
  /// kept above it as far as they fit, in that order.
  void keep_in_view();
  void keep_in_view_later();

  const kit::Look& look_;
  TextBoxName name_;
  BoxHeights heights_;
  QVBoxLayout* line_;
  TextBoxEditor* editor_;
  QPointer<QWidget> strip_;
  std::optional<SpellingMenu> shown_menu_;
  /// Owned by the document, which may go first.
  QPointer<SpellHighlighter> highlighter_;
  QColor danger_;
  /// The document revision the highlighter saw change; a different one means the window edited
  /// the document without telling anyone, so it is coloured again.
  int seen_revision_ = -1;
  bool view_kept_ = false;
  int room_ = std::numeric_limits<int>::max();
  /// A line of suggestions and the space over it, in pixels.
  int strip_line_ = 0;
  bool keep_always_ = false;
  QPointer<QWidget> above_;
  /// The scroll area whose changes of range are watched: the view is kept again once the area
  /// has taken a new height of its content.
  QPointer<QScrollBar> watched_bar_;
};

}  // namespace drevik::window
