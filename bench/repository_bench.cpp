// The repository work a person waits for, beside git doing the same reading, on a generated
// history of 1,000 commits of which 30 % are merges:
//   listing    the commit list of the range (the log job), beside `git log` printing the same
//              records;
//   vcs check  the `drevik vcs check` report of the range (the real program), beside the same
//              `git log`, and beside the commands it runs, run as it runs them: the log, then
//              the newest commit's files and the two sides of its first file at once;
//   keying     the keying jobs of 200 commits, one after another as the chain runs them (each
//              told of the commits after it, whose sides it fetches ahead), beside one
//              `git cat-file --batch` reading the same blobs, and beside the same sides read by
//              the profile's `show` command, one process a side, as many at once as the machine
//              has cores (what the profile's commands cost before any work of drevik's); each
//              round keys them in a new run over an empty cache, then again in a run after it
//              (new memory of sides, the same cache), beside that first run;
//   opening    a 4,000-line file whose rendered diff is cached: once in a new run (its sides
//              are fetched), then again in the same run (they are in memory).
// Each round runs every pair back to back; the medians and the ratios of the pairs are printed.
//
//   repository_bench PATH_TO_DREVIK [ROUNDS]

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "config/builtin.hpp"
#include "config/reader.hpp"
#include "process/process.hpp"
#include "queries/run.hpp"
#include "review/cursors.hpp"
#include "run_timing.hpp"
#include "session/session.hpp"
#include "threads/at_once.hpp"
#include "vcs/log.hpp"
#include "window/runtime/jobs.hpp"

namespace {

using namespace drevik::bench;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int history_commits = 1000;
constexpr int keyed_commits = 200;
constexpr int source_files = 120;
constexpr int big_file_lines = 4000;

// For the program run as a child: no configuration of the person's, nothing of theirs cached.
std::vector<std::pair<std::string, std::string>> child_env(const fs::path& home) {
  return {{"XDG_CONFIG_HOME", (home / "config").string()},
          {"XDG_CACHE_HOME", (home / "cache").string()},
          {"XDG_DATA_HOME", (home / "data").string()},
          {"XDG_STATE_HOME", (home / "state").string()}};
}

std::string file_text(int file, int version, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const int edited = (i * 7 + version) % 23 == 0 ? version : 0;
    text += fmt::format("  value_{}_{} = compute({}, {});\n", file, i, i % 97, edited);
  }
  return text;
}

void add_blob(std::string& stream, const std::string& path, const std::string& text) {
  stream += fmt::format("M 100644 inline {}\ndata {}\n{}\n", path, text.size(), text);
}

