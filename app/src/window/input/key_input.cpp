/*
 * Turns a Qt key press into a chord of one key plus Shift, Ctrl and Alt. Named keys are looked up
 * first, then the typed text; only with Ctrl or Alt held do the native keysym and then the Qt key
 * code serve as fallbacks. ASCII letters end up in lower case with Shift carrying the case. A
 * press that yields no key gives nullopt.
 */
#include "window/input/key_input.hpp"

#include <QChar>
#include <QKeyEvent>
#include <QString>
#include <QVector>

namespace drevik::window {
namespace {

std::optional<keymap::NamedKey> named_key(int key) {
  switch (key) {
    case Qt::Key_Escape:
      return keymap::NamedKey::Esc;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return keymap::NamedKey::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return keymap::NamedKey::Tab;
    case Qt::Key_Space:
      return keymap::NamedKey::Space;
    case Qt::Key_Backspace:
      return keymap::NamedKey::Backspace;
    case Qt::Key_Delete:
      return keymap::NamedKey::Delete;
    case Qt::Key_Up:
      return keymap::NamedKey::Up;
    case Qt::Key_Down:
      return keymap::NamedKey::Down;
    case Qt::Key_Left:
      return keymap::NamedKey::Left;
    case Qt::Key_Right:
      return keymap::NamedKey::Right;
    case Qt::Key_PageUp:
      return keymap::NamedKey::PageUp;
    case Qt::Key_PageDown:
      return keymap::NamedKey::PageDown;
    case Qt::Key_Home:
      return keymap::NamedKey::Home;
    case Qt::Key_End:
      return keymap::NamedKey::End;
    default:
      break;
  }
  // Mapped by offset, so F1 to F12 must stay consecutive in NamedKey: F3 becomes F1 + 2.
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    return static_cast<keymap::NamedKey>(static_cast<int>(keymap::NamedKey::F1) +
                                         (key - Qt::Key_F1));
  }
  return std::nullopt;
}

bool printable(char32_t c) {
  if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) {
    return false;
  }
  return QChar::isPrint(static_cast<uint>(c));
}

// The one printable character of a text, or none.
std::optional<char32_t> single_character(const QString& text) {
  // toUcs4 joins surrogate pairs, so an emoji of two UTF-16 units still counts as one character,
  // while a letter with a separate combining mark counts as two and gives none.
  const QVector<uint> points = text.toUcs4();
  if (points.size() != 1 || !printable(points[0])) {
    return std::nullopt;
  }
  return points[0];
}

// The character an X keysym stands for: Latin-1 below 0x100, Unicode above 0x1000000.
std::optional<char32_t> keysym_character(std::uint32_t sym) {
  // For example, 0x10020ac gives 0x20ac, the euro sign; the control range 0x7f to 0x9f gives none.
  char32_t c = 0;
  if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) {
    c = sym;
  } else if (sym >= 0x1000100 && sym <= 0x110ffff) {
    c = sym - 0x1000000;
  } else {
    return std::nullopt;
  }
  return printable(c) ? std::optional(c) : std::nullopt;
}

// The character of a Qt key code; letters are upper case there whatever was typed, so they come
// back in lower case and Shift decides alone.
std::optional<char32_t> qt_key_character(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    return static_cast<char32_t>(key - Qt::Key_A + 'a');
  }
  // Qt numbers its keys without a character from 0x01000000 up.
  if (key <= 0 || key >= 0x01000000) {
    return std::nullopt;
  }
  const auto c = static_cast<char32_t>(key);
  return printable(c) ? std::optional(c) : std::nullopt;
}

bool ascii_upper(char32_t c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

std::optional<keymap::KeyPress> key_to_chord(int key, Qt::KeyboardModifiers modifiers,
                                             const QString& text, std::uint32_t native_key) {
  keymap::KeyPress chord;
  chord.shift = modifiers.testFlag(Qt::ShiftModifier);
  chord.ctrl = modifiers.testFlag(Qt::ControlModifier);
  chord.alt = modifiers.testFlag(Qt::AltModifier);
  if (const auto named = named_key(key)) {
    chord.key = *named;
    // Qt can report Shift+Tab as Backtab, so that code alone sets Shift.
    chord.shift = chord.shift || key == Qt::Key_Backtab;
    return chord;
  }
  std::optional<char32_t> c = single_character(text);
  // Ctrl+A may arrive as the control character U+0001, which is not printable, so the key itself
  // is asked instead.
  if (!c && (chord.ctrl || chord.alt)) {
    c = keysym_character(native_key);
    if (!c) {
      c = qt_key_character(key);
    }
  }
  if (!c) {
    return std::nullopt;
  }
  // A typed "G" becomes g with Shift, even when Caps Lock made the capital.
  if (ascii_upper(*c)) {
    chord.key = static_cast<char32_t>(*c - 'A' + 'a');
    chord.shift = true;
  } else {
    chord.key = *c;
  }
  return chord;
}

std::optional<keymap::KeyPress> key_to_chord(const QKeyEvent& event) {
  return key_to_chord(event.key(), event.modifiers(), event.text(), event.nativeVirtualKey());
}

}  // namespace drevik::window
