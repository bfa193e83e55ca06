// A review that cannot go on ends the real program at once, whenever the end comes: a revset that
// fails or selects nothing, a commit log that cannot be read. The answer often arrives before the
// toolkit's event loop runs, which must not leave the program waiting for ever with no window.
// Under an X server and, where the machine has one, a headless Wayland compositor.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "process/process.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// A headless Wayland compositor of its own, its socket in `runtime_dir`; `socket()` is empty
// when none could start (no compositor on the machine).
class HeadlessWayland {
 public:
  explicit HeadlessWayland(std::filesystem::path runtime_dir) : runtime_(std::move(runtime_dir)) {
    const std::string name = "wayland-drevik-" + std::to_string(::getpid());
    auto child = process::Child::spawn(
        {.argv = {"weston", "--backend=headless-backend.so", "--socket=" + name, "--idle-time=0",
                  "--no-config"},
         .env = {{"XDG_RUNTIME_DIR", runtime_.string()}, {"WAYLAND_DISPLAY", ""}},
         .stdout_mode = process::Stream::Discard,
         .stderr_mode = process::Stream::Discard});
    if (!child) {
      return;
    }
    child_.emplace(std::move(*child));
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      if (std::filesystem::exists(runtime_ / name)) {
        socket_ = name;
        return;
      }
      if (auto ended = child_->try_wait(); !ended || *ended) {
        return;
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  ~HeadlessWayland() {
    if (child_) {
      child_->kill();
      child_->reap();
    }
  }
  HeadlessWayland(const HeadlessWayland&) = delete;
  HeadlessWayland& operator=(const HeadlessWayland&) = delete;

  [[nodiscard]] const std::string& socket() const { return socket_; }

 private:
  std::filesystem::path runtime_;
  std::optional<process::Child> child_;
  std::string socket_;
};

// How long one run may take to end. The sanitized build starts several times slower; a run that
// waits for ever is caught either way.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto end_bound = 20s;
#else
constexpr auto end_bound = 5s;
#endif

struct EndCase {
  const char* what;
  std::vector<std::string> args;
  // A `git` first on PATH whose `log` prints garbage and fails at once.
  bool failing_log = false;
  const char* message;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }

class ReviewEnd : public ::testing::TestWithParam<EndCase> {
 protected:
  // Runs the program `runs` times, four at once, on the display `display_env` names, and
  // expects each run to end within the bound with status 1 and the case's message.
  void expect_every_run_ends(XvfbProgram& program,
                             std::vector<std::pair<std::string, std::string>> display_env) {
    const EndCase& c = GetParam();
    std::vector<std::pair<std::string, std::string>> env{
        {"HOME", program.home()},
        {"XDG_CONFIG_HOME", program.home() + "/config"},
        {"XDG_STATE_HOME", program.home() + "/state"},
        {"XDG_CACHE_HOME", program.home() + "/cache"},
        {"XDG_DATA_HOME", program.home() + "/data"},
        {"XDG_RUNTIME_DIR", program.home() + "/runtime"},
        {"DBUS_SESSION_BUS_ADDRESS", ""},
        {"QT_QPA_PLATFORM", ""}};
    env.insert(env.end(), display_env.begin(), display_env.end());
    if (c.failing_log) {
      const auto wrapper = program.dir().write(
          "bin/git",
          "#!/bin/sh\nfor a in \"$@\"; do\n  if [ \"$a\" = log ]; then printf 'garbage\\001'; "
          "exit 1; fi\ndone\nexec /usr/bin/git \"$@\"\n");
      std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
      const char* path = std::getenv("PATH");
      env.emplace_back("PATH", wrapper.parent_path().string() + ":" + (path ? path : ""));
    }
    std::vector<std::string> argv{test::binary_dir() + "/app/drevik", "--repo",
                                  program.repo().string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());

    constexpr std::size_t runs = 20;
    constexpr std::size_t at_once = 4;
    std::vector<process::Outcome> outcomes(runs);
    for (std::size_t first = 0; first < runs; first += at_once) {
      std::vector<std::thread> threads;
      for (std::size_t i = first; i < first + at_once && i < runs; ++i) {
        threads.emplace_back([&, i] {
          auto outcome = process::run({.argv = argv, .env = env, .timeout = end_bound});
          outcomes[i] = outcome ? *outcome : process::Outcome{};
        });
      }
      for (auto& t : threads) {
        t.join();
      }
    }
    std::size_t ended = 0;
    for (std::size_t i = 0; i < runs; ++i) {
      const auto& o = outcomes[i];
      const bool good =
          !o.timed_out && o.exit_code == 1 && o.stderr_bytes.find(c.message) != std::string::npos;
      ended += good ? 1 : 0;
      EXPECT_TRUE(good) << "run " << i << ": " << process::describe_end(o) << "\n"
                        << o.stderr_bytes;
    }
    EXPECT_EQ(ended, runs);
  }
};

TEST_P(ReviewEnd, EveryRunEndsAtOnceUnderX11) {
  XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty());
  expect_every_run_ends(program,
                        {{"DISPLAY", program.server().display()}, {"WAYLAND_DISPLAY", ""}});
}

TEST_P(ReviewEnd, EveryRunEndsAtOnceUnderWayland) {
  XvfbProgram program;
  const HeadlessWayland compositor(program.home() + "/runtime");
  if (compositor.socket().empty()) {
    GTEST_SKIP() << "no headless Wayland compositor (weston) on this machine";
  }
  expect_every_run_ends(program, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", compositor.socket()}});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewEnd,
    ::testing::Values(
        EndCase{"unknown revision",
                {"-r", "no-such-rev"},
                false,
                "Error: resolving the revset failed: git command failed: fatal: ambiguous"},
        EndCase{
            "empty range", {"-r", "HEAD..HEAD"}, false, "Error: the revset selected no commits"},
        EndCase{"log fails at once",
                {"-r", "master..work"},
                true,
                "Error: resolving the revset failed: git command failed"}),
    [](const ::testing::TestParamInfo<EndCase>& param) {
      std::string name;
      for (const char* p = param.param.what; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) != 0 ? *p : '_';
      }
      return name;
    });

}  // namespace
}  // namespace drevik::test
