#pragma once

// What a key press does in one of the window's multi-line text boxes, ahead of Qt's own editing.

#include "keymap/keymap.hpp"
#include "window/input/text_box.hpp"

class QKeyEvent;
class QTextEdit;

namespace drevik::window {

/// Which box a key press is in: the draft and summary boxes leave the window's own chords to it;
/// the settings sheet's raw editor leaves it none.
enum class BoxRole { Draft, Summary, RawText };

/// The box's answer to a key press: `Ignore` for the submit chord the window acts on while the
/// box has the keyboard, `Unfocus` for the key map's cancel chord (draft and summary) and for
/// Shift+Tab, which leave every box; Tab leaves an empty box and is typed into one with text (the
/// raw editor's Tab leaves it); the edit style's command; else Qt's own editing.
[[nodiscard]] KeyAnswer editor_key_answer(const keymap::KeyMap& keymap, BoxRole role,
                                          const QKeyEvent& event);

/// Carries out one text-box command on the box: moves, deletions, kills into the clipboard,
/// cut, copy and paste.
void apply_text_box_command(QTextEdit& box, const keymap::TextBoxCommand& command);

}  // namespace drevik::window
