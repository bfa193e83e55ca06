/*
 * Builds a line diff whose changed runs are moved to readable places. One interner numbers the
 * lines of both texts, histogram_diff flags the changed ones, and each side is then compacted in
 * turn. Compacting slides a group, the possibly empty run of changed lines between two unchanged
 * ones, over equal lines while the matching group of the other side takes the same steps. The
 * moved flags go back into the change lists, from which the line pairs are emitted.
 */
#include "diff/line_diff.hpp"

#include <algorithm>
#include <cstdint>

#include "diff/histogram.hpp"
#include "diff/interner.hpp"
#include "diff/lines.hpp"

namespace drevik::diff {

namespace {

// ---------------------------------------------------------------- sliding by indentation
//
// A changed run that can slide over equal lines is moved first to line up with a change on the
// other side, else to the position whose blank lines and indentation around its two ends score
// best; the weights are those readers of unified diffs are used to.

constexpr int max_indent = 200;
constexpr int max_blanks = 20;
constexpr long max_sliding = 100;
constexpr int start_of_file_penalty = 1;
constexpr int end_of_file_penalty = 21;
// Blank lines lower the penalty, so splits beside them win: one before the split adds -30, one at
// or after it -30 + 6 = -24.
constexpr int total_blank_weight = -30;
constexpr int post_blank_weight = 6;
constexpr int relative_indent_penalty = -4;
constexpr int relative_indent_with_blank_penalty = 10;
constexpr int relative_outdent_penalty = 24;
constexpr int relative_outdent_with_blank_penalty = 17;
constexpr int relative_dedent_penalty = 23;
constexpr int relative_dedent_with_blank_penalty = 17;
constexpr int indent_weight = 60;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The indentation of a line token, a tab advancing to the next multiple of 8; -1 for a line of
// white space only.
int indent_of(std::string_view line) {
  int indent = 0;
  for (const char c : line) {
    if (!is_space(c)) {
      return indent;
    }
    if (c == ' ') {
      indent += 1;
    } else if (c == '\t') {
      // From column 3 a tab adds 8 - 3 = 5 and lands on 8.
      indent += 8 - indent % 8;
    }
    if (indent >= max_indent) {
      return max_indent;
    }
  }
  return -1;
}

// One side's tokens and change flags, with an unchanged sentinel before the first and after
// the last token.
struct Side {
  std::span<const std::string_view> tokens;
  std::span<const std::uint32_t> ids;
  std::vector<char> flags;
  long count = 0;

