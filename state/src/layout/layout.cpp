/*
 * Turns a file's diff into the flat list of rows a panel draws, and derives cursor positions, hunk
 * labels and search hits from it. One walk over the hunks and the gaps between them numbers the
 * folds, and drawing, fold ranges and search all go through it, so a fold number means the same
 * gap in each. The choice between two sides and one column is made separately, from the panel's
 * width and the widest changed line. Nothing is cached here: the caller keeps the opened folds and
 * passes them in, and the results hold positions that fit only the diff they were computed from.
 */
#include "layout/layout.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "render/columns.hpp"

namespace drevik::layout {

namespace {

constexpr std::size_t unfold_step = 10;

// A hunk's rows, cut to the rows the diff has.
RowRange hunk_range(const model::FileDiff& diff, const model::DiffHunk& hunk) {
  // Both ends are clamped, so a hunk beyond the rows becomes an empty range instead of an inverted
  // one: with 5 rows, a hunk of 7 to 9 gives [5, 5).
  const std::size_t end = std::min(hunk.end, diff.rows.size());
  return {std::min(hunk.start, end), end};
}

// Calls `hunk(range)` for each hunk and `fold(range, number)` for each gap, in row order.
template <class OnHunk, class OnFold>
void walk(const model::FileDiff& diff, OnHunk&& on_hunk, OnFold&& on_fold) {
  // Everything before `covered` has been reported. With 30 rows and hunks [5, 10) and [20, 25),
  // the folds are 0 = [0, 5), 1 = [10, 20) and 2 = [25, 30). Touching hunks have no gap between
  // them and use up no fold number.
  std::size_t covered = 0;
  std::size_t fold = 0;
  for (const model::DiffHunk& hunk : diff.hunks) {
    const RowRange range = hunk_range(diff, hunk);
    if (range.first > covered) {
      on_fold(RowRange{covered, range.first}, fold++);
    }
    on_hunk(range);
    // The maximum keeps `covered` from moving back when a hunk ends before an earlier one did.
    covered = std::max(covered, range.end);
  }
  // A diff without hunks reports no fold at all, so it lays out to no rows.
  if (!diff.hunks.empty() && covered < diff.rows.size()) {
    on_fold(RowRange{covered, diff.rows.size()}, fold);
  }
}

void lay_out_range(const model::FileDiff& diff, RowRange range, LayoutView view,
                   std::vector<LayoutRow>& out) {
  using Kind = LayoutRow::Kind;
  if (view == LayoutView::SideBySide) {
    for (std::size_t i = range.first; i < range.end; ++i) {
      out.push_back({Kind::Whole, Side::New, false, i, 0});
    }
    return;
  }
  // Unified: the old lines of a block of changed rows come first, its new lines after them.
  std::vector<std::size_t> held;
  // Two changed rows 3 and 4 with both sides come out as old 3, old 4, new 3, new 4. The new lines
  // wait in `held` until a context row or the end of the range closes the block.
  const auto flush = [&] {
    for (const std::size_t i : held) {
      out.push_back({Kind::OneSide, Side::New, false, i, 0});
    }
    held.clear();
  };
  for (std::size_t i = range.first; i < range.end; ++i) {
    const model::DiffRow& row = diff.rows[i];
    if (is_context(row)) {
      flush();
      out.push_back({Kind::OneSide, Side::New, true, i, 0});
      continue;
    }
    if (row.old_side) {
      out.push_back({Kind::OneSide, Side::Old, false, i, 0});
    }
    if (row.new_side) {
      held.push_back(i);
    }
  }
  // A range may end in changed rows, with no context row after them to release their new lines.
  flush();
}

// The position of the hunk whose rows hold `row`, or none.
std::optional<std::size_t> hunk_of_row(const model::FileDiff& diff, std::size_t row) {
  // The binary search relies on hunks sorted by start. It finds the first hunk starting after the
  // row, so the one before it is the candidate, and a row in a gap then fails the test against
  // that hunk's end.
  const auto after =
      std::upper_bound(diff.hunks.begin(), diff.hunks.end(), row,
                       [](std::size_t r, const model::DiffHunk& h) { return r < h.start; });
  if (after == diff.hunks.begin()) {
    return std::nullopt;
  }
  const auto hunk = std::prev(after);
  if (row >= hunk->end) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(hunk - diff.hunks.begin());
}

}  // namespace

bool is_one_sided(const model::FileDiff& diff) {
  return std::none_of(diff.rows.begin(), diff.rows.end(),
                      [](const model::DiffRow& row) { return row.old_side && row.new_side; });
}

bool is_context(const model::DiffRow& row) {
  return row.old_side && row.new_side && !row.old_side->changed && !row.new_side->changed;
}

bool is_narrow(std::size_t columns) { return columns < split_least_columns; }

bool is_narrow(std::size_t columns, std::size_t widest_change) {
  // For a widest change of 120 columns, `needed` is capped at 100 and a side must have 108, so 216
  // columns suffice while 215 halve to 107 and count as narrow.
  const std::size_t side = columns / 2;
  const std::size_t needed = std::min(widest_change, split_line_columns);
  return is_narrow(columns) || side < needed + split_side_extra_columns;
}

std::size_t widest_change(const model::FileDiff& diff) {
  // The stored widths are used only if the facts hold for this number of rows; otherwise each line
  // is measured. Index 0 is the old side, 1 the new.
  const bool known = diff.facts.holds(diff.rows.size());
  const auto columns_of = [&](std::size_t at, const std::optional<model::RowSide>& side,
                              std::size_t which) -> std::size_t {
    if (!side) {
      return 0;
    }
    if (known) {
      return diff.facts.columns[at][which];
    }
    return render::line_columns(*side);
  };
  std::size_t widest = 0;
  for (const model::DiffHunk& hunk : diff.hunks) {
    for (std::size_t at = hunk.start; at < std::min(hunk.end, diff.rows.size()); ++at) {
      const model::DiffRow& row = diff.rows[at];
      // A long unchanged line has no say in whether the file is split.
      if (is_context(row)) {
        continue;
      }
      widest = std::max({widest, columns_of(at, row.old_side, 0), columns_of(at, row.new_side, 1)});
    }
  }
  return widest;
}

LayoutView effective_layout(config::View view, bool one_sided, bool narrow) {
  // `one_sided` and `narrow` count only under `Auto`.
  if (view == config::View::Unified || (view == config::View::Auto && (one_sided || narrow))) {
    return LayoutView::Unified;
  }
  return LayoutView::SideBySide;
}

std::vector<LayoutRow> layout_rows(const model::FileDiff& diff, LayoutView view,
                                   const Unfolded& unfolded) {
  std::vector<LayoutRow> out;
  // At most a row per side of each row, and the folds' rows.
  out.reserve((view == LayoutView::Unified ? 2 : 1) * diff.rows.size() + diff.hunks.size() + 1);
  walk(
      diff, [&](RowRange range) { lay_out_range(diff, range, view, out); },
      [&](RowRange range, std::size_t fold) {
        // `find` leaves the caller's map untouched; a fold without an entry is fully closed.
        const auto open = unfolded.find(fold);
        const FoldOpen counts = open == unfolded.end() ? FoldOpen{} : open->second;
        const std::size_t size = range.end - range.first;
        // The top takes its rows first and the bottom gets at most what is left, so no row is
        // drawn twice. A fold of 25 rows with 10 down and 20 up shows 10 and 15, hides 0 and gets
        // no fold row.
        const std::size_t top = std::min(size, counts.down);
        const std::size_t bottom = std::min(size - top, counts.up);
        lay_out_range(diff, {range.first, range.first + top}, view, out);
        if (const std::size_t hidden = size - top - bottom; hidden > 0) {
          out.push_back({LayoutRow::Kind::Fold, Side::New, false, fold, hidden});
        }
        lay_out_range(diff, {range.end - bottom, range.end}, view, out);
      });
  return out;
}

std::vector<CursorRow> cursor_rows(const model::FileDiff& diff, LayoutView view,
                                   const Unfolded& unfolded) {
  std::vector<CursorRow> out;
  const std::vector<LayoutRow> rows = layout_rows(diff, view, unfolded);
  out.reserve(rows.size());
  for (const LayoutRow& row : rows) {
    switch (row.kind) {
      case LayoutRow::Kind::Fold:
        break;
      case LayoutRow::Kind::Whole:
        // A whole row has one cursor position, on the new side unless the row has only an old one.
        out.push_back({row.index, diff.rows[row.index].new_side ? Side::New : Side::Old});
        break;
      case LayoutRow::Kind::OneSide:
        out.push_back({row.index, row.side});
        break;
    }
  }
  return out;
}

std::vector<RowRange> fold_ranges(const model::FileDiff& diff) {
  std::vector<RowRange> out;
  walk(
      diff, [](RowRange) {}, [&](RowRange range, std::size_t) { out.push_back(range); });
  return out;
}

void unfold_more(Unfolded& unfolded, std::size_t fold, UnfoldDirection direction) {
  // A fold not opened before starts from zero here. The counts may grow past the fold's size,
  // since `layout_rows` clamps them.
  FoldOpen& open = unfolded[fold];
  (direction == UnfoldDirection::Down ? open.down : open.up) += unfold_step;
}

std::vector<std::size_t> hunk_rows(const model::FileDiff& diff, std::span<const CursorRow> rows) {
  std::vector<std::optional<std::size_t>> first(diff.hunks.size());
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (const std::optional<std::size_t> hunk = hunk_of_row(diff, rows[at].row);
        hunk && !first[*hunk]) {
      first[*hunk] = at;
    }
  }
  // Hunks without a cursor row are dropped, so a position in the result is not a hunk number.
  std::vector<std::size_t> out;
  for (const std::optional<std::size_t>& at : first) {
    if (at) {
      out.push_back(*at);
    }
  }
  return out;
}

