/*
 * Finds the search text in the lines of the shown diff and moves the diff cursor between the rows
 * that match. compile_search fills `search.matches` by row and side, and the found rows translate
 * these into cursor rows of the current layout, which step_search and search_position read. Each
 * compile raises `search.generation`, and cached rows are reused just for the same generation and
 * layout. Line texts are cached per diff, and a literal search leaves `search_done` behind so that
 * a longer literal can check fewer lines.
 */
#include "review/search.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/utf8.hpp"

#include "regex/regex.hpp"
#include "review/cursors.hpp"

namespace drevik::review {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Changes single bytes in place, so the result has the length of the input and byte offsets found
// in it also hold in the original line.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// The texts of the shown file, kept while it stays shown.
std::shared_ptr<const SearchTexts> search_texts(ReviewState& state) {
  // The view must be Ready here: compile_search calls this after ready_diff gave it a diff. The
  // cached texts are matched to the diff by pointer, not by content.
  const auto* ready = std::get_if<file_view::Ready>(&state.file_view);
  if (!state.search_texts || state.search_texts->diff != ready->diff) {
    state.search_texts = make_search_texts(ready->diff);
  }
  return state.search_texts;
}

// The successive matches of a literal in a text, as find_all of the escaped literal gives them.
void find_literal(std::string_view text, std::string_view literal,
                  std::vector<records::ByteSpan>& out) {
  // Matches do not overlap, since the search resumes after each one: "aa" in "aaaa" gives bytes 0
  // to 2 and 2 to 4. The literal must not be empty, or the position would never advance;
  // compile_search returns early on empty text.
  for (std::size_t at = text.find(literal); at != std::string_view::npos;
       at = text.find(literal, at + literal.size())) {
    out.push_back(records::ByteSpan{at, at + literal.size()});
  }
}

std::optional<std::size_t> position_among(std::span<const layout::CursorRow> rows,
                                          layout::CursorRow row) {
  const auto found = std::find(rows.begin(), rows.end(), row);
  if (found == rows.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - rows.begin());
}

// The search's rows in the layout in force: those found for this generation, else made now.
std::shared_ptr<const FoundRows> rows_found(const ReviewState& state, const model::FileDiff& diff) {
  // The state is const here, so rows made anew are handed back without being cached;
  // find_search_rows and step_search store the result themselves.
  const layout::LayoutView view = layout_in_force(state);
  if (state.found_rows && state.found_rows->generation == state.search.generation &&
      state.found_rows->view == view) {
    return state.found_rows;
  }
  return std::make_shared<const FoundRows>(
      FoundRows{.generation = state.search.generation,
                .view = view,
                .rows = layout::search_rows(state.search, diff, view)});
}

}  // namespace

std::shared_ptr<const SearchTexts> make_search_texts(std::shared_ptr<const model::FileDiff> diff) {
  auto texts = std::make_shared<SearchTexts>();
  texts->plain.resize(2 * diff->rows.size());
  texts->folded.resize(texts->plain.size());
  for (std::size_t row = 0; row < diff->rows.size(); ++row) {
    const model::DiffRow& diff_row = diff->rows[row];
    for (const records::Side side : {records::Side::Old, records::Side::New}) {
      const auto& half = side == records::Side::Old ? diff_row.old_side : diff_row.new_side;
      if (!half) {
        continue;
      }
      // Row 3 has its old side at 6 and its new side at 7. compile_search turns an index back with
      // at / 2 for the row and at % 2 for the side, so both places must change together.
      const std::size_t at = 2 * row + (side == records::Side::Old ? 0 : 1);
      for (const model::StyledRun& run : half->runs) {
        texts->plain[at] += run.text;
      }
      // A side that exists but is empty counts as ASCII and gets an empty folded text, so a
      // missing `folded` means either a line with other characters or no such side.
      if (is_ascii(texts->plain[at])) {
        texts->folded[at] = ascii_lower(texts->plain[at]);
      }
    }
  }
  texts->diff = std::move(diff);
  return texts;
}

void find_search_rows(ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  state.found_rows = diff != nullptr ? rows_found(state, *diff) : nullptr;
}

// Each non-blank line replaces the one before, so the last one stays. "parse error\n  (\nerror:
// unclosed group" becomes "unclosed group". A message of blank lines alone is kept as it came.
std::string one_line_reason(std::string_view message) {
  std::string line;
  std::size_t begin = 0;
  while (begin <= message.size()) {
    std::size_t end = message.find('\n', begin);
    if (end == std::string_view::npos) {
      end = message.size();
    }
    std::string piece = std::string(trim_white_space(message.substr(begin, end - begin)));
    if (!piece.empty()) {
      line = std::move(piece);
    }
    begin = end + 1;
  }
  if (line.empty()) {
    line = std::string(message);
  }
  if (const std::size_t at = line.find("error: "); at != std::string::npos) {
    line.erase(0, at + 7);
  }
  return line;
}

