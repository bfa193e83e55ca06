#include "review/search.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/utf8.hpp"

#include "regex/regex.hpp"
#include "review/cursors.hpp"

namespace drevik::review {
namespace {

void append_side_text(std::string& out, const model::RowSide& side) {
  out.clear();
  for (const model::StyledRun& run : side.runs) {
    out += run.text;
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

void find_search_rows(ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  state.found_rows = diff != nullptr ? rows_found(state, *diff) : nullptr;
}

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
          break;
        }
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
  ++search.generation;
  search.matches.clear();
  search.error.reset();
  state.found_rows.reset();
  const model::FileDiff* diff = ready_diff(state);
  if (!search.open || search.text.empty() || diff == nullptr) {
    return;
  }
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
  std::string text;
  for (std::size_t row = 0; row < diff->rows.size(); ++row) {
    const model::DiffRow& diff_row = diff->rows[row];
    for (const records::Side side : {records::Side::Old, records::Side::New}) {
      const auto& half = side == records::Side::Old ? diff_row.old_side : diff_row.new_side;
      if (!half) {
        continue;
      }
      append_side_text(text, *half);
      const auto spans = compiled->find_all(text);
      if (spans.empty()) {
        continue;
      }
      // Lines come in order: each goes in at the end.
      auto& found =
          search.matches.try_emplace(search.matches.end(), records::RowLine{row, side})->second;
      found.reserve(spans.size());
      for (const regex::Span& span : spans) {
        found.push_back(records::ByteSpan{span.start, span.end});
      }
    }
  }
  find_search_rows(state);
}

Effects step_search(ReviewState& state, bool forward, bool after_edit) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return {};
  }
  state.found_rows = rows_found(state, *diff);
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
      const auto rank = std::lower_bound(found.matches.begin(), found.matches.end(), *at);
      if (rank != found.matches.end() && *rank == *at) {
        current = static_cast<std::size_t>(rank - found.matches.begin()) + 1;
      }
    }
  }
  return {current, found.matches.size()};
}

}  // namespace drevik::review
