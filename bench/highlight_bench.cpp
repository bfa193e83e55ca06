// Highlighting a few thousand lines of C++, per line, beside splitting the same text into lines.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "render/highlight.hpp"

namespace {

constexpr int line_count = 4000;

// A C++ text of line_count lines with comments, strings, numbers, templates and preprocessor lines.
std::string sample_cpp() {
  static const char* const shapes[] = {
      "#include <vector>\n",
      "// Sum the weights of every item, skipping the empty ones.\n",
      "template <typename T> static T total_{}(const std::vector<T>& items) {{\n",
      "  T sum{{}};  /* running total */\n",
      "  for (std::size_t i = 0; i < items.size(); ++i) {{\n",
      "    if (items[i] == T{{}}) continue;\n",
      "    sum += items[i] * 0x{:x} + 3.25e-2;\n",
      "  }}\n",
      "  std::printf(\"item %d of %s\\n\", {}, \"caf\xC3\xA9\");\n",
      "  return sum;\n",
      "}}\n",
      "\n",
  };
  std::string text;
  for (int i = 0; i < line_count; ++i) {
    std::string line = shapes[static_cast<std::size_t>(i) % std::size(shapes)];
    // Vary the numbers so the text is not one block repeated.
    std::string filled;
    for (std::size_t p = 0; p < line.size(); ++p) {
      if (line.compare(p, 2, "{{") == 0 || line.compare(p, 2, "}}") == 0) {
        filled += line[p];
        ++p;
      } else if (line.compare(p, 2, "{}") == 0) {
        filled += std::to_string(i);
        ++p;
      } else if (line.compare(p, 4, "{:x}") == 0) {
        filled += std::to_string(i % 97);
        p += 3;
      } else {
        filled += line[p];
      }
    }
    text += filled;
  }
  return text;
}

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
  const auto snapshot = highlighter.snapshot();
  benchmark::DoNotOptimize(highlighter.highlight_side(snapshot, "sample.cpp", text));  // warm up
  for (auto _ : state) {
    benchmark::DoNotOptimize(highlighter.highlight_side(snapshot, "sample.cpp", text));
  }
  set_per_line(state);
}

void BM_plain_over_limit(benchmark::State& state) {
  const std::string text = sample_cpp();
  drevik::render::Highlighter highlighter("base16-ocean.dark", line_count - 1, {});
  const auto snapshot = highlighter.snapshot();
  for (auto _ : state) {
    benchmark::DoNotOptimize(highlighter.highlight_side(snapshot, "sample.cpp", text));
  }
  set_per_line(state);
}

}  // namespace

BENCHMARK(BM_split_lines_only)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_highlight_side)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_over_limit)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
