#pragma once

// What the benchmarks that time whole programs share: running a program that must succeed, the
// time since a start, medians, and a figure paired with its baseline of the same round.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "process/process.hpp"

namespace drevik::bench {

/// Runs the program; a failure to start or a failed run ends the benchmark with its words.
inline process::Outcome must_run(const process::Options& options) {
  auto outcome = process::run(options);
  if (!outcome || !outcome->success()) {
    std::fprintf(stderr, "could not run %s: %s\n", options.argv.front().c_str(),
                 outcome ? outcome->stderr_bytes.c_str() : outcome.error().one_line().c_str());
    std::exit(1);
  }
  return std::move(*outcome);
}

/// Milliseconds since `start`.
inline double since_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

/// The middle value, 0 for none.
inline double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

/// One figure of ours and its baseline, round after round, with their ratios.
struct Pair {
  std::string name;
  std::string baseline;
  std::vector<double> ours;
  std::vector<double> theirs;
  std::vector<double> ratios;
};

inline void record(Pair& pair, double ours, double theirs) {
  pair.ours.push_back(ours);
  pair.theirs.push_back(theirs);
  pair.ratios.push_back(ours / theirs);
}

}  // namespace drevik::bench