// Main: a root commit "base" with every file, then commits that change one to three files; every
// third or so is a merge of a commit made on a side branch from the main line's tip.
void make_history(const fs::path& repo, const fs::path& home) {
  must_run({.argv = {"git", "init", "-q", "-b", "main", repo.string()}, .env = child_env(home)});
  std::string stream;
  int mark = 0;
  long when = 1700000000;
  const auto header = [&](const std::string& ref, const std::string& subject) {
    stream +=
        fmt::format("commit refs/heads/{}\nmark :{}\ncommitter Ada <ada@example.org> {} +0000\n",
                    ref, ++mark, when += 60);
    stream += fmt::format("data {}\n{}\n", subject.size(), subject);
    return mark;
  };
  header("main", "base");
  for (int f = 0; f < source_files; ++f) {
    add_blob(stream, fmt::format("src/file_{}.cpp", f),
             file_text(f, 0, f == 0 ? big_file_lines : 60 + f % 40));
  }
  int tip = mark;
  int made = 1;
  for (int i = 1; made < history_commits; ++i) {
    const bool merge = i % 20 < 9 && made + 2 <= history_commits;  // about 30 % merges
    if (merge) {
      const int side = header("side", fmt::format("side work {}", i));
      stream += fmt::format("from :{}\n", tip);
      add_blob(stream, fmt::format("side/part_{}.txt", i), fmt::format("side line {}\n", i));
      header("main", fmt::format("Merge side work {}", i));
      stream += fmt::format("from :{}\nmerge :{}\n", tip, side);
      add_blob(stream, fmt::format("side/part_{}.txt", i), fmt::format("side line {}\n", i));
      made += 2;
    } else {
      header("main", fmt::format("change {}", i));
      stream += fmt::format("from :{}\n", tip);
      for (int k = 0; k <= i % 3; ++k) {
        // Now and then the big file, else others.
        const int f = k == 0 && i % 20 == 10 ? 0 : 1 + (i * 13 + k * 41) % (source_files - 1);
        add_blob(stream, fmt::format("src/file_{}.cpp", f),
                 file_text(f, i, f == 0 ? big_file_lines : 60 + f % 40));
      }
      made += 1;
    }
    tip = mark;
  }
  stream += "reset refs/tags/base\nfrom :1\n\n";
  must_run({.argv = {"git", "-C", repo.string(), "fast-import", "--quiet"},
            .env = child_env(home),
            .stdin_data = stream});
  must_run(
      {.argv = {"git", "-C", repo.string(), "checkout", "-q", "main"}, .env = child_env(home)});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: repository_bench PATH_TO_DREVIK [ROUNDS]\n");
    return 2;
  }
  const std::string drevik = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char folder[] = "/tmp/drevik-repository-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const fs::path dir(folder);
  const fs::path repo = dir / "repo";
  const fs::path home = dir / "home";
  fs::create_directories(home / "config");
  make_history(repo, home);
  const std::string revset = "base..main";

  const toml::table table = toml::parse(drevik::config::builtin_config_text());
  const auto config = drevik::config::read_config(table);
  auto opened = drevik::session::open_diff_session(repo, "git", *config, "base16-ocean.dark");
  if (!config || !opened) {
    std::fprintf(stderr, "could not open the repository\n");
    return 1;
  }
  auto cache = drevik::cache::open_cache_db(dir / "diffs.db");
  opened->cache = cache ? *cache : nullptr;
  const auto shared = std::make_shared<drevik::session::DiffSession>(std::move(*opened));
  drevik::session::DiffSession& session = *shared;

  // The baselines read what the jobs read: the log command as the profile spells it, and the
  // sides of the keyed commits' files.
  const auto log_argv = drevik::vcs::substitute_placeholders(session.backend.profile.log.command,
                                                             {{"{revset}", revset}});
  const auto commits = drevik::vcs::read_log(session.backend, revset);
  if (!commits || commits->size() != static_cast<std::size_t>(history_commits - 1)) {
    std::fprintf(stderr, "the log did not read %d commits\n", history_commits - 1);
    return 1;
  }
  std::string blobs;
  std::vector<std::vector<std::string>> shows;
  const auto show_argv = [&](const std::string& rev, const std::string& path) {
    return drevik::vcs::substitute_placeholders(session.backend.profile.show.command,
                                                {{"{rev}", rev}, {"{path}", path}});
  };
  std::size_t keyed_files = 0;
  for (int c = 0; c < keyed_commits; ++c) {
    const auto& commit = (*commits)[static_cast<std::size_t>(c)];
    for (const auto& change : commit.files) {
      if (change.status != drevik::model::ChangeStatus::Added) {
        const std::string old_path = change.old_path.value_or(change.path);
        blobs += fmt::format("{}^:{}\n", commit.id, old_path);
        shows.push_back(show_argv(commit.id + "^", old_path));
      }
      blobs += fmt::format("{}:{}\n", commit.id, change.path);
      shows.push_back(show_argv(commit.id, change.path));
      ++keyed_files;
    }
  }
  // What `vcs check` runs after the log: the newest commit's files, and its first file's sides.
  const auto& newest = commits->back();
  const std::string newest_parent = drevik::vcs::parent_revision(session.backend, newest.id);
  const std::vector<std::vector<std::string>> check_commands = {
      drevik::vcs::substitute_placeholders(session.backend.profile.files_between.command,
                                           {{"{from}", newest_parent}, {"{to}", newest.id}}),
      show_argv(newest_parent, newest.files.front().old_path.value_or(newest.files.front().path)),
      show_argv(newest.id, newest.files.front().path)};
  std::size_t merges = 0;
  for (const auto& commit : *commits) merges += commit.parents.size() > 1;

  // The commit that changed the big file, and its change.
  const drevik::model::Commit* big = nullptr;
  for (const auto& commit : *commits) {
    for (const auto& change : commit.files) {
      if (change.path == "src/file_0.cpp" &&
          change.status == drevik::model::ChangeStatus::Modified) {
        big = &commit;
      }
    }
  }
  if (big == nullptr) {
    std::fprintf(stderr, "no commit changed the big file\n");
    return 1;
  }
  const drevik::model::FileChange big_change{.path = "src/file_0.cpp",
                                             .status = drevik::model::ChangeStatus::Modified};
  const std::string big_parent = drevik::vcs::parent_revision(session.backend, big->id);
  {
    auto first = drevik::session::diff_change(session, big_parent, big->id, big_change);
    if (!first || first->rows.size() < static_cast<std::size_t>(big_file_lines)) return 1;
  }

  Pair listing{"listing 999 commits", "git log, the same records", {}, {}, {}};
  Pair check{"vcs check of the range", "git log, the same records", {}, {}, {}};
  Pair keying{fmt::format("keying {} commits ({} files)", keyed_commits, keyed_files),
              "git cat-file --batch of the same blobs",
              {},
              {},
              {}};
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  Pair keying_shows{fmt::format("keying {} commits ({} files)", keyed_commits, keyed_files),
                    fmt::format("{} shows, {} at once", shows.size(), cores),
                    {},
                    {},
                    {}};
  Pair keying_again{
      fmt::format("keying them again, the next run"), "the first run, same round", {}, {}, {}};
  Pair keying_again_cat{fmt::format("keying them again, the next run"),
                        "git cat-file --batch of the same blobs",
                        {},
                        {},
                        {}};
  Pair check_commands_pair{
      "vcs check of the range", "its git commands, run as it runs them", {}, {}, {}};
  Pair opening{"opening a cached 4,000-line diff, new run", "one frame, 16.7 ms", {}, {}, {}};
  Pair reopening{"opening it again in the same run", "one frame, 16.7 ms", {}, {}, {}};
  const auto known = std::make_shared<const drevik::progress::KeySet>();

  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    must_run({.argv = log_argv,
              .cwd = repo,
              .env = child_env(home),
              .stdout_mode = drevik::process::Stream::Discard});
    const double git_log = since_ms(start);

    start = Clock::now();
    const auto listed = drevik::vcs::read_revset_log(session.backend, revset);
    record(listing, since_ms(start), git_log);
    if (!listed) return 1;

    const auto run_quietly = [&](const std::vector<std::string>& command) {
      must_run({.argv = command,
                .cwd = repo,
                .env = child_env(home),
                .stdout_mode = drevik::process::Stream::Discard});
    };
    start = Clock::now();
    run_quietly(log_argv);
    drevik::threads::run_all_at_once(std::vector<std::function<void()>>{
        [&] { run_quietly(check_commands[0]); }, [&] { run_quietly(check_commands[1]); },
        [&] { run_quietly(check_commands[2]); }});
    const double check_alone = since_ms(start);

    start = Clock::now();
    must_run({.argv = {drevik, "--repo", repo.string(), "-r", revset, "vcs", "check"},
              .env = child_env(home),
              .stdout_mode = drevik::process::Stream::Discard});
    const double checked = since_ms(start);
    record(check, checked, git_log);
    record(check_commands_pair, checked, check_alone);

    start = Clock::now();
    {
      std::atomic<std::size_t> next{0};
      std::vector<std::function<void()>> workers(cores, [&] {
        for (std::size_t i = next++; i < shows.size(); i = next++) {
          run_quietly(shows[i]);
        }
      });
      drevik::threads::run_all_at_once(workers);
    }
    const double shows_alone = since_ms(start);

    start = Clock::now();
    must_run({.argv = {"git", "cat-file", "--batch"},
              .cwd = repo,
              .env = child_env(home),
              .stdin_data = blobs,
              .stdout_mode = drevik::process::Stream::Discard});
    const double cat_file = since_ms(start);

    // A new run: nothing fetched yet, nothing kept in its own cache. The chain is told only of
    // the keyed commits.
    const std::span<const drevik::model::Commit> chain(commits->data(), keyed_commits);
    const auto key_chain = [&] {
      session.sides = std::make_shared<drevik::session::SideMemory>();
      const auto began = Clock::now();
      for (std::size_t c = 0; c < chain.size(); ++c) {
        const drevik::review::Query key{
            drevik::review::Query::KeyCommit{.commit_id = chain[c].id,
                                             .files = chain[c].files,
                                             .known = known,
                                             .index = c,
                                             .ahead = drevik::review::chain_ahead(chain, c, 0)}};
        const auto keyed = std::get<drevik::review::QueryResult::KeyCommit>(
            drevik::queries::run_query(shared, key));
        if (!keyed.complete) std::exit(1);
      }
      const double took = since_ms(began);
      session.sides->wait_ahead_done();
      return took;
    };
    auto round_cache = drevik::cache::open_cache_db(dir / fmt::format("keys-{}.db", round));
    session.cache = round_cache ? *round_cache : nullptr;
    const double keyed_in = key_chain();
    record(keying, keyed_in, cat_file);
    record(keying_shows, keyed_in, shows_alone);
    const double keyed_again = key_chain();
    record(keying_again, keyed_again, keyed_in);
    record(keying_again_cat, keyed_again, cat_file);
    session.cache = cache ? *cache : nullptr;

    session.sides = std::make_shared<drevik::session::SideMemory>();
    const drevik::review::Query open{drevik::review::Query::RenderDiff{
        .from = big->id, .to = big->id, .change = big_change, .file_generation = 1}};
    start = Clock::now();
    (void)drevik::queries::run_query(shared, open);
    record(opening, since_ms(start), 1000.0 / 60);
    start = Clock::now();
    (void)drevik::queries::run_query(shared, open);
    record(reopening, since_ms(start), 1000.0 / 60);
  }

  std::printf("%zu commits, %zu merges; %d rounds; medians in ms\n", commits->size(), merges,
              rounds);
  for (const Pair* pair : {&listing, &check, &check_commands_pair, &keying, &keying_shows,
                           &keying_again, &keying_again_cat, &opening, &reopening}) {
    std::printf("%-44s %9.1f   %-40s %8.1f   ratio %.2f\n", pair->name.c_str(), median(pair->ours),
                pair->baseline.c_str(), median(pair->theirs), median(pair->ratios));
  }
  fs::remove_all(dir);
  return 0;
}