// Counts open parentheses as they stand and keeps the highest count: "((a)(b))" gives 2. Every
// kind of group counts, and a closing parenthesis without an opening one is ignored, so the depth
// cannot wrap below zero.
std::size_t group_nesting(std::string_view pattern) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 < pattern.size() && pattern[i + 1] == 'Q') {
        const std::size_t end = pattern.find("\\E", i + 2);
        if (end == std::string_view::npos) {
          // A quotation without its end runs to the end of the pattern, so no group can follow.
          break;
        }
        // Lands on the "E" of the closing mark; the loop's own step then moves past it.
        i = end + 1;
      } else {
        ++i;
      }
    } else if (in_class) {
      in_class = c != ']';
    } else if (c == '[') {
      in_class = true;
      // A ']' right after the opening (or after "^") is a member, not the end.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') {
        ++i;
      }
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') {
        ++i;
      }
    } else if (c == '(') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ')' && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

void compile_search(ReviewState& state) {
  records::SearchState& search = state.search;
  // Raised even when nothing is searched, so that rows cached for the earlier text no longer count
  // as current. The old matches and `search_done` are moved out first, since the early returns
  // below must leave neither in the state.
  ++search.generation;
  const auto previous = std::exchange(search.matches, {});
  std::optional<SearchDone> done = std::exchange(state.search_done, std::nullopt);
  search.error.reset();
  state.found_rows.reset();
  const model::FileDiff* diff = ready_diff(state);
  if (!search.open || search.text.empty() || diff == nullptr) {
    return;
  }
  // Checked before the pattern reaches the engine. A literal needs no check because its
  // parentheses are escaped.
  if (search.expression && group_nesting(search.text) > search_max_nesting) {
    search.error = fmt::format("groups nested deeper than {}", search_max_nesting);
    return;
  }
  const std::string pattern = search.expression ? search.text : regex::escape(search.text);
  const auto compiled = regex::Regex::compile(
      pattern, {.case_insensitive = !search.match_case, .max_mem = search_max_mem});
  if (!compiled) {
    search.error =
        compiled.error().message == regex::too_large_message
            ? fmt::format("Compiled regex exceeds size limit of {} bytes.", search_max_mem)
            : one_line_reason(compiled.error().message);
    return;
  }
  const SearchTexts* texts_before = state.search_texts.get();
  const std::shared_ptr<const SearchTexts> texts = search_texts(state);
  if (texts.get() != texts_before) {
    // A new file may take the old one's address: what was found before says nothing of it.
    done.reset();
  }
  // A literal is found without the engine on lines that are all ASCII (the engine's case
  // folding matches some ASCII letters with letters beyond it, so the others go to the engine).
  const bool literal = !search.expression && is_ascii(search.text);
  const std::string needle = search.match_case ? search.text : ascii_lower(search.text);
  // A literal that holds the one before it can only match on the lines that one matched.
  std::vector<std::size_t> candidates;
  // The old matches can stand in for the full list of lines if they come from the search just
  // before, on the same diff with the same case setting. After "fo", typing "foo" looks just at
  // the lines that held "fo"; going back to "fo" scans every line again.
  const bool narrowed =
      literal && done && done->diff == diff && done->generation + 1 == search.generation &&
      done->match_case == search.match_case && search.text.find(done->text) != std::string::npos;
  if (narrowed) {
    candidates.reserve(previous.size());
    for (const auto& [line, spans] : previous) {
      candidates.push_back(2 * line.row + (line.side == records::Side::Old ? 0 : 1));
    }
  }
  const auto search_line = [&](std::size_t at) {
    const std::optional<std::string>& folded = texts->folded[at];
    // A missing side has an empty string in `plain`, which an expression that accepts empty text
    // could match, so it is skipped here. A present line without a folded copy goes on to the
    // engine.
    if (!folded) {
      const auto& diff_row = diff->rows[at / 2];
      if (!(at % 2 == 0 ? diff_row.old_side : diff_row.new_side)) {
        return;
      }
    }
    std::vector<records::ByteSpan> found;
    if (literal && folded) {
      find_literal(search.match_case ? texts->plain[at] : *folded, needle, found);
    } else {
      for (const regex::Span& span : compiled->find_all(texts->plain[at])) {
        found.push_back(records::ByteSpan{span.start, span.end});
      }
    }
    if (!found.empty()) {
      // Lines come in order: each goes in at the end.
      const records::RowLine line{at / 2, at % 2 == 0 ? records::Side::Old : records::Side::New};
      search.matches.emplace_hint(search.matches.end(), line, std::move(found));
    }
  };
  if (narrowed) {
    for (const std::size_t at : candidates) {
      search_line(at);
    }
  } else {
    for (std::size_t at = 0; at < texts->plain.size(); ++at) {
      search_line(at);
    }
  }
  if (literal) {
    // Left for literals alone: what an expression matched says nothing about where a longer text
    // can match.
    state.search_done = SearchDone{diff, search.generation, search.text, search.match_case};
  }
  find_search_rows(state);
}

