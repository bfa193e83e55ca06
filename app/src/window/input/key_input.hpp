#pragma once

// The toolkit's key events read as the key map's key presses.

#include <cstdint>
#include <optional>

#include <Qt>

#include "keymap/keymap.hpp"

class QKeyEvent;
class QString;

namespace drevik::window {

/// The key press of one key event of the toolkit, or none for a key the key map cannot name
/// (a modifier alone, Insert, F13, a composed text of two characters). Return and keypad Enter
/// are "Enter", Backtab is Tab with Shift; Keypad and Meta are ignored. A character is the
/// event's text when that is one printable character; else, with Ctrl or Alt held, the key's
/// symbol. Letters are lower case; an upper-case letter sets Shift, as Caps Lock types it.
[[nodiscard]] std::optional<keymap::KeyPress> key_to_chord(int key, Qt::KeyboardModifiers modifiers,
                                                           const QString& text,
                                                           std::uint32_t native_key);
[[nodiscard]] std::optional<keymap::KeyPress> key_to_chord(const QKeyEvent& event);

}  // namespace drevik::window
