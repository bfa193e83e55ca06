// Highlighting a few thousand lines of C++, per line, beside splitting the same text into lines.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "render/highlight.hpp"
#include "sample_cpp.hpp"

namespace {

constexpr int line_count = 4000;

std::string sample_cpp() { return drevik::bench::sample_cpp(line_count); }

// Turns the run into a time per line. The rate counter gives lines per second over all iterations,
// and kInvert flips it to seconds per line: an iteration of 8 ms over 4,000 lines shows as 2 us.
void set_per_line(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * line_count);
  state.counters["per_line"] = benchmark::Counter(
      line_count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_split_lines_only(benchmark::State& state) {
  const std::string text = sample_cpp();
  for (auto _ : state) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      // Steps past the newline so that the next search starts on a new line; a last line without
      // one ends at the text's end, which also ends the loop.
      end = end == std::string::npos ? text.size() : end + 1;
      std::string_view line(text.data() + start, end - start);
      while (line.ends_with('\n') || line.ends_with('\r')) line.remove_suffix(1);
      lines.emplace_back(line);
      start = end;
    }
    benchmark::DoNotOptimize(lines);
  }
  set_per_line(state);
}

void BM_highlight_side(benchmark::State& state) {
  const std::string text = sample_cpp();
  drevik::render::Highlighter highlighter("base16-ocean.dark", 100000, {});
  // One snapshot serves all iterations, so taking it is not timed.
  const auto snapshot = highlighter.snapshot();
  benchmark::DoNotOptimize(highlighter.highlight_side(snapshot, "sample.cpp", text));  // warm up
  for (auto _ : state) {
    benchmark::DoNotOptimize(highlighter.highlight_side(snapshot, "sample.cpp", text));
  }
  set_per_line(state);
}

void BM_plain_over_limit(benchmark::State& state) {
  const std::string text = sample_cpp();
  // The limit is one below the lines asked for, 3,999 against 4,000.
  drevik::render::Highlighter highlighter("base16-ocean.dark", line_count - 1, {});
  const auto snapshot = highlighter.snapshot();
  for (auto _ : state) {
    benchmark::DoNotOptimize(highlighter.highlight_side(snapshot, "sample.cpp", text));
  }
  set_per_line(state);
}

}  // namespace

// Timed by the benchmark thread's CPU time, as the split runs wholly on that thread.
BENCHMARK(BM_split_lines_only)->Unit(benchmark::kMicrosecond);
// The lines are highlighted on the highlighting threads: the time is the wall clock's.
BENCHMARK(BM_highlight_side)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_plain_over_limit)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
