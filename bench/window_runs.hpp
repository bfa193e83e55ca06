#pragma once

// What the benchmarks of the real window share: generated histories, children left running, an
// X server of their own, and the window run until its log says it is done.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "run_timing.hpp"

extern char** environ;

namespace drevik::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr int source_files = 150;

// A history of `commits` commits over `source_files` files of 100 to 1,000 lines (or a tenth of
// that, `small`), each commit changing one to three of them; two commits in five change a file
// the commit before changed too, so that its old side is that commit's new side.
inline void make_history(const fs::path& repo, int commits, bool small = false) {
  must_run({.argv = {"git", "init", "-q", "-b", "main", repo.string()}});
  const auto lines_of = [small](int f) { return (100 + (f * 37) % 900) / (small ? 10 : 1); };
  const auto text = [&](int f, int version) {
    std::string out;
    for (int i = 0; i < lines_of(f); ++i) {
      out += fmt::format("  value_{}_{} = compute({}, {});\n", f, i, i % 97,
                         (i * 7 + version) % 23 == 0 ? version : 0);
    }
    return out;
  };
  std::string stream;
  int mark = 0;
  long when = 1700000000;
  const auto header = [&](const std::string& subject) {
    stream += fmt::format(
        "commit refs/heads/main\nmark :{}\ncommitter Ada <ada@example.org> {} +0000\ndata {}\n{}\n",
        ++mark, when += 60, subject.size(), subject);
  };
  const auto blob = [&](int f, int version) {
    const std::string t = text(f, version);
    stream += fmt::format("M 100644 inline src/file_{}.cpp\ndata {}\n{}\n", f, t.size(), t);
  };
  header("base");
  for (int f = 0; f < source_files; ++f) blob(f, 0);
  unsigned seed = 7;
  const auto next = [&] { return (seed = seed * 1103515245 + 12345) >> 8; };
  int last_file = 0;
  for (int i = 1; i <= commits; ++i) {
    header(fmt::format("change {}", i));
    stream += fmt::format("from :{}\n", mark - 1);
    std::set<int> changed;
    if (next() % 5 < 2) changed.insert(last_file);
    while (changed.size() < static_cast<std::size_t>(1 + i % 3))
      changed.insert(static_cast<int>(next() % source_files));
    for (const int f : changed) blob(f, i);
    last_file = *changed.rbegin();
  }
  stream += "reset refs/tags/base\nfrom :1\n\n";
  must_run({.argv = {"git", "-C", repo.string(), "fast-import", "--quiet"}, .stdin_data = stream});
  must_run({.argv = {"git", "-C", repo.string(), "checkout", "-q", "main"}});
}

// A child left running: started with posix_spawn, ended with SIGTERM and reaped.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        int keep_fd = -1) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> all;
    for (char** e = environ; *e != nullptr; ++e) all.emplace_back(*e);
    all.insert(all.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, 3);
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() { stop(); }
  [[nodiscard]] pid_t pid() const { return pid_; }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  /// Ends and reaps the child; gives its peak memory (its largest resident set) in KiB, read
  /// from the kernel before it is ended (a child's resource usage would count the memory of this
  /// process it was started from).
  long stop() {
    long peak_kib = 0;
    if (pid_ > 0) {
      std::ifstream status(fmt::format("/proc/{}/status", pid_));
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
          peak_kib = std::strtol(line.c_str() + 6, nullptr, 10);
        }
      }
      ::kill(pid_, SIGTERM);
      int status_code = 0;
      ::waitpid(pid_, &status_code, 0);
    }
    pid_ = -1;
    return peak_kib;
  }

 private:
  pid_t pid_ = -1;
};

// An X server of the bench's own; it names its display through a pipe.
class Server {
 public:
  Server() {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1500x950x24",
                                           "-noreset", "-nolisten", "tcp"},
                  std::vector<std::string>{}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
      std::fprintf(stderr, "Xvfb did not start\n");
      std::exit(1);
    }
    display_ = ":" + number;
  }
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  std::optional<Child> xvfb_;
  std::string display_;
};

// The lines of a log, with their seconds.
struct Line {
  double seconds = 0;
  std::string text;
};

inline std::vector<Line> read_log(const fs::path& path) {
  std::vector<Line> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const auto close = line.find("s] ");
    if (line.starts_with("[") && close != std::string::npos) {
      lines.push_back({std::strtod(line.c_str() + 1, nullptr), line.substr(close + 3)});
    }
  }
  return lines;
}

inline const Line* find_line(const std::vector<Line>& lines, const std::string& start) {
  for (const Line& line : lines) {
    if (line.text.starts_with(start)) return &line;
  }
  return nullptr;
}

/// The environment of a window run in `home`, on the bench's X server.
inline std::vector<std::string> window_env(const Server& server, const fs::path& home, bool debug) {
  for (const char* dir : {"config", "cache", "data", "state"}) fs::create_directories(home / dir);
  std::vector<std::string> env{"HOME=" + home.string(),
                               "XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_CACHE_HOME=" + (home / "cache").string(),
                               "XDG_DATA_HOME=" + (home / "data").string(),
                               "XDG_STATE_HOME=" + (home / "state").string(),
                               "XDG_RUNTIME_DIR=" + home.string(),
                               "DISPLAY=" + server.display()};
  if (debug) env.emplace_back("DREVIK_LOG_DEBUG=1");
  return env;
}

// One run of the window until `done` says its log is complete (at most two minutes); `during`
// is called now and then meanwhile. `peak_kib`, when given, gets the window's peak memory.
inline std::vector<Line> run_window(const std::string& drevik, const Server& server,
                                    const fs::path& repo, const fs::path& home, const fs::path& log,
                                    bool debug,
                                    const std::function<bool(const std::vector<Line>&)>& done,
                                    const std::function<void()>& during = {},
                                    long* peak_kib = nullptr) {
  fs::remove(log);
  Child window({drevik, "--repo", repo.string(), "-r", "base..main", "--log", log.string()},
               window_env(server, home, debug));
  const auto until = Clock::now() + std::chrono::minutes(2);
  std::vector<Line> lines;
  while (Clock::now() < until) {
    if (during) during();
    lines = read_log(log);
    if (done(lines)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(during ? 0 : 20));
  }
  const long peak = window.stop();
  if (peak_kib != nullptr) {
    *peak_kib = peak;
  }
  return read_log(log);
}

// Whether the chain has keyed all it keys: the last commit, or its cap.
inline bool keying_done(const std::vector<Line>& lines, int commits) {
  const std::string last = fmt::format("commit {} keyed", commits - 1);
  return std::ranges::any_of(lines, [&](const Line& line) {
    return line.text.starts_with(last) || line.text.starts_with("keying stopped at its cap");
  });
}

}  // namespace drevik::bench