Effects step_search(ReviewState& state, bool forward, bool after_edit) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return {};
  }
  state.found_rows = rows_found(state, *diff);
  // `found` refers into this object, and the local pointer keeps it alive even if the state's own
  // pointer is replaced.
  const std::shared_ptr<const FoundRows> kept = state.found_rows;
  const layout::SearchRows& found = kept->rows;
  if (found.matches.empty()) {
    return {};
  }
  std::optional<std::size_t> current;
  if (state.diff_cursor < state.diff_rows.size()) {
    current = position_among(found.rows, state.diff_rows[state.diff_cursor]);
  }
  std::optional<std::size_t> target;
  if (current) {
    // Positions are indexes into `found.rows`, in ascending order. With matches at 2, 5 and 9 and
    // the cursor at 5, forward gives 9 and backward gives 2; right after an edit both give 5.
    if (forward) {
      const auto at = after_edit
                          ? std::lower_bound(found.matches.begin(), found.matches.end(), *current)
                          : std::upper_bound(found.matches.begin(), found.matches.end(), *current);
      if (at != found.matches.end()) {
        target = *at;
      }
    } else {
      const auto at = after_edit
                          ? std::upper_bound(found.matches.begin(), found.matches.end(), *current)
                          : std::lower_bound(found.matches.begin(), found.matches.end(), *current);
      if (at != found.matches.begin()) {
        target = *std::prev(at);
      }
    }
  }
  if (!target) {
    // Wraps around at either end, and also serves when the cursor is on none of the found rows.
    target = forward ? found.matches.front() : found.matches.back();
  }
  const layout::CursorRow row = found.rows[*target];
  if (!position_of(state, row)) {
    // The match lies in a fold: open it from its nearer edge just far enough.
    const auto ranges = layout::fold_ranges(*diff);
    for (std::size_t fold = 0; fold < ranges.size(); ++fold) {
      const layout::RowRange& range = ranges[fold];
      if (row.row < range.first || row.row >= range.end) {
        continue;
      }
      // Counts the rows to open from each edge so that the match just shows. In a fold of rows 10
      // to 29 (end 30), row 12 needs 3 from the top or 18 from the bottom, so `down` becomes at
      // least 3. The maximum keeps what was already open.
      const std::size_t u = row.row - range.first + 1;
      const std::size_t v = range.end - row.row;
      layout::FoldOpen& open = state.unfolded[fold];
      if (v < u) {
        open.up = std::max(open.up, v);
      } else {
        open.down = std::max(open.down, u);
      }
      relayout_keeping_cursor(state);
      break;
    }
  }
  // Looked up again because opening the fold changes the positions in `diff_rows`.
  const auto at = position_of(state, row);
  if (!at) {
    return {};
  }
  state.focus = Panel::DiffPanel;
  state.diff_cursor = *at;
  run_follow(state);
  return {Effect::Reveal{Panel::DiffPanel}};
}

std::pair<std::size_t, std::size_t> search_position(const ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return {0, 0};
  }
  const std::shared_ptr<const FoundRows> kept = rows_found(state, *diff);
  const layout::SearchRows& found = kept->rows;
  std::size_t current = 0;
  if (state.diff_cursor < state.diff_rows.size()) {
    if (const auto at = position_among(found.rows, state.diff_rows[state.diff_cursor])) {
      // The bound gives the first match at or after the cursor, so equality is tested before its
      // rank is used; a cursor between two matches leaves 0.
      const auto rank = std::lower_bound(found.matches.begin(), found.matches.end(), *at);
      if (rank != found.matches.end() && *rank == *at) {
        current = static_cast<std::size_t>(rank - found.matches.begin()) + 1;
      }
    }
  }
  return {current, found.matches.size()};
}

}  // namespace drevik::review
