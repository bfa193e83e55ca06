#pragma once

// The smallest view the runtime can drive: the summary box alone (id "summary"), wired as the
// window's own is, for tests of the loop that need a real text box but none of the panels.

#include <memory>

#include <QVBoxLayout>
#include <QWidget>

#include "window/input/key_binding.hpp"
#include "window/input/text_box.hpp"
#include "window/runtime/runtime.hpp"

namespace drevik::test {

class SummaryView : public window::WindowView {
 public:
  SummaryView(const window::Post& post, const window::ReviewWindow& window) : post_(post) {
    root_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(root_.get());
    summary_ = new window::TextBoxEditor(root_.get());
    summary_->show_content(window.summary);
    summary_->set_action_handler([this](const window::EditorAction& action) {
      post_(window::Message::SummaryAction{.action = action});
    });
    summary_->set_key_handler([this](const QKeyEvent& event) {
      return window::editor_key_answer(keymap_, window::BoxRole::Summary, event);
    });
    layout->addWidget(summary_, 1);
  }

  QWidget* widget() override { return root_.get(); }

  void apply(const window::ReviewWindow& window, window::WidgetRegistry& registry) override {
    keymap_ = window.review.keymap;
    summary_->show_content(window.summary);
    registry.add("summary", summary_);
  }

 private:
  window::Post post_;
  std::unique_ptr<QWidget> root_;
  window::TextBoxEditor* summary_ = nullptr;
  keymap::KeyMap keymap_;
};

inline std::unique_ptr<window::WindowView> make_summary_view(const window::Post& post,
                                                             const window::ReviewWindow& window) {
  return std::make_unique<SummaryView>(post, window);
}

}  // namespace drevik::test
