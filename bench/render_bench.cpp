// Rendering one changed file: the line diff, highlighting of both sides, rows and hunks, timed
// per line beside the line diff alone on the same two texts, with the CPU time of all threads.

#include <cstdint>
#include <ctime>
#include <string>

#include <benchmark/benchmark.h>

#include "diff/line_diff.hpp"
#include "render/highlight.hpp"
#include "render/rows.hpp"

namespace {

constexpr int file_lines = 4000;

// A C++-looking source of `file_lines` lines; with `changed`, every 13th line is edited and a
// line is moved every 97 lines (one removed, one added further on), about 350 changed lines.
std::string source_text(bool changed) {
  std::string text;
  int pending_moves = 0;
  for (int i = 0; i < file_lines; ++i) {
    if (changed && i % 97 == 5) {
      ++pending_moves;
      continue;
    }
    switch (i % 8) {
      case 0:
        text += "// Section " + std::to_string(i / 8) + ": what the next lines do.\n";
        break;
      case 1:
        text += "int function_" + std::to_string(i) + "(int value, const char* name) {\n";
        break;
      case 2:
        text += "  if (value > " + std::to_string(i % 50) + ") {\n";
        break;
      case 3:
        text += "    std::printf(\"%s %d\\n\", name, value * 3 + 1);\n";
        break;
      case 4:
        text += "  }\n";
        break;
      case 5:
        text += "  return value + " + std::to_string(i) + ";\n";
        break;
      case 6:
        text += "}\n";
        break;
      default:
        text += "\n";
        break;
    }
    if (changed && i % 13 == 3) {
      text.insert(text.size() - 1, " // edited");
    }
    if (changed && i % 97 == 50 && pending_moves > 0) {
      --pending_moves;
      text += "  static int moved_" + std::to_string(i) + " = 0;\n";
    }
  }
  return text;
}

struct Input {
  std::string old_text = source_text(false);
  std::string new_text = source_text(true);
};

const Input& input() {
  static const Input shared;
  return shared;
}

void set_per_line(benchmark::State& state) {
  state.counters["per_line"] = benchmark::Counter(
      file_lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LineDiffOnly(benchmark::State& state) {
  const Input& in = input();
  for (auto _ : state) {
    benchmark::DoNotOptimize(drevik::diff::diff_lines(in.old_text, in.new_text));
  }
  set_per_line(state);
}
BENCHMARK(BM_LineDiffOnly)->Unit(benchmark::kMillisecond);

// The CPU time of every thread of the process, in seconds: rendering works on several at once.
double process_cpu() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_RenderFileDiff(benchmark::State& state) {
  const Input& in = input();
  // A limit well above the file, so that both sides are highlighted whatever the edits add.
  const auto highlighter =
      drevik::render::load_syntaxes("base16-ocean.dark", file_lines + file_lines / 4, {});
  std::size_t hunks = 0;
  bool highlighted = true;
  const double cpu_before = process_cpu();
  for (auto _ : state) {
    const auto engine = drevik::diff::diff_lines(in.old_text, in.new_text);
    const auto rendered = drevik::render::render_file_diff(
        *highlighter, "src/bench.cpp", std::nullopt, drevik::model::ChangeStatus::Modified,
        in.old_text, in.new_text, &engine);
    hunks = rendered.hunks.size();
    highlighted = !rendered.note.has_value();
    benchmark::DoNotOptimize(rendered);
  }
  set_per_line(state);
  state.counters["all_threads_cpu_ms"] =
      (process_cpu() - cpu_before) * 1e3 / static_cast<double>(state.iterations());
  state.counters["hunks"] = static_cast<double>(hunks);
  state.counters["highlighted"] = highlighted ? 1 : 0;
}
BENCHMARK(BM_RenderFileDiff)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
