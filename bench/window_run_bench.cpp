// The real program's window, under an X server of its own, on generated histories, timed from
// its own log:
//   keying     a first run keying 1,000 commits (from the "commit(s) to review" line to the last
//              "commit … keyed" line), beside the `show`s it runs, run as many at once as the
//              machine has cores with nothing of drevik's around them, and beside every side the
//              commits name (a child's old side counted again); then a second run over the same
//              cache, beside the first;
//   keys       on 3,425 commits, a key press every 60 ms from the window's first frame until the
//              chain has keyed what it keys and a while after: the "answered a key in" lines of
//              the debug log (from the key's stamp in the X server, where xdotool's XTEST put it,
//              to the window laid out for it) while keying runs and once it is done: how many
//              took over a frame, their median and the worst; and the same on a history of
//              40,000 commits of small files, with the first key answered after the list came.
// `--theme` runs the turn of the theme alone instead: the window under a stand-in settings portal
// on a session bus of its own, the desktop dark; once the list came and a second passed, the
// desktop turns light, and the debug log's "answered a theme change in" line (from the portal's
// signal reaching the window to the light window painted) is taken, on 40,000 commits beside
// 3,425. A build whose log has no such line is said to have none.
// A round whose first run was not slower than twice its next run keyed nothing afresh (its
// sides were at hand already): it is refused, said so, and left out of the figures.
// Each round runs every pair back to back and prints its figures; the medians and the ratios of
// the pairs are printed at the end. `--keying` runs the keying pairs alone, `--keys-only` the keys
// alone. `--old OTHER` runs another build in each round too: its first run right after this one's,
// and its window in the keys run, the two taking turns to go first, for pairs of the two builds on
// the same machine at the same time.
//
//   window_run_bench PATH_TO_DREVIK [ROUNDS] [--keying | --keys-only | --theme]
//                    [--old OTHER_DREVIK]

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "process/process.hpp"
#include "run_timing.hpp"
#include "threads/at_once.hpp"
#include "window_runs.hpp"

namespace {

using namespace drevik::bench;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int keyed_history = 1000;
constexpr int keys_history = 3425;
constexpr int long_history = 40000;

// The processes below `pid`, children first.
std::vector<pid_t> descendants(pid_t pid) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == pid) {
      const pid_t child = std::atoi(name.c_str());
      found.push_back(child);
      for (const pid_t below : descendants(child)) found.push_back(below);
    }
  }
  return found;
}

