#pragma once

// The remark editor shown while a draft is open: its caption, the draft box with its spelling
// aids, and "Add remark" or "Save remark", "Cancel", "Suggest" for lines, and the submit hint,
// framed as a card with the primary edge (id "draft card").

#include <QString>

#include <memory>
#include <optional>

#include "review/state.hpp"
#include "window/input/spelled_box.hpp"
#include "window/kit/widgets.hpp"
#include "window/model/message.hpp"
#include "window/model/state.hpp"
#include "window/remarks/remark_card.hpp"

namespace drevik::window {

/// What the remark editor shows.
struct RemarkEditorLook {
  /// "new remark · new lines 3–5", "editing c2 · src/a.rs".
  QString caption;
  /// By the draft's scope.
  QString placeholder;
  /// "Add remark" for a new remark, "Save remark" for an edited one.
  QString file_label;
  /// Only for a draft on lines.
  bool suggest = false;
  /// "{} files it" with the chord of `submit`; empty when it is unbound.
  QString hint;
  /// What a screen reader calls the draft box: "remark on new lines 3–5", "remark on src/a.rs".
  QString box_name;
  friend bool operator==(const RemarkEditorLook&, const RemarkEditorLook&) = default;
};

/// The editor of the open draft; none while no draft is open.
[[nodiscard]] std::optional<RemarkEditorLook> remark_editor(const review::ReviewState& review);

class RemarkEditorBox : public kit::Box {
 public:
  RemarkEditorBox(const kit::Look& look, Post post, QWidget* parent = nullptr);

  /// One view pass: the look, and the draft box's content, checker and the window's menu.
  void set(const RemarkEditorLook& look, const ReviewWindow& window);

  kit::Text* caption;
  SpelledBox* box;
  kit::Button* file;
  kit::Button* cancel;
  kit::Button* suggest;
  kit::Text* hint;

 private:
  Post post_;
  keymap::KeyMap keymap_;
};

}  // namespace drevik::window
