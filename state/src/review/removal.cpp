/*
 * Removes a remark on the second press, with `removal_asked` holding its ident between the two.
 * The prompt is worked out from that ident on each call. Other actions have to clear the ask, or a
 * later press would still count as the second.
 */
#include "review/removal.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "remarks/remarks.hpp"
#include "review/drafts.hpp"

namespace drevik::review {

void press_remove(ReviewState& state, std::size_t index) {
  if (index >= state.remarks.size()) {
    return;
  }
  // Idents are compared, not indexes: a press on one remark and then on another removes neither
  // and asks about the latter.
  if (state.removal_asked == state.remarks[index].ident) {
    state.removal_asked.reset();
    remove_remark(state, index);
    return;
  }
  state.removal_asked = state.remarks[index].ident;
}

void clear_removal_ask(ReviewState& state) { state.removal_asked.reset(); }

std::optional<std::string> removal_prompt(const ReviewState& state) {
  if (!state.removal_asked) {
    return std::nullopt;
  }
  const auto remark = std::ranges::find(state.remarks, *state.removal_asked, &Remark::ident);
  if (remark == state.remarks.end()) {
    return std::nullopt;
  }
  const auto& bindings = state.keymap.bindings;
  // With no key bound to the action, the prompt names just the button.
  const auto key =
      std::ranges::find(bindings, keymap::Action::comment_delete, &keymap::KeyBinding::action);
  const std::string again = key != bindings.end()
                                ? fmt::format("{} or \"remove\" again", keymap::chord_text(*key))
                                : std::string("\"remove\" again");
  std::string where = remarks::remark_scope_caption(*remark);
  if (remark->location) {
    where = fmt::format("{} of {}", where, remark->location->path);
  }
  return fmt::format("{} takes back {}; anything else keeps it", again, where);
}

}  // namespace drevik::review
