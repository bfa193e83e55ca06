/*
 * Words the bar that acts on selected diff lines and turns its button clicks into messages.
 * selection_bar() computes a plain SelectionBarLook, and SelectionBarBox::set() writes that look
 * into the three buttons. A click posts a review change as Message::Apply through the callback
 * given at construction; Copy and Drop send the key actions copy_lines and cancel.
 */
#include "window/diff/selection_bar.hpp"
#include "window/kit/text_sizes.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace drevik::window {

using palette::ButtonKind;
using review::ReviewChange;

std::string chord_suffix(const keymap::KeyMap& keymap, keymap::Action action) {
  const auto binding = std::ranges::find(keymap.bindings, action, &keymap::KeyBinding::action);
  if (binding == keymap.bindings.end()) {
    return {};
  }
  return fmt::format("  ({})", keymap::chord_text(*binding));
}

SelectionBarLook selection_bar(const keymap::KeyMap& keymap, const records::Selection& bar,
                               const records::Selection& selection, bool chords) {
  const std::string lines =
      records::lines_text(bar.side.value_or(records::Side::New), std::min(bar.start, bar.end),
                          std::max(bar.start, bar.end));
  const auto suffix = [&](keymap::Action action) {
    return chords ? chord_suffix(keymap, action) : std::string();
  };
  return {.comment =
              kit::qt_text(fmt::format("Comment on {}{}", lines, suffix(keymap::Action::comment))),
          .copy = kit::qt_text(fmt::format("Copy{}", suffix(keymap::Action::copy_lines))),
          .drop = selection.side.has_value()};
}

SelectionBarBox::SelectionBarBox(const kit::Look& look, Post post, QWidget* parent)
    : kit::Box(look, {}, {}, parent),
      comment(new kit::Button(look, ButtonKind::Primary, {2, 8}, {{}, kit::sizes::label, false})),
      copy(new kit::Button(look, ButtonKind::Secondary, {2, 8}, {{}, kit::sizes::label, false})),
      drop(new kit::Button(look, ButtonKind::Secondary, {2, 8},
                           {QStringLiteral("Drop"), kit::sizes::label, false})),
      post_(std::move(post)) {
  // Onto a further line where the diff is too narrow for the three side by side.
  auto* row = new QWidget;
  auto* flow = new kit::FlowRow(look, 8, 5, {}, row);
  flow->addWidget(comment);
  flow->addWidget(copy);
  flow->addWidget(drop);
  line()->addWidget(row);
  // Each handler holds its own copy of the change and tests post_ at the click, so an empty
  // callback makes the click do nothing.
  const auto send = [this](ReviewChange change) {
    return [this, change] {
      if (post_) {
        post_(Message::Apply{change});
      }
    };
  };
  comment->on_click = send(ReviewChange::CommentOnSelection{});
  copy->on_click = send(ReviewChange::Key{.action = keymap::Action::copy_lines});
  drop->on_click = send(ReviewChange::Key{.action = keymap::Action::cancel});
}

void SelectionBarBox::set(const SelectionBarLook& look) {
  comment->label()->set_text(look.comment);
  copy->label()->set_text(look.copy);
  // isHidden() is the button's own flag, whatever its parents show. When it equals the wanted
  // visibility the two disagree, so setVisible() runs just on a change.
  if (drop->isHidden() == look.drop) {
    drop->setVisible(look.drop);
  }
}

}  // namespace drevik::window
