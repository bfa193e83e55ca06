/*
 * Keeps a text editor, its spelling tint and its suggestion strip in step, and sizes the editor to
 * its text. Each show_state call hands over the content, makes sure the document has a
 * highlighter, and swaps the strip when this box's menu changed. Text, style, room and strip
 * changes all end in fit, which fixes the editor's height. Scrolling the surrounding area is put
 * off to the event loop by keep_in_view_later, because positions are only right once the layouts
 * have settled.
 */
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

// At scale 1 with padding 5, a draft document 100 tall gives 112, and one 300 tall gives 312, cut
// to 220, or to 150 when the room is 150.
int box_height(double document, double padding, BoxHeights heights, double scale, int room) {
  // The frame is one pixel on each side.
  const double content = document + 2 * padding + 2;
  const double least = heights.least * scale;
  // The outer max keeps the upper bound from falling below the lower one, which std::clamp
  // requires: a room of 60 for the draft box still gives 72.
  const double most = std::max(least, std::min(heights.most * scale, static_cast<double>(room)));
  return static_cast<int>(std::lround(std::clamp(content, least, most)));
}

namespace {

// The highlighter that tints the document, made the first time a box shows it: a document
// shown by a box made later keeps the one it has.
SpellHighlighter* highlighter_of(QTextDocument& document,
                                 const std::shared_ptr<spelling::SpellChecker>& checker,
                                 const QColor& danger) {
  // SpellHighlighter declares no Q_OBJECT, so the search is for its Qt base class and dynamic_cast
  // tells ours apart. Reusing it keeps two highlighters from colouring the same document.
  for (QSyntaxHighlighter* found : document.findChildren<QSyntaxHighlighter*>()) {
    if (auto* ours = dynamic_cast<SpellHighlighter*>(found)) {
      ours->set_checker(checker);
      return ours;
    }
  }
  return new SpellHighlighter(&document, checker, danger);
}

}  // namespace

// The signals are connected before the first restyle, which also does the first fit. There is no
// highlighter until show_state runs.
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
  // This padding of 5 must stay equal to the one fit passes to box_height, or the height no longer
  // matches the laid-out text.
  editor_->setStyleSheet(QStringLiteral("QTextEdit { padding: %1px; }").arg(look_.ipx(5)));
  line_->setSpacing(look_.ipx(8));
  // Measures a one-suggestion strip that is built only for this and destroyed at the end of the
  // statement. The spacing is included, so strip_room takes it off again where it needs the bare
  // line.
  strip_line_ =
      line_->spacing() +
      suggestion_strip(
          look_,
          SpellingMenu{
              .word = "a", .suggestions = {"a"}, .line = 0, .start = 0, .end = 1, .box = name_},
          {})
          ->sizeHint()
          .height();
  const QColor danger = look_.palette().danger.base.color;
  if (danger != danger_) {
    // A new theme: the tint is coloured again from the first line.
    danger_ = danger;
    if (highlighter_) {
      highlighter_->set_danger(danger);
    }
  }
  // The font, the padding and the strip's line all feed the height, so it is worked out last.
  fit();
}

void SpelledBox::fit() {
  const double document = editor_->document()->size().height();
  // The largest int means that no room was set and is passed on as it is; otherwise the strip's
  // share comes off first, shown or not, so the box need not shrink when a one-line strip appears.
  const int height =
      box_height(document, look_.px(5), heights_, look_.scale(),
                 room_ == std::numeric_limits<int>::max() ? room_ : room_ - strip_room());
  // A layout may have given the editor this height without fixing it, so the minimum height is
  // compared as well.
  if (editor_->height() != height || editor_->minimumHeight() != height) {
    editor_->setFixedHeight(height);
    if (on_resized) {
      on_resized();
    }
    keep_in_view_later();
  }
}

int SpelledBox::strip_room() const {
  const QWidget* strip = strip_.data();
  if (strip == nullptr) {
    return strip_line_;
  }
  // A strip that wraps is taller in a narrow box, so its height is asked for at the editor's
  // width. With spacing 8 and a line of 20, a strip wrapped to 48 takes 56.
  const int height = strip->hasHeightForWidth() ? strip->heightForWidth(editor_->width())
                                                : strip->sizeHint().height();
  return line_->spacing() + std::max(height, strip_line_ - line_->spacing());
}