// One turn of the theme in a window on `repo` (see `--theme`): the "answered a theme change in"
// figure, none when the log has none.
std::optional<double> run_theme(const std::string& drevik, const Server& server,
                                const fs::path& repo, const fs::path& home, const fs::path& log) {
  fs::remove(log);
  const fs::path turned = home / "turned";
  fs::remove(turned);
  const fs::path portal = fs::path(DREVIK_FIXTURES) / "portal" / "portal.py";
  const std::string scheme[] = {"org.freedesktop.appearance", "color-scheme", "u"};
  Child bus({"dbus-run-session",
             "--",
             "/usr/bin/python3",
             portal.string(),
             "--value",
             scheme[0],
             scheme[1],
             scheme[2],
             "1",
             "--change-on",
             turned.string(),
             "--then",
             scheme[0],
             scheme[1],
             scheme[2],
             "2",
             "--",
             drevik,
             "--repo",
             repo.string(),
             "-r",
             "base..main",
             "--log",
             log.string()},
            window_env(server, home, true));
  const auto wait_for = [&](const std::function<bool(const Line&)>& found,
                            std::chrono::seconds most) -> std::optional<Line> {
    for (const auto until = Clock::now() + most; Clock::now() < until;) {
      for (const Line& line : read_log(log)) {
        if (found(line)) return line;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  };
  constexpr std::string_view answered = "answered a theme change in ";
  std::optional<double> ms;
  if (wait_for([](const Line& line) { return line.text.ends_with("commit(s) to review"); },
               std::chrono::seconds(120))) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::ofstream(turned) << "light\n";
    if (const auto said =
            wait_for([&](const Line& line) { return line.text.starts_with(answered); },
                     std::chrono::seconds(10))) {
      ms = std::strtod(said->text.c_str() + answered.size(), nullptr);
    }
  }
  // The window first, then its portal and the bus.
  for (const pid_t pid : descendants(bus.pid())) ::kill(pid, SIGTERM);
  bus.stop();
  return ms;
}

// Seconds from the commit list to the last commit keyed.
double keying_ms(const std::vector<Line>& lines) {
  const Line* listed = nullptr;
  const Line* last = nullptr;
  for (const Line& line : lines) {
    if (listed == nullptr && line.text.ends_with("commit(s) to review")) listed = &line;
    if (line.text.starts_with("commit ") && line.text.find(" keyed: ") != std::string::npos) {
      last = &line;
    }
  }
  if (listed == nullptr || last == nullptr) {
    std::fprintf(stderr, "the log holds no keying\n");
    std::exit(1);
  }
  return (last->seconds - listed->seconds) * 1000;
}

// The `git show` of each side, as many at once as the machine has cores.
double run_shows(const fs::path& repo, const std::vector<std::string>& sides) {
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  const auto start = Clock::now();
  std::atomic<std::size_t> next{0};
  std::vector<std::function<void()>> workers(cores, [&] {
    for (std::size_t i = next++; i < sides.size(); i = next++) {
      must_run(
          {.argv = {"git", "show", "--no-ext-diff", "--no-textconv", "--end-of-options", sides[i]},
           .cwd = repo,
           .stdout_mode = drevik::process::Stream::Discard});
    }
  });
  drevik::threads::run_all_at_once(workers);
  return since_ms(start);
}

// The times of the keys answered in runs of one binary: while the chain keys, and once it is
// done; and the first key answered after the commit list came.
struct KeyTimes {
  std::vector<double> during;
  std::vector<double> after;
  std::vector<double> first;
};

// One run of the window on a history of `history` commits with the debug log on: a key press
// every 60 ms from the window's first frame until two seconds after the chain has keyed what it
// keys.
void run_keys(const std::string& drevik, const Server& server, const fs::path& repo,
              const fs::path& home, const fs::path& log, int history, KeyTimes& times) {
  auto last_key = Clock::now();
  std::optional<Clock::time_point> keyed_at;
  bool on_screen = false;
  int pressed = 0;
  const auto lines = run_window(
      drevik, server, repo, home, log, true,
      [&](const std::vector<Line>& so_far) {
        on_screen = on_screen || find_line(so_far, "the window is on screen") != nullptr;
        if (!keyed_at && keying_done(so_far, history)) keyed_at = Clock::now();
        return keyed_at && Clock::now() - *keyed_at > std::chrono::seconds(2);
      },
      [&] {
        if (!on_screen || Clock::now() - last_key < std::chrono::milliseconds(60)) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          return;
        }
        last_key = Clock::now();
        // Down the commits and back, a few rows at a time.
        const char* key = (pressed++ / 8) % 2 == 0 ? "j" : "k";
        (void)drevik::process::run(
            {.argv = {"xdotool", "key", key}, .env = {{"DISPLAY", server.display()}}});
      });
  const Line* keyed = nullptr;
  for (const Line& line : lines) {
    if (line.text.starts_with("keying stopped at its cap") ||
        line.text.starts_with(fmt::format("commit {} keyed", history - 1))) {
      keyed = &line;
    }
  }
  bool listed = false;
  bool first = true;
  for (const Line& line : lines) {
    listed = listed || line.text.ends_with("commit(s) to review");
    if (line.text.starts_with("answered a key in ")) {
      const double ms = std::strtod(line.text.c_str() + 18, nullptr);
      (keyed == nullptr || line.seconds < keyed->seconds ? times.during : times.after)
          .push_back(ms);
      if (listed && std::exchange(first, false)) {
        times.first.push_back(ms);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto usage = [] {
    std::fprintf(stderr,
                 "usage: window_run_bench PATH_TO_DREVIK [ROUNDS] [--keying | --keys-only | "
                 "--theme] [--old OTHER_DREVIK]\n");
    return 2;
  };
  if (argc < 2) {
    return usage();
  }
  const std::string drevik = fs::absolute(argv[1]).string();
  int rounds = 3;
  bool keying_alone = false;
  bool keys_only = false;
  bool theme_only = false;
  std::string old_drevik;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--keying") {
      keying_alone = true;
    } else if (arg == "--keys-only") {
      keys_only = true;
    } else if (arg == "--theme") {
      theme_only = true;
    } else if (arg == "--old" && i + 1 < argc) {
      old_drevik = fs::absolute(argv[++i]).string();
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
      rounds = std::max(1, std::atoi(arg.c_str()));
    } else {
      return usage();
    }
  }
  if (static_cast<int>(keying_alone) + static_cast<int>(keys_only) + static_cast<int>(theme_only) >
      1) {
    return usage();
  }
  keys_only = keys_only || theme_only;
  char folder[] = "/tmp/drevik-window-run-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const fs::path dir(folder);
  const fs::path keyed_repo = dir / "keyed";
  const fs::path keys_repo = dir / "keys";
  const fs::path long_repo = dir / "long";
  if (!keys_only) {
    make_history(keyed_repo, keyed_history);
  }
  if (!keying_alone) {
    make_history(keys_repo, keys_history);
    make_history(long_repo, long_history, true);
  }
  const Server server;

  if (theme_only) {
    struct Turns {
      std::string binary;
      std::vector<double> long_ms;
      std::vector<double> short_ms;
      int silent = 0;
    };
    std::vector<Turns> turns{{drevik, {}, {}, 0}};
    if (!old_drevik.empty()) turns.push_back({old_drevik, {}, {}, 0});
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t turn = 0; turn < turns.size(); ++turn) {
        Turns& of = turns[(turn + static_cast<std::size_t>(round)) % turns.size()];
        for (const bool long_one : {true, false}) {
          const fs::path home = dir / fmt::format("theme-home-{}-{}-{}", round, turn, long_one);
          const auto ms = run_theme(of.binary, server, long_one ? long_repo : keys_repo, home,
                                    dir / "theme.log");
          if (ms) {
            (long_one ? of.long_ms : of.short_ms).push_back(*ms);
          } else {
            ++of.silent;
          }
        }
      }
    }
    for (const Turns& of : turns) {
      std::printf(
          "%s: the turn to light on 40,000 commits %.1f ms, on 3,425 %.1f ms (medians of "
          "%zu and %zu; %d runs said nothing)\n",
          of.binary.c_str(), median(of.long_ms), median(of.short_ms), of.long_ms.size(),
          of.short_ms.size(), of.silent);
    }
    fs::remove_all(dir);
    return 0;
  }

  // The sides the first run shows (a side the commit before showed is not shown again), and
  // every side the commits name.
  std::vector<std::string> shown_sides;
  std::vector<std::string> named_sides;
  if (!keys_only) {
    const auto listed = must_run({.argv = {"git", "-C", keyed_repo.string(), "log", "--reverse",
                                           "--format=%x01%H %P", "--name-status", "base..main"}});
    std::set<std::string> seen;
    std::istringstream in(listed.stdout_bytes);
    std::string id;
    std::string parent;
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("\x01")) {
        std::istringstream ids(line.substr(1));
        ids >> id >> parent;
      } else if (line.size() > 2 && line[1] == '\t') {
        const std::string path = line.substr(2);
        std::vector<std::string> sides{id + ":" + path};
        if (line[0] != 'A') sides.insert(sides.begin(), parent + ":" + path);
        for (const auto& side : sides) {
          named_sides.push_back(side);
          if (seen.insert(side).second) {
            shown_sides.push_back(side);
          }
        }
      }
    }
  }

  Pair first{"keying 1,000 commits, first run",
             fmt::format("its {} shows at once", shown_sides.size()),
             {},
             {},
             {}};
  Pair first_named{"keying 1,000 commits, first run",
                   fmt::format("every side named, {} shows at once", named_sides.size()),
                   {},
                   {},
                   {}};
  Pair against{"keying 1,000 commits, first run", "the old build's first run", {}, {}, {}};
  Pair second{"keying them again, the next run", "the first run", {}, {}, {}};
  Pair second_frame{"keying them again, the next run", "0.5 s", {}, {}, {}};
  KeyTimes new_keys;
  KeyTimes old_keys;
  KeyTimes new_long_keys;
  KeyTimes old_long_keys;
  int refused = 0;

  for (int round = 0; round < rounds; ++round) {
    const fs::path home = dir / fmt::format("home-{}", round);
    const auto done = [](const std::vector<Line>& lines) {
      return keying_done(lines, keyed_history);
    };
    if (!keys_only) {
      const double first_run =
          keying_ms(run_window(drevik, server, keyed_repo, home, dir / "first.log", false, done));
      const double second_run =
          keying_ms(run_window(drevik, server, keyed_repo, home, dir / "second.log", false, done));
      if (first_run < 2 * second_run) {
        ++refused;
        std::printf("round %d refused: its first run (%.1f) keyed nothing afresh (next run %.1f)\n",
                    round + 1, first_run, second_run);
        std::fflush(stdout);
      } else {
        const double shows = run_shows(keyed_repo, shown_sides);
        const double named = run_shows(keyed_repo, named_sides);
        record(first, first_run, shows);
        record(first_named, first_run, named);
        record(second, second_run, first_run);
        record(second_frame, second_run, 500);
        std::printf(
            "round %d: first run %.1f, its shows %.1f (ratio %.2f), every side %.1f, next run "
            "%.1f",
            round + 1, first_run, shows, first_run / shows, named, second_run);
        if (!old_drevik.empty()) {
          const fs::path other_home = dir / fmt::format("other-home-{}", round);
          const double other_run = keying_ms(run_window(old_drevik, server, keyed_repo, other_home,
                                                        dir / "other.log", false, done));
          record(against, first_run, other_run);
          std::printf(", the old build's first run %.1f (ratio %.2f)", other_run,
                      first_run / other_run);
        }
        std::printf("\n");
        std::fflush(stdout);
      }
    }
    if (keying_alone) {
      continue;
    }

    // Keys while the chain keys 3,425 commits (as far as its cap), and after; the old binary's
    // run beside the new one's, first one and then the other.
    for (int turn = 0; turn < (old_drevik.empty() ? 1 : 2); ++turn) {
      const bool old = !old_drevik.empty() && (turn + round) % 2 == 1;
      const fs::path keys_home = dir / fmt::format("keys-home-{}-{}", round, old ? "old" : "new");
      const fs::path log = dir / "keys.log";
      KeyTimes& times = old ? old_keys : new_keys;
      run_keys(old ? old_drevik : drevik, server, keys_repo, keys_home, log, keys_history, times);
      run_keys(old ? old_drevik : drevik, server, long_repo, keys_home.string() + "-long", log,
               long_history, old ? old_long_keys : new_long_keys);
      if (round == 0) {
        // The log itself, for a reader to look at.
        fs::copy_file(log,
                      fs::temp_directory_path() /
                          fmt::format("window_run_bench-keys{}.log", old ? "-old" : ""),
                      fs::copy_options::overwrite_existing);
      }
    }
  }

  std::printf("%d rounds (%d refused); medians in ms\n", rounds, refused);
  if (!keys_only) {
    std::vector<const Pair*> pairs{&first, &first_named, &second, &second_frame};
    if (!old_drevik.empty()) {
      pairs.insert(pairs.begin() + 2, &against);
    }
    for (const Pair* pair : pairs) {
      std::printf("%-36s %9.1f   %-38s %8.1f   ratio %.2f\n", pair->name.c_str(),
                  median(pair->ours), pair->baseline.c_str(), median(pair->theirs),
                  median(pair->ratios));
    }
  }
  if (!keying_alone) {
    constexpr double frame = 1000.0 / 60;
    struct Run {
      const char* binary;
      const char* history;
      const KeyTimes* times;
    };
    for (const Run& run : {Run{"", "3,425 commits", &new_keys}, Run{"", "40,000", &new_long_keys},
                           Run{"old binary: ", "3,425 commits", &old_keys},
                           Run{"old binary: ", "40,000", &old_long_keys}}) {
      const KeyTimes* times = run.times;
      if (times->during.empty() && times->after.empty()) {
        continue;
      }
      const std::string while_keying = fmt::format("keys while keying {}", run.history);
      for (const auto& [name, keys] : {std::pair{while_keying.c_str(), &times->during},
                                       std::pair{"keys once keying is done", &times->after},
                                       std::pair{"the first key after the list", &times->first}}) {
        const double worst = keys->empty() ? 0 : *std::max_element(keys->begin(), keys->end());
        const auto over = std::ranges::count_if(*keys, [&](double ms) { return ms > frame; });
        std::printf(
            "%s%-32s %4zu keys, %3td over a frame (16.7), median %.1f, worst %.1f   "
            "worst/frame %.2f\n",
            run.binary, name, keys->size(), over, median(*keys), worst, worst / frame);
      }
    }
    std::printf("the logs of the first keys runs: %s%s\n",
                (fs::temp_directory_path() / "window_run_bench-keys.log").c_str(),
                old_drevik.empty()
                    ? ""
                    : (" " + (fs::temp_directory_path() / "window_run_bench-keys-old.log").string())
                          .c_str());
  }
  fs::remove_all(dir);
  return 0;
}
