/*
 * Puts a waiting note and a picture pane in one stack and picks between them from the window's
 * state. Each show_state call chooses afresh, so the note comes back when the state has no picture
 * view. pane() reads the choice from the stack itself, so no separate flag can disagree.
 */
#include "window/diff_panel_picture.hpp"

#include <QStackedWidget>

#include <utility>

#include "window/kit/widgets.hpp"
#include "window/picture_pane.hpp"

namespace drevik::window {
namespace {

// The note "opening the picture…" until the shown diff's pictures are decoded, then the pane.
class PictureStack : public PictureView {
 public:
  PictureStack(const kit::Look& look, const Post& post)
      : stack_(new QStackedWidget), note_(new kit::Box(look, {}, {12, 12})), pane_(nullptr) {
    note_->line()->addWidget(new kit::Text(
        look, {QStringLiteral("opening the picture…"), 13, false}, palette::Role::Dim));
    note_->line()->addStretch(1);
    // The lambda holds its own copy of `post`, as it can run after the constructor's reference is
    // gone.
    pane_ = new PicturePane(look, [post](Message message) {
      if (post) {
        post(std::move(message));
      }
    });
    stack_->addWidget(note_);
    stack_->addWidget(pane_);
    auto* line = new kit::Line(look, QBoxLayout::TopToBottom);
    line->addWidget(stack_);
    setLayout(line);
  }

  void show_state(const ReviewWindow& window) override {
    if (const auto state = picture_view_state(window)) {
      pane_->show_state(*state);
      stack_->setCurrentWidget(pane_);
    } else {
      stack_->setCurrentWidget(note_);
    }
  }

  // Null while the note is showing, so callers must check it.
  [[nodiscard]] PicturePane* pane() const override {
    return stack_->currentWidget() == pane_ ? pane_ : nullptr;
  }

 private:
  QStackedWidget* stack_;
  kit::Box* note_;
  PicturePane* pane_;
};

}  // namespace

PictureView* make_picture_view(const kit::Look& look, const Post& post) {
  return new PictureStack(look, post);
}

}  // namespace drevik::window
