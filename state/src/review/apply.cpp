#include "review/apply.hpp"

#include <algorithm>

#include "review/actions.hpp"
#include "review/cursors.hpp"
#include "review/drafts.hpp"
#include "review/kept_drafts.hpp"
#include "review/removal.hpp"
#include "review/search.hpp"
#include "review/stored_rows.hpp"
#include "review/submit_key.hpp"

namespace drevik::review {
namespace {

Effects apply(ReviewState& state, const change::Key& change) {
  return run_action(state, change.action);
}

Effects apply(ReviewState& state, const change::ClickCommit& change) {
  state.focus = Panel::CommitsPanel;
  if (change.row >= loaded_commits(state).size()) {
    return {};
  }
  if (change.shift) {
    return extend_commits(state, change.row);
  }
  return select_commits(state, change.row, change.row, change.row);
}

Effects apply(ReviewState& state, const change::ClickFile& change) {
  state.focus = Panel::FilesPanel;
  return select_file(state, change.file);
}

Effects apply(ReviewState& state, const change::ShowCommits&) {
  state.focus = Panel::FilesPanel;
  return show_commits(state);
}

Effects apply(ReviewState& state, const change::TickOff& change) {
  switch (change.target) {
    case TickTarget::Commit:
      if (change.index < state.progress.commits.size() &&
          state.progress.commits[change.index].commit_key) {
        progress::set_commit_read(state.progress, change.index,
                                  !progress::is_commit_read(state.progress, change.index));
      }
      return {};
    case TickTarget::File:
      toggle_file_read(state, change.index);
      return {};
    case TickTarget::Hunk:
      return toggle_hunk_read(state, change.index);
    case TickTarget::Messages:
      toggle_messages_read(state);
      return {};
  }
  return {};
}

Effects apply(ReviewState& state, const change::ClickLine& change) {
  return click_line(state, change.row, change.side, change.shift);
}

Effects apply(ReviewState& state, const change::Unfold& change) {
  return unfold(state, change.fold, change.direction);
}

Effects apply(ReviewState& state, const change::FocusPanel& change) {
  state.focus = change.panel;
  return {};
}

Effects apply(ReviewState& state, const change::OpenRemark& change) {
  if (change.remark >= state.remarks.size()) {
    return {};
  }
  state.remark_cursor = change.remark;
  return open_remark(state, change.remark);
}

Effects apply(ReviewState& state, const change::CommentOnSelection&) {
  return comment_on_selection(state);
}

Effects apply(ReviewState& state, const change::FileDraft&) { return file_draft(state); }

Effects apply(ReviewState& state, const change::RemoveRemark& change) {
  press_remove(state, change.remark);
  return {};
}

Effects apply(ReviewState& state, const change::EditRemark& change) {
  return edit_remark(state, change.remark);
}

Effects apply(ReviewState& state, const change::Decide& change) {
  state.decision = change.decision;
  return {};
}

Effects apply(ReviewState& state, const change::DraftEdited& change) {
  if (state.draft) {
    state.draft->text = change.text;
  }
  return {};
}

Effects apply(ReviewState& state, const change::SummaryEdited& change) {
  state.summary = change.text;
  return {};
}

// With a draft open, the submit button files it first, as the submit key does.
Effects apply(ReviewState& state, const change::Submit&) { return press_submit_button(state); }

Effects apply(ReviewState& state, const change::DiscardDraft&) {
  discard_draft(state);
  return {};
}

Effects apply(ReviewState& state, const change::SetPictureMode& change) {
  state.picture_mode = change.mode;
  return {};
}

Effects apply(ReviewState& state, const change::SetBlend& change) {
  state.blend = std::min<std::uint8_t>(change.percent, 100);
  return {};
}

// Only the verdict counts: a resize that keeps it lays nothing out again.
Effects apply(ReviewState& state, const change::PanelColumns& change) {
  state.panel_columns = change.columns;
  const bool narrow = layout::is_narrow(change.columns, state.widest_change);
  if (narrow == state.narrow_panel) {
    return {};
  }
  const layout::LayoutView before = layout_in_force(state);
  state.narrow_panel = narrow;
  if (layout_in_force(state) != before && ready_diff(state) != nullptr) {
    relayout_keeping_cursor(state);
    if (!state.search.matches.empty()) {
      find_search_rows(state);
    }
  }
  return {};
}

Effects apply(ReviewState& state, const change::SearchEdited& change) {
  state.search.text = change.text;
  compile_search(state);
  return step_search(state, true, true);
}

Effects apply(ReviewState& state, const change::ToggleSearchOption& change) {
  if (change.option == SearchOption::MatchCase) {
    state.search.match_case = !state.search.match_case;
  } else {
    state.search.expression = !state.search.expression;
  }
  compile_search(state);
  return step_search(state, true, true);
}

Effects apply(ReviewState& state, const change::CloseSearch&) {
  state.search.open = false;
  compile_search(state);
  return {};
}

// The submit key again, and a box reporting what it holds already (the press of the submit
// chord in the draft box reports the box too), leave the submit key's guard as it is.
// A box reporting what it holds already, or the panel's width, is no step of the person's.
bool changes_nothing(const ReviewState& state, const ReviewChange& change) {
  if (const auto* draft = std::get_if<change::DraftEdited>(&change)) {
    return !state.draft || state.draft->text == draft->text;
  }
  if (const auto* summary = std::get_if<change::SummaryEdited>(&change)) {
    return state.summary == summary->text;
  }
  return std::holds_alternative<change::PanelColumns>(change);
}

// Only another remove answers the question a remove asked.
bool keeps_removal_ask(const ReviewState& state, const ReviewChange& change) {
  if (const auto* key = std::get_if<change::Key>(&change)) {
    return key->action == keymap::Action::comment_delete;
  }
  return std::holds_alternative<change::RemoveRemark>(change) || changes_nothing(state, change);
}

// The submit key again (the press of the submit chord in the draft box reports the box too)
// leaves the submit key's guard as it is.
bool keeps_submit_guard(const ReviewState& state, const ReviewChange& change) {
  if (const auto* key = std::get_if<change::Key>(&change)) {
    return key->action == keymap::Action::submit;
  }
  return std::holds_alternative<change::Submit>(change) || changes_nothing(state, change);
}

}  // namespace

Effects apply_to_review(ReviewState& state, const ReviewChange& change) {
  // While a submit asks about the drafts it would leave, `open` goes to them.
  if (const auto* key = std::get_if<change::Key>(&change);
      key != nullptr && key->action == keymap::Action::open &&
      unfiled_drafts_question(state, {}).has_value()) {
    clear_submit_guard(state);
    clear_removal_ask(state);
    Effects effects = go_to_unfiled_draft(state);
    keep_texts(state);
    append(effects, take_store_writes(state));
    return effects;
  }
  if (!keeps_submit_guard(state, change)) {
    clear_submit_guard(state);
  }
  if (!keeps_removal_ask(state, change)) {
    clear_removal_ask(state);
  }
  // What a tick read elsewhere is told until the person does something else; a resize or a box
  // telling what it holds is not.
  if (!changes_nothing(state, change)) {
    state.also_read.clear();
  }
  // What a write took in from another window is told while the person types on in the box it
  // changed, and until they do something else.
  if (!changes_nothing(state, change) && !std::holds_alternative<change::DraftEdited>(change) &&
      !std::holds_alternative<change::SummaryEdited>(change)) {
    state.kept.taken_in.reset();
  }
  Effects effects = std::visit([&](const auto& c) { return apply(state, c); },
                               static_cast<const ReviewChange::variant&>(change));
  keep_texts(state);
  append(effects, take_store_writes(state));
  return effects;
}

}  // namespace drevik::review
