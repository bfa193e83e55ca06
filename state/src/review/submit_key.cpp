#include "review/submit_key.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.hpp"
#include "review/drafts.hpp"
#include "review/kept_places.hpp"

namespace drevik::review {
namespace {

// The press that would send asks first: once after the press that filed a remark, and once while
// drafts kept aside would be left unfiled.
bool asks_first(const ReviewState& state, bool just_filed_counts) {
  if (state.submit_guard == SubmitGuard::Asked || loaded_list(state) == nullptr) {
    return false;
  }
  return (just_filed_counts && state.submit_guard == SubmitGuard::JustFiled) ||
         !drafts_aside(state).empty();
}

std::string submit_chord(const ReviewState& state) {
  const auto& bindings = state.keymap.bindings;
  const auto submit =
      std::ranges::find(bindings, keymap::Action::submit, &keymap::KeyBinding::action);
  return submit != bindings.end() ? keymap::chord_text(*submit) : std::string("submit");
}

}  // namespace

Effects press_submit(ReviewState& state) {
  if (state.draft) {
    Effects effects = file_draft(state);
    state.submit_guard = state.draft ? SubmitGuard::Open : SubmitGuard::JustFiled;
    return effects;
  }
  if (asks_first(state, true)) {
    state.submit_guard = SubmitGuard::Asked;
    return {};
  }
  state.submit_guard = SubmitGuard::Open;
  return submit_review(state);
}

Effects press_submit_button(ReviewState& state) {
  if (state.draft) {
    return submit_or_file(state);
  }
  if (asks_first(state, false)) {
    state.submit_guard = SubmitGuard::Asked;
    return {};
  }
  state.submit_guard = SubmitGuard::Open;
  return submit_review(state);
}

void clear_submit_guard(ReviewState& state) { state.submit_guard = SubmitGuard::Open; }

std::optional<std::string> unfiled_drafts_question(const ReviewState& state,
                                                   std::string_view again) {
  if (state.submit_guard != SubmitGuard::Asked) {
    return std::nullopt;
  }
  const auto aside = drafts_aside(state);
  if (aside.empty()) {
    return std::nullopt;
  }
  return fmt::format(
      "{} not filed: {} — {} again sends without {}",
      aside.size() == 1 ? std::string("1 draft") : fmt::format("{} drafts", aside.size()),
      kept_places_list(state, aside), again, aside.size() == 1 ? "it" : "them");
}

std::optional<std::string> submit_prompt(const ReviewState& state) {
  if (state.submit_guard != SubmitGuard::Asked) {
    return std::nullopt;
  }
  const std::string chord = submit_chord(state);
  if (auto question = unfiled_drafts_question(state, chord)) {
    return question;
  }
  return fmt::format("press {} again to submit the review as {}{}", chord,
                     decision_word(state.decision),
                     trim_white_space(state.summary).empty() ? ", with no summary" : "");
}

}  // namespace drevik::review
