// The line diff on generated pairs of 1k, 10k and 100k lines with few and many changes, beside
// `git diff --no-index --histogram` on the same two files; and on 200k lines of which every third
// is edited (unique lines, and lines that repeat), where the histogram's rescans pile up, beside
// git's Myers diff of the pair (git's own histogram takes over a minute on these). All report lines
// per second (old and new lines together); git's time includes starting it and printing its diff.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "diff/line_diff.hpp"
#include "process/process.hpp"

namespace {

struct Pair {
  std::string old_text;
  std::string new_text;
  std::size_t lines = 0;
  std::filesystem::path old_path;
  std::filesystem::path new_path;
};

// Source-like lines: indentation, blank lines and closing braces that repeat, statements that
// mostly do not.
std::string make_line(std::mt19937& rng, std::uint32_t k) {
  switch (rng() % 8) {
    case 0:
      return "";
    case 1:
      return std::string(2 * (rng() % 3), ' ') + "}";
    default:
      return std::string(2 * (1 + rng() % 3), ' ') + "value_" + std::to_string(k) + " = compute(" +
             std::to_string(rng() % 97) + ", item_" + std::to_string(rng() % 5000) + ");";
  }
}

Pair make_pair(std::uint32_t size, std::uint32_t edits, const std::filesystem::path& dir) {
  std::mt19937 rng(size * 31 + edits);
  std::vector<std::string> lines;
  for (std::uint32_t k = 0; k < size; ++k) lines.push_back(make_line(rng, k));
  std::vector<std::string> edited = lines;
  for (std::uint32_t e = 0; e < edits; ++e) {
    const auto at = static_cast<std::uint32_t>(rng() % edited.size());
    switch (rng() % 3) {
      case 0:
        edited.insert(edited.begin() + at, make_line(rng, size + e));
        break;
      case 1:
        edited.erase(edited.begin() + at);
        break;
      default:
        edited[at] = make_line(rng, size + e);
    }
  }
  Pair pair;
  for (const auto& l : lines) pair.old_text += l + "\n";
  for (const auto& l : edited) pair.new_text += l + "\n";
  pair.lines = lines.size() + edited.size();
  const std::string name = std::to_string(size) + "-" + std::to_string(edits);
  pair.old_path = dir / ("old-" + name);
  pair.new_path = dir / ("new-" + name);
  std::ofstream(pair.old_path, std::ios::binary) << pair.old_text;
  std::ofstream(pair.new_path, std::ios::binary) << pair.new_text;
  return pair;
}

// Every third line replaced by a line of its own, over lines that repeat every `period` lines.
Pair make_dense_pair(std::uint32_t size, std::uint32_t period, const std::filesystem::path& dir) {
  Pair pair;
  for (std::uint32_t k = 0; k < size; ++k) {
    const std::string line = "word_" + std::to_string(k % period) + "\n";
    pair.old_text += line;
    pair.new_text += k % 3 == 0 ? "edit_" + std::to_string(k) + "\n" : line;
  }
  pair.lines = 2 * static_cast<std::size_t>(size);
  const std::string name = "dense-" + std::to_string(size) + "-" + std::to_string(period);
  pair.old_path = dir / ("old-" + name);
  pair.new_path = dir / ("new-" + name);
  std::ofstream(pair.old_path, std::ios::binary) << pair.old_text;
  std::ofstream(pair.new_path, std::ios::binary) << pair.new_text;
  return pair;
}

void line_diff(benchmark::State& state, const Pair* pair) {
  for (auto _ : state) {
    auto diff = drevik::diff::diff_lines(pair->old_text, pair->new_text);
    benchmark::DoNotOptimize(diff);
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(pair->lines),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void git_diff(benchmark::State& state, const Pair* pair, const char* algorithm) {
  drevik::process::Options options;
  options.argv = {"git",
                  "diff",
                  "--no-index",
                  std::string("--diff-algorithm=") + algorithm,
                  "--no-color",
                  pair->old_path.string(),
                  pair->new_path.string()};
  options.stdout_mode = drevik::process::Stream::Discard;
  options.env = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}};
  for (auto _ : state) {
    auto outcome = drevik::process::run(options);
    if (!outcome) {
      state.SkipWithError("git could not be run");
      break;
    }
  }
  state.counters["lines/s"] = benchmark::Counter(static_cast<double>(pair->lines),
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  char folder[] = "/tmp/drevik-line-diff-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const std::filesystem::path dir(folder);
  std::vector<Pair> pairs;
  pairs.reserve(10);
  // Our diff of the pair beside git's with the given algorithm.
  const auto add = [&](Pair pair, const std::string& name, const char* algorithm) {
    pairs.push_back(std::move(pair));
    const Pair* at = &pairs.back();
    benchmark::RegisterBenchmark(("line_diff/" + name).c_str(), line_diff, at)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const std::string git = algorithm == std::string("histogram") ? "git_diff/" : "git_diff_myers/";
    benchmark::RegisterBenchmark((git + name).c_str(), git_diff, at, algorithm)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  for (const std::uint32_t size : {1000u, 10000u, 20000u, 100000u}) {
    for (const std::uint32_t edits : {size / 200, size / 10}) {
      add(make_pair(size, edits, dir),
          std::to_string(size) + "_lines/" + std::to_string(edits) + "_edits", "histogram");
    }
  }
  for (const std::uint32_t period : {200000u, 30000u}) {
    add(make_dense_pair(200000, period, dir),
        std::string("200000_lines/every_third_edited/") +
            (period == 200000 ? "unique" : "repeating_every_30000"),
        "myers");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
