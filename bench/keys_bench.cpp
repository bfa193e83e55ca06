// Keying a large source file against plain BLAKE3 of the same bytes, in the same run.

#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <blake3.h>

#include "keys/keys.hpp"

namespace {

// About 2 MiB of source-like text, the same in every run.
const std::string& source_text() {
  // Built on the first call and kept until the program ends, so views into it stay valid. Callers
  // fetch it before their timed loops, which keeps the building out of the figures.
  static const std::string text = [] {
    std::string out;
    // The size is checked only between functions, so the text ends with a whole one, at or just
    // past 2 MiB.
    for (int i = 0; out.size() < (2u << 20); ++i) {
      out += "static int function_" + std::to_string(i) + "(int value) {\n";
      out += "  // keeps the value within its bounds, step " + std::to_string(i % 97) + "\n";
      out += "  return value * " + std::to_string(i % 13 + 2) + " + offset_table[" +
             std::to_string(i % 64) + "];\n}\n\n";
    }
    return out;
  }();
  return text;
}

// The views point into the static text and leave out the newlines. A final newline adds no extra
// empty line: the closing "}\n\n" gives "}" and one empty line.
std::vector<std::string_view> source_lines() {
  std::vector<std::string_view> lines;
  std::string_view rest = source_text();
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    lines.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return lines;
}

// The baseline for file_key_of_source: one fresh hasher per iteration over the whole text.
void plain_blake3(benchmark::State& state) {
  const auto& text = source_text();
  for (auto _ : state) {
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, text.data(), text.size());
    std::uint8_t digest[32];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void file_key_of_source(benchmark::State& state) {
  const auto& text = source_text();
  for (auto _ : state) {
    benchmark::DoNotOptimize(drevik::keys::file_key("src/big.c", std::nullopt, text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// The baseline for line_keys_of_source: setting up and finalizing a hasher for each line is part
// of the cost, and empty lines are hashed too.
void plain_blake3_per_line(benchmark::State& state) {
  const auto lines = source_lines();
  for (auto _ : state) {
    for (const auto line : lines) {
      blake3_hasher hasher;
      blake3_hasher_init(&hasher);
      blake3_hasher_update(&hasher, line.data(), line.size());
      std::uint8_t digest[16];
      blake3_hasher_finalize(&hasher, digest, sizeof digest);
      benchmark::DoNotOptimize(digest);
    }
  }
  // Counts the newlines as well, though the views lack them; line_keys_of_source counts the same
  // bytes, so the two rates compare directly.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source_text().size()));
}

void line_keys_of_source(benchmark::State& state) {
  const auto lines = source_lines();
  for (auto _ : state) {
    for (const auto line : lines) {
      benchmark::DoNotOptimize(
          drevik::keys::line_id(drevik::keys::line_key(drevik::keys::Side::New, line)));
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source_text().size()));
}

}  // namespace

BENCHMARK(plain_blake3);
BENCHMARK(file_key_of_source);
BENCHMARK(plain_blake3_per_line);
BENCHMARK(line_keys_of_source);

BENCHMARK_MAIN();
