// One keystroke in the find box over a 20,000-row file of 80-byte lines, the counter, the diff
// panel's rows and merging the file's rendered diff, each beside plain find_all over the same
// texts in the same run.

#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "keymap/keymap.hpp"
#include "regex/regex.hpp"
#include "review/apply.hpp"
#include "review/cursors.hpp"
#include "review/merge.hpp"
#include "review/search.hpp"
#include "review/state.hpp"

namespace {

using namespace drevik;

// Each row has an old and a new side, so one pass searches 40,000 texts; the per-line counters
// below divide by 2 * row_count for that reason.
constexpr std::size_t row_count = 20000;

// A line of exactly 80 bytes.
std::string line_text(std::size_t row, std::string_view side) {
  std::string text = fmt::format("  {} value_{} = compute(input_{}, offset_table[{}]);", side, row,
                                 row % 97, row % 64);
  // The formatted text is shorter than 80 bytes even for the last row, so this pads it with spaces
  // and cuts nothing off.
  text.resize(80, ' ');
  return text;
}

// Every 100 rows a hunk of 10 rows whose middle 8 rows change.
std::shared_ptr<const model::FileDiff> big_diff() {
  // Built on the first call and shared afterwards, so later calls inside a timed loop cost a
  // pointer copy and not 20,000 rows of formatting.
  static const auto diff = [] {
    auto out = std::make_shared<model::FileDiff>();
    out->path = "src/big.cc";
    out->language = "C++";
    for (std::size_t i = 0; i < row_count; ++i) {
      // Rows 41 to 48 of each hundred change. The hunk made below for the same hundred starts at
      // 40 and ends before 50, which leaves rows 40 and 49 as unchanged context.
      const bool changed = i % 100 >= 41 && i % 100 < 49;
      model::DiffRow row;
      // Lines count from 1 and are the same on both sides, because no row adds or removes a line.
      const auto line = static_cast<std::uint32_t>(i + 1);
      // Unchanged rows use the same word on both sides, so their two texts are equal; changed rows
      // differ only in "old" and "new".
      row.old_side =
          model::RowSide{line, changed, {model::StyledRun{line_text(i, changed ? "old" : "int")}}};
      row.new_side =
          model::RowSide{line, changed, {model::StyledRun{line_text(i, changed ? "new" : "int")}}};
      out->rows.push_back(std::move(row));
    }
    // The last hunk starts at 19940 and ends at 19950, so all 200 hunks stay within the rows.
    for (std::size_t start = 40; start < row_count; start += 100) {
      out->hunks.push_back(model::DiffHunk{start, start + 10, fmt::format("hunk {}", start), {}});
    }
    return std::shared_ptr<const model::FileDiff>(std::move(out));
  }();
  return diff;
}

std::vector<std::string> all_texts() {
  std::vector<std::string> texts;
  for (const auto& row : big_diff()->rows) {
    // Reading both sides unchecked relies on big_diff giving every row two sides, each with its
    // whole line in a single run.
    texts.push_back(row.old_side->runs.front().text);
    texts.push_back(row.new_side->runs.front().text);
  }
  return texts;
}

// A review showing the big file.
review::ReviewState shown_state() {
  auto keymap = keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
  review::ReviewState state =
      review::new_review_state(std::move(keymap), config::View::Auto, std::nullopt, nullptr).state;
  // The order of these steps matters: the log supplies the one file that ClickFile{0} selects, and
  // the rendered diff is merged after the click so that it carries the file_generation the click
  // left behind.
  model::RevsetLog log{"/repo", "jj", "@", {}};
  log.commits.push_back(
      {"c0", "c0", "a", "t", "Big", "", {}, {}, {model::FileChange{"src/big.cc"}}});
  (void)review::merge_query_result(state, review::QueryResult::ResolveRevset{log});
  (void)review::apply_to_review(state, review::ReviewChange::ClickFile{0});
  (void)review::merge_query_result(
      state, review::QueryResult::RenderDiff{state.file_generation, big_diff()});
  state.search.open = true;
  return state;
}

void keystroke(benchmark::State& bench, std::string text, bool expression) {
  review::ReviewState state = shown_state();
  state.search.expression = expression;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(
        review::apply_to_review(state, review::ReviewChange::SearchEdited{text}));
  }
  bench.counters["matching lines"] = static_cast<double>(state.search.matches.size());
  // The library multiplies this count by the iterations, divides by the elapsed time and inverts
  // the result, giving the time spent on one line.
  bench.counters["per line"] = benchmark::Counter(
      static_cast<double>(2 * row_count),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void baseline(benchmark::State& bench, std::string pattern) {
  const auto texts = all_texts();
  for (auto _ : bench) {
    // Compiled anew in each iteration, so the baseline's time includes building the expression as
    // well as running it over the texts.
    const auto regex = regex::Regex::compile(
        pattern, {.case_insensitive = true, .max_mem = review::search_max_mem});
    std::size_t found = 0;
    for (const auto& text : texts) {
      found += regex->find_all(text).size();
    }
    benchmark::DoNotOptimize(found);
  }
  bench.counters["per line"] = benchmark::Counter(
      static_cast<double>(2 * row_count),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The capitals match only when case is ignored. The text then occurs in row 1999 and rows 19990 to
// 19999, which is 11 rows or 22 texts.
void keystroke_literal(benchmark::State& bench) { keystroke(bench, "VALUE_1999", false); }
void keystroke_expression(benchmark::State& bench) {
  // Matches row numbers of two or more digits that end in 9, such as 19 or 19999 but not 9: 1,999
  // rows, or 3,998 texts, far more than the literal finds.
  keystroke(bench, R"(value_\d+9 = compute)", true);
}
void find_all_literal(benchmark::State& bench) { baseline(bench, regex::escape("VALUE_1999")); }
void find_all_expression(benchmark::State& bench) { baseline(bench, R"(value_\d+9 = compute)"); }

void counter(benchmark::State& bench) {
  // The search is made once before the loop, so only the lookup of the position is timed.
  review::ReviewState state = shown_state();
  (void)review::apply_to_review(state, review::ReviewChange::SearchEdited{"value_1999"});
  for (auto _ : bench) {
    benchmark::DoNotOptimize(review::search_position(state));
  }
}

void diff_panel_rows(benchmark::State& bench) {
  review::ReviewState state = shown_state();
  for (auto _ : bench) {
    benchmark::DoNotOptimize(review::panel_rows(state));
  }
  // Builds the rows once more outside the timed loop, just to report how many there are.
  bench.counters["rows"] = static_cast<double>(review::panel_rows(state).size());
}

void merge_render(benchmark::State& bench) {
  review::ReviewState state = shown_state();
  (void)review::apply_to_review(state, review::ReviewChange::SearchEdited{"value_1999"});
  for (auto _ : bench) {
    (void)review::apply_to_review(state, review::ReviewChange::ClickFile{0});
    // The generation is read again after each click, so the diff is labelled with the state's
    // current one; the click itself is part of the measured time.
    benchmark::DoNotOptimize(review::merge_query_result(
        state, review::QueryResult::RenderDiff{state.file_generation, big_diff()}));
  }
}

// Each keystroke is registered right before its find_all baseline, so the two figures to compare
// are printed one after the other.
BENCHMARK(keystroke_literal)->Unit(benchmark::kMillisecond);
BENCHMARK(find_all_literal)->Unit(benchmark::kMillisecond);
BENCHMARK(keystroke_expression)->Unit(benchmark::kMillisecond);
BENCHMARK(find_all_expression)->Unit(benchmark::kMillisecond);
BENCHMARK(counter)->Unit(benchmark::kMillisecond);
BENCHMARK(diff_panel_rows)->Unit(benchmark::kMillisecond);
BENCHMARK(merge_render)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
