/*
 * Drives the panels one pass at a time: it builds a window model, hands it to the binder, then
 * updates the summary box and the diff panel from the model the binder now holds. The commit rows
 * go from the binder into the memo, through the next model and back, so that a pass can patch them
 * instead of making them again. Ids are registered in view order, which is why the diff panel is
 * applied in the middle of the walk over the binder's targets.
 */
#include "window/view_model/panels_view.hpp"

#include "window/diff/diff_panel.hpp"
#include "window/input/spelled_box.hpp"
#include "window/view_model/binder.hpp"

namespace drevik::window::view_model {
namespace {

class PanelsView : public window::WindowView {
 public:
  PanelsView(const Post& post, const ReviewWindow& window, SummaryKeys keys)
      : binder_(post),
        diff_(new DiffPanel(binder_.look(), post)),
        summary_(new SpelledBox(binder_.look(), TextBoxName::SummaryBox, summary_heights)),
        keys_(std::move(keys)) {
    binder_.widget()->set_diff_panel(diff_);
    TextBoxEditor* box = summary_->editor();
    box->setPlaceholderText(QStringLiteral("overall notes for the agent"));
    box->setAccessibleName(QStringLiteral("summary"));
    box->setAccessibleDescription(box->placeholderText());
    box->show_content(window.summary);
    box->set_action_handler(
        [post](const EditorAction& action) { post(Message::SummaryAction{action}); });
    if (keys_) {
      // The handler reads keymap_ when a key arrives, so it follows the key map of the latest pass
      // without being set again.
      box->set_key_handler([this](const QKeyEvent& event) { return keys_(keymap_, event); });
    }
    summary_->on_pick = [post](const std::string& word, TextBoxName name) {
      post(Message::SpellingPicked{.replacement = word, .box = name});
    };
    binder_.widget()->review->set_summary_box(summary_);
  }

  QWidget* widget() override { return binder_.widget(); }

  void apply(const ReviewWindow& window, WidgetRegistry& registry) override {
    keymap_ = window.review.keymap;
    // This must come before view(), which takes the rows back out of the memo; without them it
    // would make every row again.
    recycle(memo_, binder_.take_commit_rows());
    WindowModel next = view(window, memo_);
    binder_.apply(std::move(next), memo_.commits.changed);
    const WindowModel& model = binder_.model();
    const SummaryLook& summary = model.summary;
    summary_->show_state(
        TextContent{.document = summary.document, .caret = summary.caret, .anchor = summary.anchor},
        summary.checker, summary.menu);
    // In view order: the left column, the diff panel, the review column.
    bool diff_added = false;
    for (const auto& target : binder_.targets()) {
      if (!diff_added && target.id == QStringLiteral("remarks")) {
        diff_->apply(model.diff, window, registry);
        diff_added = true;
      }
      registry.add(target.id.toStdString(), target.widget, target.rect);
      if (target.id == QStringLiteral("remarks") && model.review_shown) {
        registry.add("summary", summary_->editor());
      }
    }
    // With the review column hidden there is no remarks target to precede, so the diff panel
    // follows the others.
    if (!diff_added) {
      diff_->apply(model.diff, window, registry);
    }
  }

 private:
  // Declared before the two boxes, as members are initialised in this order and both are
  // constructed with the binder's look.
  view_model::PanelBinder binder_;
  /// The rows' texts of the last pass.
  ViewMemo memo_;
  DiffPanel* diff_;
  // The summary box with its spelling aids, 90 to 140 tall.
  SpelledBox* summary_;
  SummaryKeys keys_;
  keymap::KeyMap keymap_;
};

}  // namespace

std::unique_ptr<window::WindowView> make_panels_view(const Post& post, const ReviewWindow& window,
                                                     SummaryKeys summary_keys) {
  return std::make_unique<PanelsView>(post, window, std::move(summary_keys));
}

}  // namespace drevik::window::view_model