std::optional<HunkLines> hunk_lines(const model::FileDiff& diff, std::size_t hunk) {
  if (hunk >= diff.hunks.size()) {
    return std::nullopt;
  }
  const RowRange range = hunk_range(diff, diff.hunks[hunk]);
  // The old side is tried only when no row of the hunk has a new line, as in a pure deletion.
  for (const Side side : {Side::New, Side::Old}) {
    std::optional<std::uint32_t> first;
    std::uint32_t last = 0;
    for (std::size_t i = range.first; i < range.end; ++i) {
      const model::DiffRow& row = diff.rows[i];
      const std::optional<model::RowSide>& line = side == Side::New ? row.new_side : row.old_side;
      if (line) {
        first = first.value_or(line->line_number);
        last = line->line_number;
      }
    }
    if (first) {
      return HunkLines{hunk, *first, last, side};
    }
  }
  // A hunk whose clamped range holds no lines still gets an answer, with both numbers 0.
  return HunkLines{hunk, 0, 0, Side::New};
}

std::vector<HunkHeader> hunk_headers(const model::FileDiff& diff, std::span<const LayoutRow> rows) {
  std::vector<std::optional<std::size_t>> first(diff.hunks.size());
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (rows[at].kind == LayoutRow::Kind::Fold) {
      continue;
    }
    if (const std::optional<std::size_t> hunk = hunk_of_row(diff, rows[at].index);
        hunk && !first[*hunk]) {
      first[*hunk] = at;
    }
  }
  std::vector<HunkHeader> out;
  for (std::size_t h = 0; h < diff.hunks.size(); ++h) {
    // `h` is below the hunk count, so `hunk_lines` has a value here.
    const HunkLines lines = *hunk_lines(diff, h);
    out.push_back({h, first[h].value_or(0), lines.first, lines.last, lines.side});
  }
  return out;
}

