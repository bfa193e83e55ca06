#include "window/input/spelled_box.hpp"
#include "window/kit/text_sizes.hpp"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace drevik::window {

int box_height(double document, double padding, BoxHeights heights, double scale) {
  // The frame is one pixel on each side.
  const double content = document + 2 * padding + 2;
  return static_cast<int>(
      std::lround(std::clamp(content, heights.least * scale, heights.most * scale)));
}

namespace {

// The highlighter that tints the document, made the first time a box shows it: a document
// shown by a box made later keeps the one it has.
SpellHighlighter* highlighter_of(QTextDocument& document,
                                 const std::shared_ptr<spelling::SpellChecker>& checker,
                                 const QColor& danger) {
  for (QSyntaxHighlighter* found : document.findChildren<QSyntaxHighlighter*>()) {
    if (auto* ours = dynamic_cast<SpellHighlighter*>(found)) {
      ours->set_checker(checker);
      return ours;
    }
  }
  return new SpellHighlighter(&document, checker, danger);
}

}  // namespace

SpelledBox::SpelledBox(const kit::Look& look, TextBoxName name, BoxHeights heights, QWidget* parent)
    : QWidget(parent),
      look_(look),
      name_(name),
      heights_(heights),
      line_(new QVBoxLayout(this)),
      editor_(new TextBoxEditor) {
  setFocusPolicy(Qt::NoFocus);
  editor_->setObjectName(
      QString::fromUtf8(text_box_id(name).data(), static_cast<int>(text_box_id(name).size())));
  editor_->setAcceptRichText(false);
  // Given the keyboard by a click or a focus task, never by the window opening: the keys then go
  // to the panels.
  editor_->setFocusPolicy(Qt::ClickFocus);
  line_->setContentsMargins(0, 0, 0, 0);
  line_->addWidget(editor_);
  connect(editor_, &QTextEdit::textChanged, this, [this] { fit(); });
  connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { keep_in_view_later(); });
  editor_->installEventFilter(this);
  connect(&look_, &kit::Look::changed, this, [this] { restyle(); });
  restyle();
}

void SpelledBox::restyle() {
  editor_->setFont(look_.font(kit::sizes::body));
  editor_->setStyleSheet(QStringLiteral("QTextEdit { padding: %1px; }").arg(look_.ipx(5)));
  line_->setSpacing(look_.ipx(8));
  const QColor danger = look_.palette().danger.base.color;
  if (danger != danger_) {
    // A new theme: the tint is coloured again from the first line.
    danger_ = danger;
    if (highlighter_) {
      highlighter_->set_danger(danger);
    }
  }
  fit();
}

void SpelledBox::fit() {
  const double document = editor_->document()->size().height();
  const int height = box_height(document, look_.px(5), heights_, look_.scale());
  if (editor_->height() != height || editor_->minimumHeight() != height) {
    editor_->setFixedHeight(height);
    if (on_resized) {
      on_resized();
    }
    keep_in_view_later();
  }
}

bool SpelledBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::FocusIn) {
    keep_in_view_later();
  }
  return QWidget::eventFilter(watched, event);
}

void SpelledBox::keep_in_view_later() {
  if (!view_kept_) {
    view_kept_ = true;
    // Once the layouts have taken the new height or strip.
    QTimer::singleShot(0, this, [this] {
      view_kept_ = false;
      keep_in_view();
    });
  }
}

void SpelledBox::keep_in_view() {
  if (!editor_->hasFocus()) {
    return;
  }
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    QWidget* content = area != nullptr ? area->widget() : nullptr;
    if (content == nullptr || !content->isAncestorOf(this)) {
      continue;
    }
    line_->activate();
    if (content->layout() != nullptr) {
      content->layout()->activate();
    }
    // The box with its strip when they fit, the caret's line in any case.
    const auto bottom_of = [&](const QWidget& w) {
      return w.mapTo(content, QPoint(0, w.height())).y();
    };
    int bottom = bottom_of(*editor_);
    if (const QWidget* strip = strip_.data(); strip != nullptr) {
      bottom = bottom_of(*strip);
    }
    const QRect caret =
        editor_->cursorRect().translated(editor_->viewport()->mapTo(content, QPoint(0, 0)));
    QScrollBar* bar = area->verticalScrollBar();
    const int view = area->viewport()->height();
    int value = bar->value();
    value = std::max(value, bottom - view);
    value = std::max(value, caret.bottom() + 1 - view);
    value = std::min(value, caret.top());
    bar->setValue(value);
    return;
  }
}

void SpelledBox::show_state(const TextContent& content,
                            const std::shared_ptr<spelling::SpellChecker>& checker,
                            const std::optional<SpellingMenu>& menu) {
  // The box's own first document goes when another is shown.
  const QPointer<QTextDocument> before = editor_->document();
  editor_->show_content(content);
  QTextDocument* document = editor_->document();
  if (document != before || !highlighter_) {
    highlighter_ = highlighter_of(*document, checker, danger_);
    seen_revision_ = document->revision();
    if (before && before != document) {
      disconnect(before, nullptr, this, nullptr);
      disconnect(before->documentLayout(), nullptr, this, nullptr);
    }
    connect(document, &QTextDocument::contentsChange, this,
            [this, document](int, int, int) { seen_revision_ = document->revision(); });
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fit(); });
  } else {
    highlighter_->set_checker(checker);
  }
  if (document->revision() != seen_revision_) {
    // The window changed the text with the document's signals held back.
    seen_revision_ = document->revision();
    highlighter_->rehighlight();
  }
  fit();

  std::optional<SpellingMenu> mine;
  if (menu && menu->box == name_) {
    mine = menu;
  }
  if (mine == shown_menu_) {
    return;
  }
  shown_menu_ = mine;
  keep_in_view_later();
  if (strip_) {
    strip_->hide();
    strip_->deleteLater();
  }
  auto strip = suggestion_strip(look_, mine, [this](const std::string& word, TextBoxName box) {
    if (on_pick) {
      on_pick(word, box);
    }
  });
  strip_ = strip.release();
  if (strip_) {
    line_->addWidget(strip_);
  }
  if (on_resized) {
    on_resized();
  }
}

}  // namespace drevik::window
