#pragma once

// The submit key and button, guarded against the stray second press and against drafts left
// unfiled: the press right after the one that filed a remark asks on the key-hint bar, so does a
// press while drafts kept aside would be left out, and only the press after that sends the review.
// The press that sends resolves the range again first, and asks once when its commits moved.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// The `submit` action: with a draft open, files it; else submits the review, unless this press
/// follows the one that filed a remark, or drafts kept aside would be left unfiled: then it only
/// asks.
[[nodiscard]] Effects press_submit(ReviewState& state);

/// The "Submit review" button: files the open draft; else asks first while drafts kept aside
/// would be left unfiled, and sends the review on the press after.
[[nodiscard]] Effects press_submit_button(ReviewState& state);

/// The `open` key while a press asked about the drafts it would leave: goes to the first of them,
/// where the chord that brings a draft back brings it.
[[nodiscard]] Effects go_to_unfiled_draft(ReviewState& state);

/// How many of the review's files (distinct paths of its commits) are neither read nor ever
/// shown whole: never opened, or binary, too large or cut when they were.
[[nodiscard]] std::size_t never_shown_files(const ReviewState& state);

/// Anything the person does but press `submit` again: the next press sends at once, or, while
/// the range is resolved again for a submit, once it comes.
void clear_submit_guard(ReviewState& state);

/// The range resolved again for a submit: sends the review when its commits are those shown, or
/// when it could not be resolved; else asks, and the next press sends the review of what was
/// shown.
[[nodiscard]] Effects merge_range_again(ReviewState& state,
                                        std::expected<model::RevsetLog, std::string>&& log);

/// The question a press asked when the range's commits were not those shown, naming those
/// added and removed, ending "{again} again submits the review of what was shown"; none when no
/// such question stands.
[[nodiscard]] std::optional<std::string> range_moved_question(const ReviewState& state,
                                                              std::string_view again);

/// The question a press asked about the drafts it would leave unfiled, naming how many and
/// where and how to go to them, ending "{again} again sends without them"; none when no such
/// question stands.
[[nodiscard]] std::optional<std::string> unfiled_drafts_question(const ReviewState& state,
                                                                 std::string_view again);

/// What the key-hint bar asks after a press that did not send; none otherwise.
[[nodiscard]] std::optional<std::string> submit_prompt(const ReviewState& state);

}  // namespace drevik::review