void SpelledBox::set_room(int pixels) {
  // An unchanged room stops here, so an owner that sets it from on_resized does not go round for
  // ever.
  if (pixels != room_) {
    room_ = pixels;
    fit();
  }
}

void SpelledBox::keep_in_view_always(QWidget* above) {
  if (!keep_always_ || above_ != above) {
    keep_always_ = true;
    above_ = above;
    keep_in_view_later();
  }
}

bool SpelledBox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor_ && event->type() == QEvent::FocusIn) {
    // The event is only observed; the base class's answer lets it go on to the editor.
    keep_in_view_later();
  }
  return QWidget::eventFilter(watched, event);
}

void SpelledBox::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  keep_in_view_later();
}

void SpelledBox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  keep_in_view_later();
}

void SpelledBox::keep_in_view_later() {
  // Many changes in one turn of the event loop share one pass. The flag is cleared before that
  // pass, so a change made during it can ask for another, and the timer is dropped if the box is
  // destroyed first.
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
  const bool focused = editor_->hasFocus();
  if (!focused && !keep_always_) {
    return;
  }
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    QWidget* content = area != nullptr ? area->widget() : nullptr;
    // Only the nearest scroll area whose content holds this box is scrolled; the loop returns
    // after it.
    if (content == nullptr || !content->isAncestorOf(this)) {
      continue;
    }
    QScrollBar* bar = area->verticalScrollBar();
    if (watched_bar_ != bar) {
      if (watched_bar_) {
        disconnect(watched_bar_, nullptr, this, nullptr);
      }
      watched_bar_ = bar;
      // The area takes its content's new height some turns after the box or its strip changed.
      connect(bar, &QScrollBar::rangeChanged, this, [this] { keep_in_view_later(); });
    }
    // Pending layouts are applied now, so that the positions read below are current.
    line_->activate();
    if (content->layout() != nullptr) {
      content->layout()->activate();
    }
    const auto top_of = [&](const QWidget& w) { return w.mapTo(content, QPoint(0, 0)).y(); };
    const auto bottom_of = [&](const QWidget& w) { return top_of(w) + w.height(); };
    const QWidget* strip = strip_.data();
    const int view = area->viewport()->height();
    int value = bar->value();
    // The least wanted first, each overruled by those after it: the widget above, the box's foot
    // with its strip, the box's top, the caret's line.
    if (const QWidget* above = above_.data(); above != nullptr && content->isAncestorOf(above)) {
      value = std::min(value, top_of(*above));
    }
    // With a view of 300, a box from 400 to 750 asks for 450, its top brings that back to 400, and
    // a caret line ending at 720 moves it to 420.
    value = std::max(value, bottom_of(strip != nullptr ? *strip : *editor_) - view);
    value = std::min(value, top_of(*editor_));
    if (focused) {
      const QRect caret =
          editor_->cursorRect().translated(editor_->viewport()->mapTo(content, QPoint(0, 0)));
      value = std::max(value, caret.bottom() + 1 - view);
      value = std::min(value, caret.top());
    }
    // The bar limits the value to its present range, so a range that grows later needs another
    // pass, which rangeChanged asks for.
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
  // The first call comes through here even when the document is unchanged, since the box has no
  // highlighter yet.
  if (document != before || !highlighter_) {
    highlighter_ = highlighter_of(*document, checker, danger_);
    seen_revision_ = document->revision();
    if (before && before != document) {
      // A document that outlives its turn in this box must no longer resize it or move its seen
      // revision.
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
  // An equal menu keeps the strip and its buttons as they are, so repeated view passes do not
  // rebuild them.
  if (mine == shown_menu_) {
    return;
  }
  shown_menu_ = mine;
  keep_in_view_later();
  if (strip_) {
    // Hiding frees the space at once, while deleteLater lets a button whose press led here finish
    // its handler.
    strip_->hide();
    strip_->deleteLater();
  }
  auto strip = suggestion_strip(look_, mine, [this](const std::string& word, TextBoxName box) {
    if (on_pick) {
      on_pick(word, box);
    }
  });
  // The layout makes the strip a child of this box, which then owns it; without a menu the pointer
  // is null.
  strip_ = strip.release();
  if (strip_) {
    line_->addWidget(strip_);
  }
  fit();
  // fit reports only a changed height, so the strip's change is reported here too; when both
  // change, the callback runs twice.
  if (on_resized) {
    on_resized();
  }
}

}  // namespace drevik::window
