#pragma once

#include <cstdint>
#include <optional>

#include <Qt>

class QKeyEvent;
class QString;

namespace drevik::window {

/// A key press as the key map reads it: a named key (its index among the 26 chord names, "Esc"
/// to "F12") or one character, and the Shift, Ctrl and Alt flags. Letters are lower case; an
/// upper-case letter sets Shift, as Caps Lock would type it.
struct KeyChord {
  std::optional<std::uint8_t> named;
  char32_t character = 0;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;

  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

/// The chord of one key event of the toolkit, or none for a key the key map cannot name
/// (a modifier alone, Insert, F13, a composed text of two characters). Return and keypad Enter
/// are "Enter", Backtab is Tab with Shift; Keypad and Meta are ignored. A character is the
/// event's text when that is one printable character; else, with Ctrl or Alt held, the key's
/// symbol.
[[nodiscard]] std::optional<KeyChord> key_to_chord(int key, Qt::KeyboardModifiers modifiers,
                                                   const QString& text, std::uint32_t native_key);
[[nodiscard]] std::optional<KeyChord> key_to_chord(const QKeyEvent& event);

}  // namespace drevik::window
