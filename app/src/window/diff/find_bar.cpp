/*
 * Turns the review's search state into a plain look value and shows it in the find bar's widgets.
 * Data goes round in one direction: typing, Enter and the buttons post messages, and the toggles,
 * counter and hint change only when `set` is given a look. `find_bar_look` reads the review
 * without changing it, so it can be called afresh whenever a look is needed.
 */
#include "window/diff/find_bar.hpp"

#include <fmt/format.h>

#include <algorithm>

#include <QKeyEvent>

#include "review/search.hpp"
#include "window/input/text_box.hpp"
#include "window/kit/paint.hpp"
#include "window/kit/text_sizes.hpp"

namespace drevik::window {

FindCounter find_counter(const records::SearchState& search,
                         std::pair<std::size_t, std::size_t> position) {
  // The error is tested first, so it is shown whatever the text or the match count.
  if (search.error) {
    return {*search.error, true};
  }
  if (search.text.empty()) {
    return {};
  }
  const auto [at, count] = position;
  // Tested before `at`, so that a search without matches reads "no match" and not "–/0".
  if (count == 0) {
    return {"no match", false};
  }
  return {at == 0 ? fmt::format("–/{}", count) : fmt::format("{}/{}", at, count), false};
}

std::string find_hint(const std::optional<keymap::Chord>& next) {
  return next ? fmt::format("Enter, {} next", keymap::chord_text(*next))
              : std::string("Enter next");
}

FindBarLook find_bar_look(const review::ReviewState& review) {
  const auto& bindings = review.keymap.bindings;
  // With several bindings for the action, the one listed first gives the hint its chord.
  const auto next =
      std::ranges::find(bindings, keymap::Action::search_next, &keymap::KeyBinding::action);
  FindBarLook look;
  look.text = kit::qt_text(review.search.text);
  look.expression = review.search.expression;
  look.match_case = review.search.match_case;
  look.counter = find_counter(review.search, review::search_position(review));
  look.hint = kit::qt_text(
      find_hint(next == bindings.end() ? std::nullopt : std::optional<keymap::Chord>(*next)));
  return look;
}

FindBar::FindBar(const kit::Look& look, Post post, QWidget* parent)
    : kit::Box(look, {}, {4, 8}, parent),
      box(new QLineEdit),
      expression(new kit::Button(look, palette::ButtonKind::Secondary, {1, 5},
                                 {QStringLiteral(".*"), kit::sizes::fine, false})),
      match_case(new kit::Button(look, palette::ButtonKind::Secondary, {1, 5},
                                 {QStringLiteral("Aa"), kit::sizes::fine, false})),
      counter(new kit::Text(look, {{}, kit::sizes::fine, false}, palette::Role::Dim)),
      hint(new kit::Text(look, {{}, kit::sizes::fine, false}, palette::Role::Dim)),
      close(new kit::Button(look, palette::ButtonKind::Secondary, {2, 8},
                            {QStringLiteral("Close"), kit::sizes::label, false})),
      look_(look),
      post_(std::move(post)) {
  box->setObjectName(QStringLiteral("search"));
  // Tab does not bring the keyboard here; a click does, and so does a call to `setFocus`.
  box->setFocusPolicy(Qt::ClickFocus);
  box->setPlaceholderText(QStringLiteral("find in this file"));
  leave_on_tab(*box);
  box->setFont(look.font(kit::sizes::body, true));
  // The box takes the room the rest leaves; where the diff is too narrow for a readable box
  // beside them, they go onto a line of their own below it.
  auto* row = new QWidget;
  auto* flow = new kit::FlowRow(look, 8, 5, {}, row);
  flow->set_first_fills(160);
  flow->addWidget(box);
  flow->addWidget(expression);
  flow->addWidget(match_case);
  flow->addWidget(counter);
  flow->addWidget(hint);
  flow->addWidget(close);
  line()->addWidget(row);
  // `look_` is a reference read again on each change, so the look has to outlive the bar.
  connect(&look, &kit::Look::changed, box,
          [this] { box->setFont(look_.font(kit::sizes::body, true)); });
  // `textEdited` fires for the user's edits but not for `setText`, so the text written by `set` is
  // not posted back as a new edit.
  connect(box, &QLineEdit::textEdited, this, [this](const QString& text) {
    send(Message::Apply{review::ReviewChange::SearchEdited{text.toStdString()}});
  });
  connect(box, &QLineEdit::returnPressed, this, [this] { send(Message::SearchSubmit{}); });
  expression->on_click = [this] {
    send(
        Message::Apply{review::ReviewChange::ToggleSearchOption{review::SearchOption::Expression}});
  };
  match_case->on_click = [this] {
    send(Message::Apply{review::ReviewChange::ToggleSearchOption{review::SearchOption::MatchCase}});
  };
  close->on_click = [this] { send(Message::Apply{review::ReviewChange::CloseSearch{}}); };
}

void FindBar::send(Message message) const {
  // A bar made with an empty `Post` drops its messages, since calling an empty function would
  // throw.
  if (post_) {
    post_(std::move(message));
  }
}

void FindBar::set(const FindBarLook& look) {
  // The box keeps its caret: its text is only replaced when the state's differs.
  if (box->text() != look.text) {
    // `setText` also clears the selection and the undo history, so writing back equal text would
    // lose both.
    box->setText(look.text);
  }
  using palette::ButtonKind;
  expression->set_kind(look.expression ? ButtonKind::Primary : ButtonKind::Secondary);
  match_case->set_kind(look.match_case ? ButtonKind::Primary : ButtonKind::Secondary);
  counter->set_text(kit::qt_text(look.counter.text));
  // Set either way, so that the danger colour goes once the error does.
  counter->set_role(look.counter.error ? palette::Role::DangerBase : palette::Role::Dim);
  hint->set_text(look.hint);
}

}  // namespace drevik::window
