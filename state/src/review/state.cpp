#include "review/state.hpp"

#include <utility>

#include "remarks/remarks.hpp"

namespace drevik::review {

ReviewStart new_review_state(keymap::KeyMap keymap, View view, std::optional<std::string> revset,
                             std::shared_ptr<cache::Notebook> notebook) {
  ReviewStart start;
  ReviewState& state = start.state;
  state.view = view;
  state.keymap = std::move(keymap);
  state.revset = revset;
  state.progress = progress::read_notebook(std::move(notebook));
  state.last_remark_number = remarks::next_remark_number(state.progress.notes);
  start.effects.emplace_back(Effect::RunQuery{Query::ResolveRevset{std::move(revset)}});
  return start;
}

}  // namespace drevik::review
