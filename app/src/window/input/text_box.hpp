#pragma once

// The window's multi-line text box: a plain text editor whose edits are reported as actions.

#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

class QTextDocument;

namespace drevik::window {

/// Tab and Shift+Tab, and Esc when `escape` is set, give the keyboard back to the window's panels
/// instead of walking Qt's focus chain: a one-line box is left from the keyboard as every text
/// box is.
void leave_on_tab(QWidget& box, bool escape = false);

/// What one input did to a text box: whether its text changed, and the caret and the anchor
/// (the other end of the selection) after it, in characters of the document.
struct EditorAction {
  bool edit = false;
  int caret = 0;
  int anchor = 0;

  friend bool operator==(const EditorAction&, const EditorAction&) = default;
};

/// The content of a text box kept in the window state: the document a box shows, and the caret
/// and anchor. A box edits the document in place and reports what it did.
struct TextContent {
  std::shared_ptr<QTextDocument> document;
  int caret = 0;
  int anchor = 0;

  /// An empty plain-text document whose lines stand 1.3 times its font's size apart.
  [[nodiscard]] static TextContent empty();
  /// The whole text, UTF-8.
  [[nodiscard]] std::string text() const;
  /// Replaces the whole text, spaced as above, without any box reporting it; the caret goes to
  /// the end and the undo history starts afresh.
  void set_text(const std::string& text);
  /// A cursor on the document with the content's anchor and caret, both kept within the text.
  [[nodiscard]] QTextCursor cursor() const;
};

/// How a box answers a key press before Qt's own editing does.
enum class KeyDecision {
  /// Qt's own editing.
  Default,
  /// Nothing here: the window's key handling acts on it.
  Ignore,
  /// The box gives up the keyboard (Tab).
  Unfocus,
  /// The answer's own edit of the box.
  Act,
};

/// A box's answer to one key press.
struct KeyAnswer {
  KeyDecision decision = KeyDecision::Default;
  /// What `Act` does to the box.
  std::function<void(QTextEdit& box)> act;
};

/// A multi-line plain-text box that reports one action per input: a key, an input-method
/// step, a mouse press, move or release, a wheel turn, a paste or a drop.
class TextBoxEditor : public QTextEdit {
  Q_OBJECT

 public:
  using KeyHandler = std::function<KeyAnswer(const QKeyEvent& event)>;
  using ActionHandler = std::function<void(const EditorAction& action)>;

  explicit TextBoxEditor(QWidget* parent = nullptr);

  void set_key_handler(KeyHandler handler) { key_handler_ = std::move(handler); }
  void set_action_handler(ActionHandler handler) { action_handler_ = std::move(handler); }

  /// Shows `content`'s document with its caret and anchor; nothing is reported.
  void show_content(const TextContent& content);

 protected:
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  [[nodiscard]] QMimeData* createMimeDataFromSelection() const override;

 private:
  // Runs one input and reports it once, however many steps it took inside.
  template <class F>
  void reported(F&& input);
  void watch_document();

  KeyHandler key_handler_;
  ActionHandler action_handler_;
  /// Empty once the document is gone.
  QPointer<QTextDocument> watched_;
  int depth_ = 0;
  bool changed_ = false;
};

}  // namespace drevik::window
