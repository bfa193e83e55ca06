// A text file too large to diff (91 MB, one line changed between two commits): keying the change
// in a new run (its two `show`s included), beside reading both blobs with one `git cat-file
// --batch` and hashing them with BLAKE3 (what `b3sum` of the two sides does), in the same round;
// and opening it: first over a cache that does not know it, again in the same run, again in the
// next run, and in a run that keyed it, beside one frame. The memory the keying and the first
// opening take at their peak (this process's largest resident set, counted from just before) is
// put beside three times the two sides' size.
//
//   oversize_bench [ROUNDS]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <blake3.h>
#include <fmt/format.h>

#include "config/builtin.hpp"
#include "config/reader.hpp"
#include "process/process.hpp"
#include "run_timing.hpp"
#include "session/session.hpp"
#include "vcs/log.hpp"

namespace {

using namespace drevik::bench;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t file_bytes = 91u * 1000 * 1000;

// This process's resident memory and its peak since `reset_peak`, in MB, as the kernel counts.
double status_mb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) {
      return std::strtod(line.c_str() + field.size(), nullptr) / 1024;
    }
  }
  return 0;
}

// Starts the count of the peak afresh from what is resident now; gives that, in MB.
double reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_mb("VmRSS:");
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char folder[] = "/tmp/drevik-oversize-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const fs::path repo(folder);
  const std::vector<std::pair<std::string, std::string>> env = {{"GIT_CONFIG_NOSYSTEM", "1"},
                                                                {"HOME", repo.string()}};
  must_run({.argv = {"git", "init", "-q", "-b", "main", repo.string()}, .env = env});
  std::string text;
  text.reserve(file_bytes + 100);
  for (std::size_t i = 0; text.size() < file_bytes; ++i) {
    text += fmt::format("row {} of the generated table, value {}\n", i, i * 7 % 1000);
  }
  const auto commit = [&](const std::string& message) {
    {
      std::FILE* out = std::fopen((repo / "table.txt").c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), out);
      std::fclose(out);
    }
    must_run({.argv = {"git", "-C", repo.string(), "add", "table.txt"}, .env = env});
    must_run({.argv = {"git", "-C", repo.string(), "-c", "user.name=a", "-c", "user.email=a@b",
                       "commit", "-q", "-m", message},
              .env = env});
  };
  commit("table");
  text.replace(text.find("row 500000 "), 3, "ROW");
  commit("one row changed");

  const toml::table table = toml::parse(drevik::config::builtin_config_text());
  const auto config = drevik::config::read_config(table);
  auto opened = drevik::session::open_diff_session(repo, "git", *config, "base16-ocean.dark");
  if (!config || !opened) return 1;
  opened->cache = nullptr;
  drevik::session::DiffSession& session = *opened;
  const auto head = must_run({.argv = {"git", "-C", repo.string(), "rev-parse", "HEAD"}});
  std::string id = head.stdout_bytes.substr(0, 40);
  const std::string parent = id + "^";
  const drevik::model::FileChange change{.path = "table.txt",
                                         .status = drevik::model::ChangeStatus::Modified};

  std::vector<double> keyed, floor, ratio, first_open, again, next_run, after_keying;
  std::vector<double> keying_peak, opening_peak;
  const double sides_mb = 2.0 * static_cast<double>(text.size()) / 1e6;
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    const auto blobs =
        must_run({.argv = {"git", "cat-file", "--batch"},
                  .cwd = repo,
                  .stdin_data = fmt::format("{}:table.txt\n{}:table.txt\n", parent, id)});
    blake3_hasher hasher;
    blake3_hasher_init(&hasher);
    blake3_hasher_update(&hasher, blobs.stdout_bytes.data(), blobs.stdout_bytes.size());
    std::uint8_t digest[32];
    blake3_hasher_finalize(&hasher, digest, sizeof digest);
    const double baseline = since_ms(start);

    // A new run over an empty cache of the round's own.
    auto cache = drevik::cache::open_cache_db(repo / fmt::format("diffs-{}.db", round));
    if (!cache) return 1;
    session.cache = *cache;
    session.sides = std::make_shared<drevik::session::SideMemory>();
    double before = reset_peak();
    start = Clock::now();
    const auto keying = drevik::session::key_file(session, parent, id, change,
                                                  [](std::string_view) { return false; });
    const double ours = since_ms(start);
    keying_peak.push_back(status_mb("VmHWM:") - before);
    if (!keying) return 1;
    keyed.push_back(ours);
    floor.push_back(baseline);
    ratio.push_back(ours / baseline);

    // Opened first in a run that did not key it, over a cache that does not know it.
    auto open_cache = drevik::cache::open_cache_db(repo / fmt::format("opened-{}.db", round));
    if (!open_cache) return 1;
    session.cache = *open_cache;
    session.sides = std::make_shared<drevik::session::SideMemory>();
    before = reset_peak();
    start = Clock::now();
    const auto shown = drevik::session::diff_change(session, parent, id, change);
    first_open.push_back(since_ms(start));
    opening_peak.push_back(status_mb("VmHWM:") - before);
    if (!shown || !shown->note) return 1;
    start = Clock::now();
    (void)drevik::session::diff_change(session, parent, id, change);
    again.push_back(since_ms(start));
    session.sides = std::make_shared<drevik::session::SideMemory>();
    start = Clock::now();
    (void)drevik::session::diff_change(session, parent, id, change);
    next_run.push_back(since_ms(start));
    // Keyed in a run, then opened in it.
    session.cache = *cache;
    session.sides = std::make_shared<drevik::session::SideMemory>();
    start = Clock::now();
    (void)drevik::session::diff_change(session, parent, id, change);
    after_keying.push_back(since_ms(start));
  }
  std::printf("%d rounds, medians in ms\n", rounds);
  std::printf(
      "keying the 91 MB change          %8.1f   cat-file of both sides + BLAKE3 %8.1f   ratio "
      "%.2f\n",
      median(keyed), median(floor), median(ratio));
  std::printf("opening it (\"too large\"), first   %8.1f   one frame 16.7\n", median(first_open));
  std::printf("opening it again, same run         %8.1f   one frame 16.7\n", median(again));
  std::printf("opening it again, next run         %8.1f   one frame 16.7\n", median(next_run));
  std::printf("opening it once it was keyed       %8.1f   one frame 16.7\n", median(after_keying));
  std::printf("keying it, peak memory, MB         %8.1f   3 x its two sides %.1f   ratio %.2f\n",
              median(keying_peak), 3 * sides_mb, median(keying_peak) / (3 * sides_mb));
  std::printf("opening it first, peak memory, MB  %8.1f   3 x its two sides %.1f   ratio %.2f\n",
              median(opening_peak), 3 * sides_mb, median(opening_peak) / (3 * sides_mb));
  fs::remove_all(repo);
  return 0;
}
