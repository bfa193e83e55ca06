// The first highlighting of a 4,000-line C++ file in a fresh process (no syntax repository made
// yet, as at a window's first open), beside the same file highlighted again in that process and
// `git show` of the file, each round in the same run.
//
//     build/first_highlight_bench [rounds]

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

// In the fresh process: the first highlighting and the one after it, in ms.
int highlight_once() {
  const std::string text = drevik::bench::sample_cpp(line_count);
  const auto start = Clock::now();
  drevik::render::Highlighter highlighter("base16-ocean.dark", 100000, {});
  const auto first = highlighter.highlight_side(highlighter.snapshot(), "sample.cpp", text);
  const double first_ms = since_ms(start);
  const auto again_start = Clock::now();
  const auto again = highlighter.highlight_side(highlighter.snapshot(), "sample.cpp", text);
  const double again_ms = since_ms(again_start);
  if (first.size() != again.size()) return 1;
  std::printf("%.3f %.3f\n", first_ms, again_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--once") return highlight_once();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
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
  std::vector<double> first, again, show, ratio;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    must_run({.argv = {"git", "show", "HEAD:sample.cpp"}, .cwd = repo, .env = env});
    show.push_back(since_ms(start));
    const auto once = must_run({.argv = {self, "--once"}});
    double first_ms = 0;
    double again_ms = 0;
    if (std::sscanf(once.stdout_bytes.c_str(), "%lf %lf", &first_ms, &again_ms) != 2) return 1;
    first.push_back(first_ms);
    again.push_back(again_ms);
    ratio.push_back(first_ms / show.back());
  }
  std::printf("%d lines, medians of %d rounds\n", line_count, rounds);
  std::printf("first highlighting in a fresh process  %8.2f ms\n", median(first));
  std::printf("the same file highlighted again        %8.2f ms\n", median(again));
  std::printf("git show of the file                   %8.2f ms\n", median(show));
  std::printf("first / git show, same round           %8.2f x\n", median(ratio));
  fs::remove_all(repo);
  return 0;
}
