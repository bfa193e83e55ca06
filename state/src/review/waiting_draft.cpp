#include "review/waiting_draft.hpp"

#include "review/drafts.hpp"
#include "review/kept_drafts.hpp"

namespace drevik::review {
namespace {

using records::DraftScope;

// Line numbers start at 1: a line draft anchored on 0 has no line yet.
bool lacks_lines(const records::Draft& draft) {
  return (draft.scope == DraftScope::OldLines || draft.scope == DraftScope::NewLines) &&
         draft.anchor_start == 0 && draft.anchor_end == 0 && !draft.edited_ident;
}

}  // namespace

Effects open_waiting_draft(ReviewState& state) {
  if (!state.selected_file || !std::holds_alternative<FileView::Rendering>(state.file_view)) {
    return {};
  }
  state.focus = Panel::DiffPanel;
  state.selection = {};
  Effects effects = open_draft(state, 0, 0, DraftScope::NewLines);
  state.draft_awaits_diff = state.file_generation;
  return effects;
}

bool draft_awaits_rows(const ReviewState& state) {
  return state.draft && lacks_lines(*state.draft) &&
         state.draft_awaits_diff == state.file_generation &&
         std::holds_alternative<FileView::Rendering>(state.file_view);
}

void settle_waiting_draft(ReviewState& state) {
  if (state.draft_awaits_diff != state.file_generation) {
    return;
  }
  // The wait ends here even when the draft was closed or got lines meanwhile.
  state.draft_awaits_diff.reset();
  if (!state.draft || !lacks_lines(*state.draft)) {
    return;
  }
  // The text typed meanwhile was kept on no line yet; it is kept again where the draft lands.
  forget_kept_draft(state, *state.draft);
  records::Draft& draft = *state.draft;
  const model::FileDiff* diff = ready_diff(state);
  const auto line = diff != nullptr && !diff->hunks.empty() ? cursor_line(state) : std::nullopt;
  if (!line) {
    draft.scope = DraftScope::WholeFile;
    return;
  }
  draft.scope = line->side == records::Side::Old ? DraftScope::OldLines : DraftScope::NewLines;
  draft.anchor_start = line->line;
  draft.anchor_end = line->line;
  state.selection = records::Selection{line->line, line->line, line->side, true};
}

}  // namespace drevik::review