  Side(std::span<const std::string_view> t, std::span<const std::uint32_t> i,
       const std::vector<char>& changed)
      : tokens(t), ids(i), count(static_cast<long>(i.size())) {
    // The extra flag at each end stays 0, so changed(-1) and changed(count) are readable and stop
    // the group scans without bounds checks. This needs exactly one flag per id.
    flags.assign(changed.size() + 2, 0);
    std::copy(changed.begin(), changed.end(), flags.begin() + 1);
  }
  char& changed(long k) { return flags[static_cast<std::size_t>(k + 1)]; }
  [[nodiscard]] bool same(long x, long y) const {
    return ids[static_cast<std::size_t>(x)] == ids[static_cast<std::size_t>(y)];
  }
  [[nodiscard]] int indent(long k) const { return indent_of(tokens[static_cast<std::size_t>(k)]); }
};

// Half-open range of changed lines; start == end is the empty group between neighbouring unchanged
// lines. Groups of the two sides correspond by ordinal, which relies on both sides having equally
// many unchanged lines.
struct Group {
  long start = 0;
  long end = 0;
};

void group_init(Side& s, Group& g) {
  g.start = g.end = 0;
  while (s.changed(g.end)) g.end++;
}

// Steps over the unchanged line at g.end. At the last group it returns false and leaves the group
// as it was.
bool group_next(Side& s, Group& g) {
  if (g.end == s.count) return false;
  g.start = g.end + 1;
  for (g.end = g.start; s.changed(g.end); g.end++) {
  }
  return true;
}

bool group_previous(Side& s, Group& g) {
  if (g.start == 0) return false;
  g.end = g.start - 1;
  for (g.start = g.end; s.changed(g.start - 1); g.start--) {
  }
  return true;
}

// Trades the group's first line for the equal line just below it, so the unchanged lines still
// read the same. With lines A B B, group [1, 2) becomes [2, 3). A run it now touches is absorbed,
// enlarging the group.
bool group_slide_down(Side& s, Group& g) {
  if (g.end < s.count && s.same(g.start, g.end)) {
    s.changed(g.start++) = 0;
    s.changed(g.end++) = 1;
    while (s.changed(g.end)) g.end++;
    return true;
  }
  return false;
}

bool group_slide_up(Side& s, Group& g) {
  if (g.start > 0 && s.same(g.start - 1, g.end - 1)) {
    s.changed(--g.start) = 1;
    // The released line now follows the group, leaving one unchanged line fewer before it; that is
    // why compact also steps the other side back.
    s.changed(--g.end) = 0;
    while (s.changed(g.start - 1)) g.start--;
    return true;
  }
  return false;
}

struct SplitMeasure {
  bool end_of_file = false;
  int indent = 0;
  int pre_blank = 0;
  int pre_indent = 0;
  int post_blank = 0;
  int post_indent = 0;
};

// An indent of -1 stands for a blank or absent line. After max_blanks blank lines the search gives
// up and assumes indent 0.
SplitMeasure measure_split(const Side& s, long split) {
  SplitMeasure m;
  if (split >= s.count) {
    m.end_of_file = true;
    m.indent = -1;
  } else {
    m.indent = s.indent(split);
  }
  m.pre_indent = -1;
  for (long i = split - 1; i >= 0; i--) {
    m.pre_indent = s.indent(i);
    if (m.pre_indent != -1) break;
    m.pre_blank += 1;
    if (m.pre_blank == max_blanks) {
      m.pre_indent = 0;
      break;
    }
  }
  m.post_indent = -1;
  for (long i = split + 1; i < s.count; i++) {
    m.post_indent = s.indent(i);
    if (m.post_indent != -1) break;
    m.post_blank += 1;
    if (m.post_blank == max_blanks) {
      m.post_indent = 0;
      break;
    }
  }
  return m;
}

struct SplitScore {
  int effective_indent = 0;
  int penalty = 0;
};

// Accumulates, so both ends of a run sum into one score. The end of file counts as one blank line:
// after a non-blank line it costs 21 - 30 + 6 = -3.
void add_split_score(const SplitMeasure& m, SplitScore& s) {
  if (m.pre_indent == -1 && m.pre_blank == 0) s.penalty += start_of_file_penalty;
  if (m.end_of_file) s.penalty += end_of_file_penalty;
  const int post_blank = m.indent == -1 ? 1 + m.post_blank : 0;
  const int total_blank = m.pre_blank + post_blank;
  s.penalty += total_blank_weight * total_blank;
  s.penalty += post_blank_weight * post_blank;
  const int indent = m.indent != -1 ? m.indent : m.post_indent;
  const bool any_blanks = total_blank != 0;
  s.effective_indent += indent;
  // Without a non-blank line on both sides of the split there is no indentation to compare.
  if (indent == -1 || m.pre_indent == -1) {
  } else if (indent > m.pre_indent) {
    s.penalty += any_blanks ? relative_indent_with_blank_penalty : relative_indent_penalty;
  } else if (indent == m.pre_indent) {
  } else if (m.post_indent != -1 && m.post_indent > indent) {
    s.penalty += any_blanks ? relative_outdent_with_blank_penalty : relative_outdent_penalty;
  } else {
    s.penalty += any_blanks ? relative_dedent_with_blank_penalty : relative_dedent_penalty;
  }
}

// Negative means a is better. Only the sign of the indentation difference counts: 8 against 4 adds
// 60, so a must have a penalty more than 60 lower to win.
int compare_scores(const SplitScore& a, const SplitScore& b) {
  const int indents =
      (a.effective_indent > b.effective_indent) - (a.effective_indent < b.effective_indent);
  return indent_weight * indents + (a.penalty - b.penalty);
}

// Slides the changed runs of `s`, keeping the groups of `other` in step.
void compact(Side& s, Side& other) {
  Group g;
  Group go;
  group_init(s, g);
  group_init(other, go);
  for (;;) {
    if (g.end != g.start) {
      long group_size = 0;
      long earliest_end = 0;
      long end_matching_other = -1;
      // Absorbing a neighbour may open further slides, so both directions repeat until a pass
      // leaves the size unchanged. The group then rests at its lowest position.
      do {
        group_size = g.end - g.start;
        end_matching_other = -1;
        while (group_slide_up(s, g)) {
          group_previous(other, go);
        }
        earliest_end = g.end;
        if (go.end > go.start) end_matching_other = g.end;
        while (group_slide_down(s, g)) {
          group_next(other, go);
          // Later hits overwrite earlier ones, so the lowest position facing a change on the other
          // side is kept.
          if (go.end > go.start) end_matching_other = g.end;
        }
      } while (group_size != g.end - g.start);

      if (g.end == earliest_end) {
        // It cannot move.
      } else if (end_matching_other != -1) {
        while (go.end == go.start) {
          group_slide_up(s, g);
          group_previous(other, go);
        }
      } else {
        // Candidates are end positions. With earliest_end 5, g.end 20 and group_size 3 the start
        // is max(5, 16, -80) = 16, so 16 to 20 are tried.
        long shift = std::max({earliest_end, g.end - group_size - 1, g.end - max_sliding});
        long best_shift = -1;
        SplitScore best;
        for (; shift <= g.end; shift++) {
          SplitScore score;
          add_split_score(measure_split(s, shift), score);
          add_split_score(measure_split(s, shift - group_size), score);
          // The <= gives ties to the lower position in the file.
          if (best_shift == -1 || compare_scores(score, best) <= 0) {
            best = score;
            best_shift = shift;
          }
        }
        while (g.end > best_shift) {
          group_slide_up(s, g);
          group_previous(other, go);
        }
      }
    }
    if (!group_next(s, g)) break;
    group_next(other, go);
  }
}

}  // namespace

model::EngineDiff diff_lines(std::string_view old_text, std::string_view new_text) {
  const auto old_tokens = line_tokens(old_text);
  const auto new_tokens = line_tokens(new_text);
  // Sized for all lines being distinct, so the table need not grow while numbering them.
  Interner interner(old_tokens.size() + new_tokens.size());
  std::vector<std::uint32_t> old_ids;
  std::vector<std::uint32_t> new_ids;
  old_ids.reserve(old_tokens.size());
  new_ids.reserve(new_tokens.size());
  for (auto token : old_tokens) old_ids.push_back(interner.intern(token));
  for (auto token : new_tokens) new_ids.push_back(interner.intern(token));

  TokenChanges changes = histogram_diff(old_ids, new_ids);
  Side old_side(old_tokens, old_ids, changes.old_changed);
  Side new_side(new_tokens, new_ids, changes.new_changed);
  // Each pass rewrites only its first argument's flags, so the second one lines new runs up with
  // old runs already moved.
  compact(old_side, new_side);
  compact(new_side, old_side);
  std::copy(old_side.flags.begin() + 1, old_side.flags.end() - 1, changes.old_changed.begin());
  std::copy(new_side.flags.begin() + 1, new_side.flags.end() - 1, changes.new_changed.begin());

  const auto old_lines = line_texts(old_text);
  const auto new_lines = line_texts(new_text);
  const auto old_count = static_cast<std::uint32_t>(old_lines.size());
  const auto new_count = static_cast<std::uint32_t>(new_lines.size());

  model::EngineDiff diff;
  diff.language = "Text";
  diff.pairs.reserve(std::max(old_count, new_count));
  std::uint32_t i = 0;
  std::uint32_t j = 0;
  const auto hint_old = diff.old_changes.end();
  const auto hint_new = diff.new_changes.end();
  for (const ChangedRun& run : changed_runs(changes)) {
    while (i < run.old_begin) {
      diff.pairs.push_back({i++, j++});
    }
    const std::uint32_t removed = run.old_end - run.old_begin;
    const std::uint32_t added = run.new_end - run.new_begin;
    // Lines of a run pair up by position: 2 removed and 3 added give two full pairs and a third
    // that sets only new_index.
    for (std::uint32_t k = 0; k < std::max(removed, added); ++k) {
      model::LinePair pair;
      if (k < removed) {
        const std::uint32_t index = run.old_begin + k;
        pair.old_index = index;
        diff.old_changes.emplace_hint(hint_old, index,
                                      std::vector<model::ByteRange>{{0, old_lines[index].size()}});
      }
      if (k < added) {
        const std::uint32_t index = run.new_begin + k;
        pair.new_index = index;
        diff.new_changes.emplace_hint(hint_new, index,
                                      std::vector<model::ByteRange>{{0, new_lines[index].size()}});
      }
      diff.pairs.push_back(pair);
    }
    i = run.old_end;
    j = run.new_end;
  }
  // Pairs the unchanged lines after the last run; with no runs at all, that is the whole text.
  while (i < old_count || j < new_count) {
    model::LinePair pair;
    if (i < old_count) pair.old_index = i;
    if (j < new_count) pair.new_index = j;
    diff.pairs.push_back(pair);
    ++i;
    ++j;
  }
  return diff;
}

}  // namespace drevik::diff
