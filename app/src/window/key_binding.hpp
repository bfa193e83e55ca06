#pragma once

// What a key press does in one of the window's multi-line text boxes, ahead of Qt's own editing.

#include "keymap/keymap.hpp"
#include "window/text_box.hpp"

class QKeyEvent;
class QTextEdit;

namespace drevik::window {

/// Where a text box sits: the draft and summary boxes leave the window's own chords to it and
/// give up the keyboard on Tab; the settings sheet's raw editor does neither.
enum class BoxRole { Review, RawText };

/// The box's answer to a key press: `Ignore` for the key map's submit and cancel chords (review
/// boxes), the edit style's command, `Unfocus` for Tab (review boxes), else Qt's own editing.
[[nodiscard]] KeyAnswer editor_key_answer(const keymap::KeyMap& keymap, BoxRole role,
                                          const QKeyEvent& event);

/// Carries out one text-box command on the box: moves, deletions, kills into the clipboard,
/// cut, copy and paste.
void apply_text_box_command(QTextEdit& box, const keymap::TextBoxCommand& command);

}  // namespace drevik::window
