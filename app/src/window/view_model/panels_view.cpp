#include "window/view_model/panels_view.hpp"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "window/diff_panel.hpp"
#include "window/view_model/binder.hpp"

namespace drevik::window::view_model {
namespace {

class PanelsView : public window::WindowView {
 public:
  PanelsView(const Post& post, const ReviewWindow& window, SummaryKeys keys)
      : binder_(post),
        diff_(new DiffPanel(binder_.look(), post)),
        summary_(new TextBoxEditor),
        keys_(std::move(keys)) {
    binder_.widget()->set_diff_panel(diff_);
    summary_->setPlaceholderText(QStringLiteral("overall notes for the agent"));
    // Given the keyboard by a click or a focus task, never by the window opening: the keys then
    // go to the panels.
    summary_->setFocusPolicy(Qt::ClickFocus);
    summary_->setAcceptRichText(false);
    summary_->show_content(window.summary);
    summary_->set_action_handler(
        [post](const EditorAction& action) { post(Message::SummaryAction{action}); });
    if (keys_) {
      summary_->set_key_handler([this](const QKeyEvent& event) { return keys_(keymap_, event); });
    }
    QObject::connect(summary_, &QTextEdit::textChanged, summary_, [this] { fit_summary(); });
    binder_.widget()->review->set_summary_box(summary_);
  }

  QWidget* widget() override { return binder_.widget(); }

  void apply(const ReviewWindow& window, WidgetRegistry& registry) override {
    keymap_ = window.review.keymap;
    binder_.apply(view(window));
    summary_->show_content(window.summary);
    const double scale = binder_.look().scale();
    if (scale != summary_scale_) {
      summary_scale_ = scale;
      QFont font = binder_.look().font(13);
      summary_->setFont(font);
      summary_->setStyleSheet(
          QStringLiteral("QTextEdit { padding: %1px; }").arg(binder_.look().ipx(5)));
    }
    fit_summary();
    // In view order: the left column, the diff panel, the review column.
    bool diff_added = false;
    for (const auto& target : binder_.targets()) {
      if (!diff_added && target.id == QStringLiteral("remarks")) {
        diff_->apply(window, registry);
        diff_added = true;
      }
      registry.add(target.id.toStdString(), target.widget, target.rect);
      if (target.id == QStringLiteral("remarks") && window.review.review_shown) {
        registry.add("summary", summary_);
      }
    }
    if (!diff_added) {
      diff_->apply(window, registry);
    }
  }

 private:
  // 90 to 140 tall from the document's height; beyond that the box scrolls inside.
  void fit_summary() {
    const auto& look = binder_.look();
    const double content = summary_->document()->size().height() + 2 * look.px(5) + 2;
    const int height =
        static_cast<int>(std::lround(std::clamp(content, look.px(90), look.px(140))));
    if (summary_->height() != height || summary_->minimumHeight() != height) {
      summary_->setFixedHeight(height);
    }
  }

  view_model::PanelBinder binder_;
  DiffPanel* diff_;
  TextBoxEditor* summary_;
  SummaryKeys keys_;
  keymap::KeyMap keymap_;
  double summary_scale_ = 0;
};

}  // namespace

std::unique_ptr<window::WindowView> make_panels_view(const Post& post, const ReviewWindow& window,
                                                     SummaryKeys summary_keys) {
  return std::make_unique<PanelsView>(post, window, std::move(summary_keys));
}

}  // namespace drevik::window::view_model
