#include "review/submit_key.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.hpp"
#include "review/drafts.hpp"

namespace drevik::review {

Effects press_submit(ReviewState& state) {
  if (state.draft) {
    Effects effects = file_draft(state);
    state.submit_guard = state.draft ? SubmitGuard::Open : SubmitGuard::JustFiled;
    return effects;
  }
  if (state.submit_guard == SubmitGuard::JustFiled && loaded_list(state) != nullptr) {
    state.submit_guard = SubmitGuard::Asked;
    return {};
  }
  state.submit_guard = SubmitGuard::Open;
  return submit_review(state);
}

void clear_submit_guard(ReviewState& state) { state.submit_guard = SubmitGuard::Open; }

std::optional<std::string> submit_prompt(const ReviewState& state) {
  if (state.submit_guard != SubmitGuard::Asked) {
    return std::nullopt;
  }
  const auto& bindings = state.keymap.bindings;
  const auto submit =
      std::ranges::find(bindings, keymap::Action::submit, &keymap::KeyBinding::action);
  const std::string chord =
      submit != bindings.end() ? keymap::chord_text(*submit) : std::string("submit");
  return fmt::format("press {} again to submit the review as {}{}", chord,
                     decision_word(state.decision),
                     trim_white_space(state.summary).empty() ? ", with no summary" : "");
}

}  // namespace drevik::review
