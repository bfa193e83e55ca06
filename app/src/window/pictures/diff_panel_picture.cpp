#include "window/pictures/diff_panel_picture.hpp"

#include <QStackedWidget>

#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "review/cursors.hpp"
#include "window/kit/text_sizes.hpp"
#include "window/kit/widgets.hpp"
#include "window/pictures/picture_pane.hpp"

namespace drevik::window {
namespace {

// The note "opening the picture…" until the shown diff's pictures are decoded, then a page of
// the file's remarks over the pane. The remarks' widgets are kept across passes, so the draft box
// keeps its text, caret and the keyboard.
class PictureStack : public PictureView {
 public:
  PictureStack(const kit::Look& look, const Post& post)
      : look_(look),
        post_([post](Message message) {
          if (post) {
            post(std::move(message));
          }
        }),
        stack_(new QStackedWidget),
        note_(new kit::Box(look, {}, {12, 12})),
        page_(new QWidget),
        remarks_(new QWidget),
        pane_(new PicturePane(look, post_)) {
    note_->line()->addWidget(
        new kit::Text(look, {QStringLiteral("opening the picture…"), kit::sizes::body, false},
                      palette::Role::Dim));
    note_->line()->addStretch(1);
    remarks_->setLayout(new kit::Line(look, QBoxLayout::TopToBottom));
    remarks_->hide();
    auto* column = new kit::Line(look, QBoxLayout::TopToBottom);
    column->addWidget(remarks_);
    column->addWidget(pane_, 1);
    page_->setLayout(column);
    stack_->addWidget(note_);
    stack_->addWidget(page_);
    auto* line = new kit::Line(look, QBoxLayout::TopToBottom);
    line->addWidget(stack_);
    setLayout(line);
  }

  void show_state(const ReviewWindow& window, WidgetRegistry& registry) override {
    const auto state = picture_view_state(window);
    if (!state) {
      stack_->setCurrentWidget(note_);
      return;
    }
    show_remarks(window, registry);
    pane_->show_state(*state);
    stack_->setCurrentWidget(page_);
  }

  [[nodiscard]] PicturePane* pane() const override {
    return stack_->currentWidget() == page_ ? pane_ : nullptr;
  }
  [[nodiscard]] std::vector<RemarkCardBox*> cards() const override { return cards_; }
  [[nodiscard]] RemarkEditorBox* editor() const override { return editor_; }

 private:
  // A remark's container: padding [5, 12].
  kit::Box* framed(QWidget* inner) {
    auto* frame = new kit::Box(look_, {}, {5, 12}, remarks_);
    frame->line()->addWidget(inner);
    return frame;
  }

  // The cards (kind 3) and the whole-file editor (kind 6) of the file's rows, in row order.
  void show_remarks(const ReviewWindow& window, WidgetRegistry& registry) {
    const review::ReviewState& review = window.review;
    std::vector<std::pair<RemarkCardLook, std::size_t>> looks;
    std::optional<RemarkEditorLook> editor_look;
    // Where the editor stands among the cards.
    std::size_t editor_at = 0;
    for (const remarks::PanelRow& row : review::panel_rows(review)) {
      if (const auto* card = std::get_if<remarks::RemarkCard>(&row)) {
        if (auto look = remark_card(review, card->remark)) {
          looks.emplace_back(std::move(*look), card->remark);
        }
      } else if (std::holds_alternative<remarks::FileEditor>(row) && !editor_look) {
        editor_look = remark_editor(review);
        editor_at = looks.size();
      }
    }
    auto* line = static_cast<QBoxLayout*>(remarks_->layout());
    while (cards_.size() > looks.size()) {
      // Later: the press of its "remove" may be what brought this pass.
      QWidget* frame = cards_.back()->parentWidget();
      line->removeWidget(frame);
      std::erase(order_, frame);
      frame->hide();
      frame->deleteLater();
      cards_.pop_back();
    }
    while (cards_.size() < looks.size()) {
      auto* card = new RemarkCardBox(look_, post_);
      (void)framed(card);
      cards_.push_back(card);
    }
    for (std::size_t k = 0; k < looks.size(); ++k) {
      cards_[k]->set(looks[k].first, looks[k].second);
    }
    if (editor_look) {
      if (editor_ == nullptr) {
        editor_ = new RemarkEditorBox(look_, post_);
        (void)framed(editor_);
      }
      editor_->set(*editor_look, window);
    }

    std::vector<QWidget*> order;
    for (std::size_t k = 0; k <= cards_.size(); ++k) {
      if (editor_look && k == editor_at) {
        order.push_back(editor_->parentWidget());
      }
      if (k < cards_.size()) {
        order.push_back(cards_[k]->parentWidget());
      }
    }
    if (order != order_) {
      // Moving within the one layout keeps every widget's parent, so the keyboard stays put.
      for (QWidget* frame : order_) {
        line->removeWidget(frame);
      }
      for (QWidget* frame : order) {
        line->removeWidget(frame);
        line->addWidget(frame);
      }
      order_ = order;
    }
    for (QWidget* frame : order) {
      if (frame->isHidden()) {
        frame->show();
      }
    }
    if (editor_ != nullptr && !editor_look && !editor_->parentWidget()->isHidden()) {
      editor_->parentWidget()->hide();
    }
    if (remarks_->isHidden() == !order.empty()) {
      remarks_->setVisible(!order.empty());
    }
    if (editor_look) {
      registry.add("draft card", editor_);
      registry.add("draft", editor_->box->editor());
      registry.add("draft file", editor_->file);
    }
  }

  const kit::Look& look_;
  Post post_;
  QStackedWidget* stack_;
  kit::Box* note_;
  QWidget* page_;
  QWidget* remarks_;
  PicturePane* pane_;
  std::vector<RemarkCardBox*> cards_;
  RemarkEditorBox* editor_ = nullptr;
  /// The remarks' containers as the layout holds them.
  std::vector<QWidget*> order_;
};

}  // namespace

PictureView* make_picture_view(const kit::Look& look, const Post& post) {
  return new PictureStack(look, post);
}

}  // namespace drevik::window