std::string hunk_caption(const HunkLines& lines, std::size_t hunk_count) {
  const std::string text = records::lines_text(lines.side, lines.first, lines.last);
  if (hunk_count == 1) {
    return text;
  }
  return fmt::format("hunk {}/{} · {}", lines.hunk + 1, hunk_count, text);
}

SearchRows search_rows(const records::SearchState& search, const model::FileDiff& diff,
                       LayoutView view) {
  SearchRows out;
  // Without matches the cursor rows stay empty too, and no layout is computed.
  if (search.matches.empty()) {
    return out;
  }
  Unfolded all_open;
  std::size_t fold = 0;
  for (const RowRange& range : fold_ranges(diff)) {
    // Opening each fold downward by its full size leaves nothing hidden, so matches inside folds
    // get a position as well.
    all_open[fold++] = FoldOpen{range.end - range.first, 0};
  }
  out.rows = cursor_rows(diff, view, all_open);
  // Which sides of each row match, from one pass over the matches.
  std::vector<std::uint8_t> sides(diff.rows.size(), 0);
  // Bit 1 marks a match on the old side and bit 2 one on the new; a row matching on both holds 3.
  // Matches beyond the diff's rows are skipped.
  for (const auto& [line, spans] : search.matches) {
    if (line.row < sides.size()) {
      sides[line.row] |= line.side == Side::Old ? 1U : 2U;
    }
  }
  const auto matches = [&](std::size_t row, Side side) {
    return row < sides.size() && (sides[row] & (side == Side::Old ? 1U : 2U)) != 0;
  };
  for (std::size_t at = 0; at < out.rows.size(); ++at) {
    const CursorRow& row = out.rows[at];
    // Side by side, one cursor row stands for both sides, so a match on either counts, and once
    // only.
    const bool hit = view == LayoutView::Unified
                         ? matches(row.row, row.side)
                         : matches(row.row, Side::Old) || matches(row.row, Side::New);
    if (hit) {
      out.matches.push_back(at);
    }
  }
  return out;
}

}  // namespace drevik::layout
