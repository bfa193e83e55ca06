#pragma once

// The find bar of the diff panel: every change of its text or toggles searches every line of the
// shown file, both sides, folded or not; steps move the diff cursor from match to match.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "review/access.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// The bound on a compiled search pattern, in bytes.
inline constexpr std::int64_t search_max_mem = 10485760;

/// How deeply groups may nest in a search pattern.
inline constexpr std::size_t search_max_nesting = 250;

/// The diff's line texts as the search reads them: made once per file, off the window's thread
/// where it can be (the job that renders the diff makes them beside it).
[[nodiscard]] std::shared_ptr<const SearchTexts> make_search_texts(
    std::shared_ptr<const model::FileDiff> diff);

/// Rebuilds the matches and the error from the text, the toggles and the shown diff.
void compile_search(ReviewState& state);

/// Makes the search's rows in the layout in force again (the layout changed).
void find_search_rows(ReviewState& state);

/// Moves the diff cursor to the next or previous matching line, opening a fold when it lies in
/// one; right after an edit the cursor's own line counts.
[[nodiscard]] Effects step_search(ReviewState& state, bool forward, bool after_edit);

/// The match the cursor is on (from 1; 0 when it is on none) and how many matching lines there are.
[[nodiscard]] std::pair<std::size_t, std::size_t> search_position(const ReviewState& state);

/// The engine's message as one line: the last non-blank line, trimmed, after its "error: ".
[[nodiscard]] std::string one_line_reason(std::string_view message);

/// How deeply the pattern's groups nest, outside classes and escapes.
[[nodiscard]] std::size_t group_nesting(std::string_view pattern);

}  // namespace drevik::review
