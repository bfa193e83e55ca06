/*
 * Checks two steps between a key event and the text it changes: key_to_chord, which turns the
 * parts of a Qt key event into a KeyPress or nothing, and apply_text_box_command, which moves the
 * caret or deletes in a QTextEdit. Both tests are tables: a loop runs the rows through the
 * function and prints the row's label on failure. The chord test passes plain values and builds no
 * widget, while the text box test needs the application object before its first QTextEdit.
 */
#include "window/input/key_input.hpp"

#include <gtest/gtest.h>

#include <QString>
#include <QTextCursor>
#include <QTextEdit>

#include "window/input/key_binding.hpp"
#include "window/qt_app.hpp"

namespace drevik::window {
namespace {

using keymap::KeyPress;
using keymap::NamedKey;

// The flags are positional, in the order shift, ctrl, alt: named(NamedKey::Enter, false, true) is
// Ctrl+Enter.
KeyPress named(NamedKey key, bool shift = false, bool ctrl = false, bool alt = false) {
  return {.key = key, .shift = shift, .ctrl = ctrl, .alt = alt};
}

// A letter with Shift is written as the small letter plus the flag, so character('a', true) stands
// for a typed "A". A symbol keeps the character that was typed, as in '<' with Shift.
KeyPress character(char32_t c, bool shift = false, bool ctrl = false, bool alt = false) {
  return {.key = c, .shift = shift, .ctrl = ctrl, .alt = alt};
}

// The rows pin which part of the event decides. Ctrl turns the text of A into "\x01", so the
// letter has to come from the keysym, or from the Qt key when the keysym is 0. Caps Lock sets no
// modifier, yet the capital keysym 0x41 still gives Shift. For "ж" the keysym 0x6d6 is not the
// code point, and the expected character is the one in the text.
TEST(KeyInput, ChordsFromQtEvents) {
  const Qt::KeyboardModifiers none;
  const struct Case {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    // The X11 keysym, 0 when the event brings none. Keysyms from 0x01000000 up hold a code point:
    // 0x0101f600 less 0x01000000 is U+1F600.
    std::uint32_t native;
    // Empty where the press gives no chord, such as a modifier alone, a key outside the named ones
    // or a text of two characters.
    std::optional<KeyPress> chord;
  } cases[] = {
      {"a letter", Qt::Key_A, none, "a", 0x61, character('a')},
      {"Shift+A", Qt::Key_A, Qt::ShiftModifier, "A", 0x41, character('a', true)},
      {"A under Caps Lock", Qt::Key_A, none, "A", 0x41, character('a', true)},
      {"Ctrl+A on X11", Qt::Key_A, Qt::ControlModifier, "\x01", 0x61, character('a', false, true)},
      {"Ctrl+A under Caps Lock", Qt::Key_A, Qt::ControlModifier, "\x01", 0x41,
       character('a', true, true)},
      {"Ctrl+A without a keysym", Qt::Key_A, Qt::ControlModifier, "", 0,
       character('a', false, true)},
      {"Ctrl+Shift+A without a keysym", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "", 0,
       character('a', true, true)},
      {"Alt+b", Qt::Key_B, Qt::AltModifier, "b", 0x62, character('b', false, false, true)},
      {"Alt+<", Qt::Key_Less, Qt::AltModifier | Qt::ShiftModifier, "<", 0x3c,
       character('<', true, false, true)},
      {"a Unicode keysym", 0x01001f600, Qt::ControlModifier, "", 0x0101f600,
       character(U'\U0001F600', false, true)},
      {"a character outside Latin-1", 0, none, QString::fromUtf8("ж"), 0x6d6, character(U'ж')},
      {"Meta is ignored", Qt::Key_X, Qt::MetaModifier, "x", 0x78, character('x')},
      {"two characters", 0, none, "ab", 0, std::nullopt},
      {"a control character alone", Qt::Key_A, none, "\x01", 0, std::nullopt},
      {"Shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", 0xffe1, std::nullopt},
      {"Insert", Qt::Key_Insert, none, "", 0xff63, std::nullopt},
      {"F13", Qt::Key_F13, none, "", 0xffca, std::nullopt},
      {"Escape", Qt::Key_Escape, none, "\x1b", 0xff1b, named(NamedKey::Esc)},
      {"Return", Qt::Key_Return, Qt::ControlModifier, "\r", 0xff0d,
       named(NamedKey::Enter, false, true)},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", 0xff8d, named(NamedKey::Enter)},
      {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, "", 0xfe20, named(NamedKey::Tab, true)},
      {"Backtab without Shift", Qt::Key_Backtab, none, "", 0, named(NamedKey::Tab, true)},
      {"Space", Qt::Key_Space, none, " ", 0x20, named(NamedKey::Space)},
      {"keypad Up", Qt::Key_Up, Qt::KeypadModifier, "", 0xff97, named(NamedKey::Up)},
      {"End", Qt::Key_End, Qt::ShiftModifier, "", 0xff57, named(NamedKey::End, true)},
      {"F1", Qt::Key_F1, none, "", 0xffbe, named(NamedKey::F1)},
      {"F12", Qt::Key_F12, Qt::AltModifier, "", 0xffc9, named(NamedKey::F12, false, false, true)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_to_chord(c.key, c.modifiers, c.text, c.native), c.chord) << c.what;
  }
}

// The word motions of the emacs style go over what is not a word, then over the word: from the
// end of "line." Alt+B goes to the start of "line", not back over the full stop alone.
TEST(TextBoxCommands, WordMotionsGoOverPunctuationToTheWord) {
  (void)test::qt_app();
  using keymap::Motion;
  using Kind = keymap::TextBoxCommand::Kind;
  struct Case {
    const char* what;
    keymap::TextBoxCommand command;
    // Caret positions count UTF-16 units and lie between characters: in "a line. next" 2 is before
    // the "l", 7 is after the full stop and 12 is the end. In the accent row the combining mark
    // takes a position of its own, so going left from 5 to 2 passes "t", the mark and "e" as one
    // word.
    int caret;
    QString text;
    int expected_caret;
  };
  const QString line = QStringLiteral("a line. next");
  const Case cases[] = {
      {"word left after the full stop", {Kind::Move, Motion::WordLeft}, 7, line, 2},
      {"word left from inside a word", {Kind::Move, Motion::WordLeft}, 4, line, 2},
      {"word right before the full stop", {Kind::Move, Motion::WordRight}, 6, line, 12},
      {"word right from the start", {Kind::Move, Motion::WordRight}, 0, line, 1},
      {"word left over an accent",
       {Kind::Move, Motion::WordLeft},
       5,
       QStringLiteral("x e\u0301t\u00e9"),
       2},
      {"delete the word before", {Kind::DeleteWordBefore, Motion::WordLeft}, 7, line, 2},
  };
  for (const auto& c : cases) {
    // A new box for each row, so the deletion in one cannot change the text of another.
    QTextEdit box;
    box.setPlainText(c.text);
    QTextCursor cursor = box.textCursor();
    cursor.setPosition(c.caret);
    // textCursor() returns a copy, so the moved cursor has to be set back or the box would keep
    // its caret at the start.
    box.setTextCursor(cursor);
    apply_text_box_command(box, c.command);
    EXPECT_EQ(box.textCursor().position(), c.expected_caret) << c.what;
    if (c.command.kind == Kind::DeleteWordBefore) {
      // Positions 2 to 7 go, which is "line."; the spaces on both sides stay, hence two in a row.
      EXPECT_EQ(box.toPlainText(), QStringLiteral("a  next")) << c.what;
    }
  }
}

}  // namespace
}  // namespace drevik::window
