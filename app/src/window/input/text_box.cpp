#include "window/input/text_box.hpp"

#include <algorithm>

#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace drevik::window {
namespace {

class TabLeaves : public QObject {
 public:
  TabLeaves(QObject* parent, bool escape) : QObject(parent), escape_(escape) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Tab || key == Qt::Key_Backtab || (escape_ && key == Qt::Key_Escape)) {
        static_cast<QWidget*>(watched)->clearFocus();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool escape_;
};

// Spaces the lines of every block 1.3 times the size of the document's font apart; blocks the
// box makes later take the format of the block they split from. Done unseen by any box and
// outside the undo history, which only a whole new text or a new font resets.
void space_lines(QTextDocument& document) {
  // A font by points has its pixels only where the program has a screen to measure them on; a
  // box gives the document its own font, by pixels, when it shows it.
  const QFont font = document.defaultFont();
  const bool measured = font.pixelSize() <= 0 &&
                        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  const double size = font.pixelSize() > 0 ? font.pixelSize()
                      : measured           ? QFontInfo(font).pixelSize()
                                           : font.pointSizeF() * 96 / 72;
  const double line = 1.3 * size;
  bool spaced = true;
  for (QTextBlock block = document.begin(); block.isValid() && spaced; block = block.next()) {
    const QTextBlockFormat format = block.blockFormat();
    spaced =
        format.lineHeightType() == QTextBlockFormat::FixedHeight && format.lineHeight() == line;
  }
  if (spaced) {
    return;
  }
  const QSignalBlocker blocker(&document);
  const bool modified = document.isModified();
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.select(QTextCursor::Document);
  QTextBlockFormat format;
  format.setLineHeight(line, QTextBlockFormat::FixedHeight);
  cursor.mergeBlockFormat(format);
  document.setUndoRedoEnabled(true);
  document.setModified(modified);
}

}  // namespace

void leave_on_tab(QWidget& box, bool escape) {
  box.installEventFilter(new TabLeaves(&box, escape));
}

TextContent TextContent::empty() {
  TextContent content;
  content.document = std::make_shared<QTextDocument>();
  space_lines(*content.document);
  return content;
}

std::string TextContent::text() const {
  return document ? document->toPlainText().toStdString() : std::string();
}

void TextContent::set_text(const std::string& text) {
  if (!document) {
    document = std::make_shared<QTextDocument>();
  }
  const QSignalBlocker blocker(document.get());
  document->setPlainText(QString::fromStdString(text));
  space_lines(*document);
  caret = anchor = document->characterCount() - 1;
}

QTextCursor TextContent::cursor() const {
  if (!document) {
    return {};
  }
  QTextCursor cursor(document.get());
  const int last = document->characterCount() - 1;
  cursor.setPosition(std::clamp(anchor, 0, last));
  cursor.setPosition(std::clamp(caret, 0, last), QTextCursor::KeepAnchor);
  return cursor;
}

TextBoxEditor::TextBoxEditor(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  setTabChangesFocus(false);
  watch_document();
}

void TextBoxEditor::show_content(const TextContent& content) {
  if (content.document && document() != content.document.get()) {
    setDocument(content.document.get());
    // A document made elsewhere keeps the application's font; the box's own is the one it types
    // in.
    document()->setDefaultFont(font());
    space_lines(*document());
    watch_document();
  }
  QTextCursor cursor(document());
  const int last = document()->characterCount() - 1;
  cursor.setPosition(std::clamp(content.anchor, 0, last));
  cursor.setPosition(std::clamp(content.caret, 0, last), QTextCursor::KeepAnchor);
  const QSignalBlocker blocker(this);
  setTextCursor(cursor);
}

void TextBoxEditor::watch_document() {
  if (watched_ == document()) {
    return;
  }
  if (watched_ != nullptr) {
    disconnect(watched_, nullptr, this, nullptr);
  }
  watched_ = document();
  // Edits made under a QSignalBlocker on the document (the window's own) are not seen here.
  connect(watched_, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    changed_ = changed_ || removed != 0 || added != 0;
  });
}

template <class F>
void TextBoxEditor::reported(F&& input) {
  if (depth_++ == 0) {
    changed_ = false;
  }
  std::forward<F>(input)();
  if (--depth_ == 0 && action_handler_) {
    const QTextCursor cursor = textCursor();
    action_handler_({.edit = changed_, .caret = cursor.position(), .anchor = cursor.anchor()});
  }
}

void TextBoxEditor::changeEvent(QEvent* event) {
  QTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // The document has taken the box's new font.
    space_lines(*document());
  }
}

bool TextBoxEditor::event(QEvent* event) {
  // A key the box's own handler decides is taken before any shortcut of Qt's sees it.
  if (event->type() == QEvent::ShortcutOverride && key_handler_) {
    if (key_handler_(*static_cast<QKeyEvent*>(event)).decision != KeyDecision::Default) {
      event->accept();
      return true;
    }
  }
  return QTextEdit::event(event);
}

void TextBoxEditor::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
      // A modifier alone is no action of the box.
      QTextEdit::keyPressEvent(event);
      return;
    default:
      break;
  }
  reported([&] {
    KeyAnswer answer = key_handler_ ? key_handler_(*event) : KeyAnswer{};
    switch (answer.decision) {
      case KeyDecision::Default:
        QTextEdit::keyPressEvent(event);
        break;
      case KeyDecision::Ignore:
        event->accept();
        break;
      case KeyDecision::Act:
        event->accept();
        if (answer.act) {
          answer.act(*this);
        }
        break;
      case KeyDecision::Unfocus:
        event->accept();
        clearFocus();
        break;
    }
  });
}

void TextBoxEditor::inputMethodEvent(QInputMethodEvent* event) {
  reported([&] { QTextEdit::inputMethodEvent(event); });
}

void TextBoxEditor::mousePressEvent(QMouseEvent* event) {
  reported([&] { QTextEdit::mousePressEvent(event); });
}

void TextBoxEditor::mouseMoveEvent(QMouseEvent* event) {
  reported([&] { QTextEdit::mouseMoveEvent(event); });
}

void TextBoxEditor::mouseReleaseEvent(QMouseEvent* event) {
  reported([&] { QTextEdit::mouseReleaseEvent(event); });
}

void TextBoxEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  reported([&] { QTextEdit::mouseDoubleClickEvent(event); });
}

void TextBoxEditor::wheelEvent(QWheelEvent* event) {
  reported([&] { QTextEdit::wheelEvent(event); });
}

void TextBoxEditor::contextMenuEvent(QContextMenuEvent* event) {
  reported([&] { QTextEdit::contextMenuEvent(event); });
}

void TextBoxEditor::dropEvent(QDropEvent* event) {
  reported([&] { QTextEdit::dropEvent(event); });
}

void TextBoxEditor::insertFromMimeData(const QMimeData* source) {
  reported([&] {
    if (source != nullptr && source->hasText()) {
      textCursor().insertText(source->text());
    }
  });
}

QMimeData* TextBoxEditor::createMimeDataFromSelection() const {
  auto* mime = new QMimeData;
  mime->setText(textCursor().selection().toPlainText());
  return mime;
}

}  // namespace drevik::window
