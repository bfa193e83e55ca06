// A long history, beside git doing its part, in the same rounds, on a generated history of
// 40,000 commits of small files:
//   vcs check   `drevik vcs check` of the range (the real program), beside the profile's own
//               log command run alone, its output read through a pipe as drevik reads it;
//   memory      the real window's peak memory (its largest resident set, from the kernel) once the
//               list is in and the chain has keyed what it keys, beside the same window on a
//               history of 10 commits: the difference, and that difference beyond the log's own
//               text per commit listed.
// Each round runs every pair back to back; the medians and the ratios of the pairs are printed.
//
//   long_history_bench PATH_TO_DREVIK [ROUNDS]

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/builtin.hpp"
#include "config/reader.hpp"
#include "run_timing.hpp"
#include "session/session.hpp"
#include "vcs/commands.hpp"
#include "window_runs.hpp"

namespace {

using namespace drevik::bench;

constexpr int long_history = 40000;
constexpr int short_history = 10;

// The window's peak memory in KiB, on a history of `commits` commits, once it has keyed them.
long window_peak(const std::string& drevik, const Server& server, const fs::path& repo,
                 const fs::path& home, const fs::path& log, int commits) {
  std::optional<Clock::time_point> keyed_at;
  long peak = 0;
  (void)run_window(
      drevik, server, repo, home, log, false,
      [&](const std::vector<Line>& lines) {
        if (!keyed_at && keying_done(lines, commits)) keyed_at = Clock::now();
        // A while for the window to settle once the chain is done.
        return keyed_at && Clock::now() - *keyed_at > std::chrono::seconds(1);
      },
      {}, &peak);
  if (!keyed_at) {
    std::fprintf(stderr, "the window on %d commits did not key them\n", commits);
    std::exit(1);
  }
  return peak;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: long_history_bench PATH_TO_DREVIK [ROUNDS]\n");
    return 2;
  }
  const std::string drevik = fs::absolute(argv[1]).string();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char folder[] = "/tmp/drevik-long-history-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const fs::path dir(folder);
  const fs::path long_repo = dir / "long";
  const fs::path short_repo = dir / "short";
  make_history(long_repo, long_history, true);
  make_history(short_repo, short_history, true);
  const std::string revset = "base..main";

  const toml::table table = toml::parse(drevik::config::builtin_config_text());
  const auto config = drevik::config::read_config(table);
  auto opened = drevik::session::open_diff_session(long_repo, "git", *config, "base16-ocean.dark");
  if (!config || !opened) {
    std::fprintf(stderr, "could not open the repository\n");
    return 1;
  }
  const auto log_argv = drevik::vcs::substitute_placeholders(opened->backend.profile.log.command,
                                                             {{"{revset}", revset}});
  const Server server;
  const fs::path home = dir / "home";
  for (const char* sub : {"config", "cache", "data", "state"}) fs::create_directories(home / sub);
  const std::vector<std::pair<std::string, std::string>> env{
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_STATE_HOME", (home / "state").string()}};

  Pair check{fmt::format("vcs check of {} commits", long_history),
             "git log, the same command",
             {},
             {},
             {}};
  Pair memory{fmt::format("window peak, {} commits, MB", long_history),
              fmt::format("{} commits", short_history),
              {},
              {},
              {}};
  Pair beyond{"window peak beyond 10 commits, MB", "120 MB", {}, {}, {}};
  Pair per_commit{"beyond it and the log's text, KB a commit", "2 KB", {}, {}, {}};
  std::size_t log_bytes = 0;

  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    const auto logged = must_run({.argv = log_argv, .cwd = long_repo, .env = env});
    const double git_log = since_ms(start);
    log_bytes = logged.stdout_bytes.size();

    start = Clock::now();
    must_run({.argv = {drevik, "--repo", long_repo.string(), "-r", revset, "vcs", "check"},
              .env = env,
              .stdout_mode = drevik::process::Stream::Discard});
    record(check, since_ms(start), git_log);

    // A new home each run: nothing keyed or cached by the run before.
    const auto run_home = [&](const char* name) { return dir / fmt::format("{}-{}", name, round); };
    const long long_peak =
        window_peak(drevik, server, long_repo, run_home("long"), dir / "long.log", long_history);
    const long short_peak = window_peak(drevik, server, short_repo, run_home("short"),
                                        dir / "short.log", short_history);
    const double long_mb = static_cast<double>(long_peak) / 1024;
    const double short_mb = static_cast<double>(short_peak) / 1024;
    record(memory, long_mb, short_mb);
    record(beyond, long_mb - short_mb, 120);
    const double text_kb = static_cast<double>(log_bytes) / 1024;
    record(per_commit, (static_cast<double>(long_peak - short_peak) - text_kb) / long_history, 2);
    std::printf(
        "round %d: vcs check %.1f, git log %.1f (ratio %.2f); window peak %.1f MB, on %d "
        "commits %.1f MB; %.2f KB a commit beyond the log's text\n",
        round + 1, check.ours.back(), git_log, check.ratios.back(), long_mb, short_history,
        short_mb, per_commit.ours.back());
    std::fflush(stdout);
  }

  std::printf("%d commits, the log's text %.1f MB; %d rounds; medians\n", long_history,
              static_cast<double>(log_bytes) / 1e6, rounds);
  for (const Pair* pair : {&check, &memory, &beyond, &per_commit}) {
    std::printf("%-44s %9.1f   %-28s %8.1f   ratio %.2f\n", pair->name.c_str(), median(pair->ours),
                pair->baseline.c_str(), median(pair->theirs), median(pair->ratios));
  }
  fs::remove_all(dir);
  return 0;
}
