#include "review/state.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "remarks/remarks.hpp"

namespace drevik::review {

ReviewStart new_review_state(keymap::KeyMap keymap, View view, std::optional<std::string> revset,
                             std::shared_ptr<model::ProgressStore> store) {
  ReviewStart start;
  ReviewState& state = start.state;
  state.view = view;
  state.keymap = std::move(keymap);
  state.revset = revset;
  state.progress = progress::read_progress(std::move(store));
  // Rows that could not be read still hold their numbers: a new remark never takes one of them.
  std::vector<model::NoteRow> unread_idents;
  for (const model::UnreadNote& unread : state.progress.unread) {
    unread_idents.push_back(model::NoteRow{.ident = unread.ident});
  }
  state.last_remark_number = std::max(remarks::next_remark_number(state.progress.notes),
                                      remarks::next_remark_number(unread_idents));
  start.effects.emplace_back(Effect::RunQuery{Query::ResolveRevset{std::move(revset)}});
  return start;
}

}  // namespace drevik::review
