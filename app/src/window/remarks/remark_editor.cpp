/*
 * Derives the texts of the remark editor from the open draft, and shows them in a card around the
 * draft box. `remark_editor` reads the review state only; `RemarkEditorBox::set` then writes the
 * result into the widgets, along with the window's draft, speller and spelling menu. Nothing is
 * edited here directly: clicks, editor actions and spelling picks leave as messages through
 * `post_`. The keymap is copied in at each `set`, since the key handler needs it between passes.
 */
#include "window/remarks/remark_editor.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "review/access.hpp"
#include "review/drafts.hpp"
#include "review/waiting_draft.hpp"
#include "window/input/key_binding.hpp"
#include "window/kit/access.hpp"
#include "window/kit/text_sizes.hpp"

namespace drevik::window {

using palette::ButtonKind;
using records::DraftScope;
using review::ReviewChange;

std::optional<RemarkEditorLook> remark_editor(const review::ReviewState& review) {
  if (!review.draft) {
    return std::nullopt;
  }
  const records::Draft& draft = review.draft.value();
  std::optional<std::string> path;
  if (const model::FileChange* file = review::picked_file(review)) {
    path = file->path;
  }
  // Both ends of the run count, so 2 to 4 is 3 commits. A last before the first gives 0 and is
  // never subtracted.
  const std::size_t commits =
      review.run_last >= review.run_first ? review.run_last - review.run_first + 1 : 0;
  // While the draft's rows are awaited, this fixed text stands in for the caption that would name
  // its place.
  RemarkEditorLook look{
      .caption = kit::qt_text(review::draft_awaits_rows(review)
                                  ? std::string("new remark · the diff is still being drawn")
                                  : review::draft_caption(draft, path, commits))};
  switch (draft.scope) {
    case DraftScope::OldLines:
    case DraftScope::NewLines:
      look.box_name = kit::qt_text(
          fmt::format("remark on {}",
                      records::lines_text(draft.scope == DraftScope::OldLines ? records::Side::Old
                                                                              : records::Side::New,
                                          std::min(draft.anchor_start, draft.anchor_end),
                                          std::max(draft.anchor_start, draft.anchor_end))));
      look.placeholder = QStringLiteral("what should change here?");
      // Lines still to come have nothing to suggest over.
      look.suggest = !review::draft_awaits_rows(review);
      break;
    case DraftScope::WholeFile:
      look.box_name = kit::qt_text(fmt::format("remark on {}", path.value_or("this file")));
      look.placeholder = QStringLiteral("about this file as a whole");
      break;
    case DraftScope::WholeCommits:
      // A count of 0 takes the singular wording too, as 1 does.
      look.box_name = commits < 2 ? QStringLiteral("remark on this commit")
                                  : QStringLiteral("remark on these commits");
      look.placeholder = QStringLiteral("about the change as a whole");
      break;
  }
  look.file_label =
      draft.edited_ident ? QStringLiteral("Save remark") : QStringLiteral("Add remark");
  const auto& bindings = review.keymap.bindings;
  // Finds the first binding of `submit`; with two chords bound, the hint names only the earlier
  // one.
  const auto submit =
      std::ranges::find(bindings, keymap::Action::submit, &keymap::KeyBinding::action);
  if (submit != bindings.end()) {
    look.hint = kit::qt_text(fmt::format("{} files it", keymap::chord_text(*submit)));
  }
  return look;
}

RemarkEditorBox::RemarkEditorBox(const kit::Look& look, Post post, QWidget* parent)
    : kit::Box(look, {}, {8, 8}, parent),
      caption(card_caption(look)),
      box(new SpelledBox(look, TextBoxName::DraftBox, draft_heights)),
      file(new kit::Button(look, ButtonKind::Primary, {2, 8}, {{}, kit::sizes::label, false})),
      cancel(new kit::Button(look, ButtonKind::Secondary, {2, 8},
                             {QStringLiteral("Cancel"), kit::sizes::label, false})),
      suggest(new kit::Button(look, ButtonKind::Secondary, {2, 8},
                              {QStringLiteral("Suggest"), kit::sizes::label, false})),
      hint(card_caption(look)),
      post_(std::move(post)) {
  setObjectName(QStringLiteral("draft card"));
  kit::mark_label(caption, box->editor());
  line()->set_spacing(8);
  line()->addWidget(caption);
  line()->addWidget(box);
  // Centred under the box, onto a further line where the card is too narrow for them all.
  auto* row = new QWidget;
  auto* buttons = new kit::FlowRow(look, 8, 5, {}, row);
  buttons->set_centred(true);
  buttons->addWidget(file);
  buttons->addWidget(cancel);
  buttons->addWidget(suggest);
  hint->set_fill(false);
  buttons->addWidget(hint);
  line()->addWidget(row);
  set_style([](const palette::Palette& p) {
    return palette::framed_style(p.background.weak.color, p.primary.strong.color);
  });
  // Makes a click handler that holds its own copy of the message, so the button can post it again
  // at each click.
  const auto send = [this](Message message) {
    return [this, message] {
      if (post_) {
        post_(message);
      }
    };
  };
  file->on_click = send(Message::Apply{ReviewChange::FileDraft{}});
  cancel->on_click = send(Message::Apply{ReviewChange::DiscardDraft{}});
  suggest->on_click = send(Message::Suggest{});
  box->editor()->set_action_handler([this](const EditorAction& action) {
    if (post_) {
      post_(Message::DraftAction{.action = action});
    }
  });
  // `keymap_` is looked up at each key press, so bindings changed by a later `set` apply without
  // installing the handler again.
  box->editor()->set_key_handler(
      [this](const QKeyEvent& event) { return editor_key_answer(keymap_, BoxRole::Draft, event); });
  // The picked word is only posted, together with the name of the box it was picked in; the text
  // is not changed here.
  box->on_pick = [this](const std::string& word, TextBoxName name) {
    if (post_) {
      post_(Message::SpellingPicked{.replacement = word, .box = name});
    }
  };
}

void RemarkEditorBox::set(const RemarkEditorLook& look, const ReviewWindow& window) {
  keymap_ = window.review.keymap;
  caption->set_text(look.caption);
  // The placeholder doubles as the accessible description, so the two are updated together under
  // one test.
  if (box->editor()->placeholderText() != look.placeholder) {
    box->editor()->setPlaceholderText(look.placeholder);
    box->editor()->setAccessibleDescription(look.placeholder);
  }
  if (box->editor()->accessibleName() != look.box_name) {
    box->editor()->setAccessibleName(look.box_name);
  }
  if (accessibleName() != look.caption) {
    setAccessibleName(look.caption);
  }
  file->label()->set_text(look.file_label);
  // Equal values mean a mismatch: hidden while wanted, or shown while not wanted. Otherwise the
  // button is left alone.
  if (suggest->isHidden() == look.suggest) {
    suggest->setVisible(look.suggest);
  }
  hint->set_text(look.hint);
  if (hint->isHidden() == !look.hint.isEmpty()) {
    hint->setVisible(!look.hint.isEmpty());
  }
  // Comes after the names and labels, and hands the box the window's own state, not the look.
  box->show_state(window.draft, window.speller, window.spelling_menu);
}

}  // namespace drevik::window
