// The first highlighting of a 4,000-line C++ file in a fresh process, beside the same file
// highlighted again in that process and `git show` of the file, each round in the same run.
// The first highlighting is timed twice, each in a process of its own: as a window's first open
// finds the highlighter, its threads having warmed up for the listed file while the window
// started; and straight after the highlighter is made, with no time to warm up at all. Given an
// older build of this benchmark, each round also times that build's first highlighting with no
// time to warm up (its `--once`), beside this one's.
//
//     build/first_highlight_bench [rounds] [--old OLD_FIRST_HIGHLIGHT_BENCH]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "process/process.hpp"
#include "render/highlight.hpp"
#include "run_timing.hpp"
#include "sample_cpp.hpp"

namespace {

using namespace drevik::bench;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int line_count = 4000;

// In the fresh process: the time the highlighter took to warm up (0 when `warm` is false), the
// first highlighting and the one after it, in ms. Without warming up, the first highlighting's
// time holds the making of the highlighter. `once` prints only the first and the one after it, as
// older builds of this benchmark do.
int highlight_once(bool warm, bool once = false) {
  const std::string text = drevik::bench::sample_cpp(line_count);
  const auto start = Clock::now();
  drevik::render::Highlighter highlighter("base16-ocean.dark", 100000, {});
  double warm_ms = 0;
  auto first_start = start;
  if (warm) {
    const std::vector<fs::path> listed{"sample.cpp"};
    highlighter.warm_up(listed);
    drevik::render::wait_until_warm();
    warm_ms = since_ms(start);
    first_start = Clock::now();
  }
  const auto first = highlighter.highlight_side(highlighter.snapshot(), "sample.cpp", text);
  const double first_ms = since_ms(first_start);
  const auto again_start = Clock::now();
  const auto again = highlighter.highlight_side(highlighter.snapshot(), "sample.cpp", text);
  const double again_ms = since_ms(again_start);
  if (first != again) return 1;
  if (once) {
    std::printf("%.3f %.3f\n", first_ms, again_ms);
  } else {
    std::printf("%.3f %.3f %.3f\n", warm_ms, first_ms, again_ms);
  }
  return 0;
}

struct Once {
  double warm_ms = 0;
  double first_ms = 0;
  double again_ms = 0;
};

Once run_once(const std::string& self, const char* mode) {
  const auto outcome = must_run({.argv = {self, mode}});
  Once once;
  if (std::sscanf(outcome.stdout_bytes.c_str(), "%lf %lf %lf", &once.warm_ms, &once.first_ms,
                  &once.again_ms) != 3) {
    std::fprintf(stderr, "%s gave no times\n", mode);
    std::exit(1);
  }
  return once;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--warm") return highlight_once(true);
  if (argc > 1 && std::string(argv[1]) == "--cold") return highlight_once(false);
  if (argc > 1 && std::string(argv[1]) == "--once") return highlight_once(false, true);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::string old = argc > 3 && std::string(argv[2]) == "--old" ? argv[3] : "";
  char folder[] = "/tmp/drevik-first-highlight-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const fs::path repo(folder);
  const std::vector<std::pair<std::string, std::string>> env = {{"GIT_CONFIG_NOSYSTEM", "1"},
                                                                {"HOME", repo.string()}};
  must_run({.argv = {"git", "init", "-q", "-b", "main", repo.string()}, .env = env});
  {
    const std::string text = drevik::bench::sample_cpp(line_count);
    std::FILE* out = std::fopen((repo / "sample.cpp").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  must_run({.argv = {"git", "-C", repo.string(), "add", "sample.cpp"}, .env = env});
  must_run({.argv = {"git", "-C", repo.string(), "-c", "user.name=a", "-c", "user.email=a@b",
                     "commit", "-q", "-m", "sample"},
            .env = env});
  const std::string self = fs::canonical("/proc/self/exe").string();
  std::vector<double> first, warming, again, cold, show, ratio, to_again, old_cold, to_old;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    must_run({.argv = {"git", "show", "HEAD:sample.cpp"}, .cwd = repo, .env = env});
    show.push_back(since_ms(start));
    const Once warm = run_once(self, "--warm");
    const Once unwarmed = run_once(self, "--cold");
    first.push_back(warm.first_ms);
    warming.push_back(warm.warm_ms);
    again.push_back(warm.again_ms);
    cold.push_back(unwarmed.first_ms);
    ratio.push_back(warm.first_ms / show.back());
    to_again.push_back(warm.first_ms / warm.again_ms);
    if (!old.empty()) {
      const auto outcome = must_run({.argv = {old, "--once"}});
      double old_first = 0;
      double old_again = 0;
      if (std::sscanf(outcome.stdout_bytes.c_str(), "%lf %lf", &old_first, &old_again) != 2) {
        std::fprintf(stderr, "%s --once gave no times\n", old.c_str());
        fs::remove_all(repo);
        return 1;
      }
      old_cold.push_back(old_first);
      to_old.push_back(unwarmed.first_ms / old_first);
    }
  }
  std::printf("%d lines, medians of %d rounds\n", line_count, rounds);
  std::printf("first highlighting, warmed up as a window starts   %8.2f ms\n", median(first));
  std::printf("the same file highlighted again                    %8.2f ms\n", median(again));
  std::printf("git show of the file                               %8.2f ms\n", median(show));
  std::printf("first / again, same process                        %8.2f x\n", median(to_again));
  std::printf("first / git show, same round                       %8.2f x\n", median(ratio));
  std::printf("warming up, from the highlighter made              %8.2f ms\n", median(warming));
  std::printf("first highlighting with no time to warm up         %8.2f ms\n", median(cold));
  if (!old.empty()) {
    std::printf("the older build's, no time to warm up              %8.2f ms\n", median(old_cold));
    std::printf("no time to warm up / the older build's, same round %8.2f x\n", median(to_old));
  }
  fs::remove_all(repo);
  return 0;
}
