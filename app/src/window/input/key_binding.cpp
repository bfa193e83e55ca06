#include "window/input/key_binding.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "review/keypress.hpp"
#include "window/input/key_input.hpp"

namespace drevik::window {
namespace {

using keymap::Motion;
using Kind = keymap::TextBoxCommand::Kind;

// The lines of the box's view, the distance of a page move.
int page_lines(const QTextEdit& box) {
  const int line = std::max(1, box.fontMetrics().lineSpacing());
  return std::max(1, box.viewport()->height() / line - 1);
}

bool is_word_char(QChar c) { return c.isLetterOrNumber() || c == u'_' || c.isMark(); }

// A word motion as in emacs: over what is not a word, then over the word, so that the caret
// after "line." goes back to the start of "line" (and forward, to the end of the next word).
// The toolkit's own word steps stop at the full stop.
void move_by_word(QTextEdit& box, QTextCursor& cursor, bool forward, QTextCursor::MoveMode mode) {
  const QString text = box.document()->toPlainText();
  int at = cursor.position();
  if (forward) {
    while (at < text.size() && !is_word_char(text[at])) ++at;
    while (at < text.size() && is_word_char(text[at])) ++at;
  } else {
    while (at > 0 && !is_word_char(text[at - 1])) --at;
    while (at > 0 && is_word_char(text[at - 1])) --at;
  }
  cursor.setPosition(at, mode);
}

void move(QTextEdit& box, QTextCursor& cursor, Motion motion, QTextCursor::MoveMode mode) {
  switch (motion) {
    case Motion::Left:
      cursor.movePosition(QTextCursor::Left, mode);
      break;
    case Motion::Right:
      cursor.movePosition(QTextCursor::Right, mode);
      break;
    case Motion::Up:
      cursor.movePosition(QTextCursor::Up, mode);
      break;
    case Motion::Down:
      cursor.movePosition(QTextCursor::Down, mode);
      break;
    case Motion::WordLeft:
      move_by_word(box, cursor, false, mode);
      break;
    case Motion::WordRight:
      move_by_word(box, cursor, true, mode);
      break;
    case Motion::LineStart:
      cursor.movePosition(QTextCursor::StartOfBlock, mode);
      break;
    case Motion::LineEnd:
      cursor.movePosition(QTextCursor::EndOfBlock, mode);
      break;
    case Motion::PageUp:
      cursor.movePosition(QTextCursor::Up, mode, page_lines(box));
      break;
    case Motion::PageDown:
      cursor.movePosition(QTextCursor::Down, mode, page_lines(box));
      break;
    case Motion::DocumentStart:
      cursor.movePosition(QTextCursor::Start, mode);
      break;
    case Motion::DocumentEnd:
      cursor.movePosition(QTextCursor::End, mode);
      break;
  }
}

}  // namespace

void apply_text_box_command(QTextEdit& box, const keymap::TextBoxCommand& command) {
  QTextCursor cursor = box.textCursor();
  switch (command.kind) {
    case Kind::Move:
      move(box, cursor, command.motion, QTextCursor::MoveAnchor);
      box.setTextCursor(cursor);
      break;
    case Kind::DeleteCharBefore:
      cursor.deletePreviousChar();
      box.setTextCursor(cursor);
      break;
    case Kind::DeleteCharAfter:
      cursor.deleteChar();
      box.setTextCursor(cursor);
      break;
    case Kind::DeleteWordBefore:
    case Kind::DeleteWordAfter:
      cursor.clearSelection();
      move(box, cursor,
           command.kind == Kind::DeleteWordBefore ? Motion::WordLeft : Motion::WordRight,
           QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      box.setTextCursor(cursor);
      break;
    case Kind::Kill:
      cursor.clearSelection();
      move(box, cursor, command.motion, QTextCursor::KeepAnchor);
      // At the end of a line a kill to the line's end takes the line break.
      if (!cursor.hasSelection() && command.motion == Motion::LineEnd) {
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
      }
      if (cursor.hasSelection()) {
        box.setTextCursor(cursor);
        box.cut();
      }
      break;
    case Kind::Cut:
      box.cut();
      break;
    case Kind::Copy:
      box.copy();
      break;
    case Kind::Paste:
      box.paste();
      break;
    case Kind::None:
      break;
  }
}

KeyAnswer editor_key_answer(const keymap::KeyMap& keymap, BoxRole role, const QKeyEvent& event) {
  const auto press = key_to_chord(event);
  if (const auto action = press && role != BoxRole::RawText
                              ? review::text_box_action(keymap, *press)
                              : std::nullopt) {
    // The window's key listener sees the same press and carries the action out; `cancel` only
    // gives the keyboard back, at once, so that the keys typed next already reach the panels.
    return {.decision =
                *action == keymap::Action::cancel ? KeyDecision::Unfocus : KeyDecision::Ignore};
  }
  if (press) {
    const keymap::TextBoxCommand command = keymap::text_box_command(keymap.edit_style, *press);
    if (command.kind != Kind::None) {
      return {.decision = KeyDecision::Act,
              .act = [command](QTextEdit& box) { apply_text_box_command(box, command); }};
    }
  }
  // In a box that holds text, Tab is typed as a code editor types it: the letters after it are
  // the text's, never the panels' commands. An empty box has nothing to type into, and Shift+Tab
  // and the cancel chord leave any box.
  if (event.key() == Qt::Key_Tab && role != BoxRole::RawText &&
      (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)) == 0) {
    return {.decision = KeyDecision::Act, .act = [](QTextEdit& box) {
              if (box.document()->isEmpty()) {
                box.clearFocus();
              } else {
                QTextCursor caret = box.textCursor();
                caret.insertText(QStringLiteral("\t"));
                box.setTextCursor(caret);
              }
            }};
  }
  if (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab) {
    return {.decision = KeyDecision::Unfocus};
  }
  return {};
}

}  // namespace drevik::window
