#include "hooks/runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace drevik::hooks {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

config::Hook::Command command(std::vector<std::string> argv, std::uint64_t timeout = 10,
                              std::vector<config::HookEvent> on = {config::HookEvent::Check}) {
  return config::Hook::Command{.on = std::move(on), .command = std::move(argv), .timeout = timeout};
}

config::Hook::Command script(const std::string& text, std::uint64_t timeout = 10) {
  return command({"sh", "-c", text, "sh"}, timeout);
}

HookDocument document_in(const test::TempDir& dir) {
  return HookDocument{.event = config::HookEvent::Check,
                      .vcs = "git",
                      .repo_root = dir.path().string(),
                      .root_dir = dir.path(),
                      .revset = std::nullopt};
}

// Points one of our own descriptors at a file while it lives, to see what a child wrote there.
class Redirect {
 public:
  Redirect(int fd, const std::filesystem::path& path) : fd_(fd), saved_(::dup(fd)) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(file, fd);
    ::close(file);
  }
  ~Redirect() {
    ::dup2(saved_, fd_);
    ::close(saved_);
  }
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int fd_;
  int saved_;
};

// A time bound is a bound on a loaded machine's scheduler too: `attempt` (which checks what it
// must on every run and gives the time it took) gets three tries to come in under `bound`.
template <typename Attempt>
bool within_three_tries(Clock::duration bound, Attempt attempt) {
  for (int i = 0; i < 3; ++i) {
    if (attempt() < bound) {
      return true;
    }
  }
  return false;
}

bool has_unreaped_child() {
  int status = 0;
  return !(::waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD);
}

TEST(RunHook, EndsOfRealChildren) {
  test::TempDir dir;
  const auto hook_script = dir.write("hook.sh", "#!/bin/sh\nexit 0\n");
  ::chmod(hook_script.c_str(), 0755);
  struct Case {
    const char* what;
    config::Hook::Command hook;
    std::optional<std::string> error;
    std::chrono::milliseconds at_least;
    std::chrono::milliseconds below;
  };
  const Case cases[] = {
      {"ok", command({"true"}), std::nullopt, 0ms, 500ms},
      {"exit 3", script("exit 3"), "exit status: 3", 0ms, 500ms},
      {"SIGTERM", script("kill -TERM $$"), "signal: 15 (SIGTERM)", 0ms, 500ms},
      {"timeout 1", script("exec sleep 5", 1), "did not finish within 1s and was stopped", 1000ms,
       1060ms},
      {"timeout 0", script("exec sleep 5", 0), "did not finish within 0s and was stopped", 0ms,
       200ms},
      {"missing program", command({"drevik-no-such-hook"}),
       "could not start drevik-no-such-hook: No such file or directory (os error 2)", 0ms, 500ms},
      {"empty command", command({}), "has an empty command", 0ms, 100ms},
      {"relative to the root", command({"./hook.sh"}), std::nullopt, 0ms, 500ms},
      {"placeholders left empty", command({"{revset}", "x"}),
       "could not start : No such file or directory (os error 2)", 0ms, 500ms},
  };
  const auto document = document_in(dir);
  for (const auto& c : cases) {
    EXPECT_TRUE(within_three_tries(
        c.below,
        [&] {
          const auto before = Clock::now();
          const auto ran = run_hook(c.hook, document, "{}");
          const auto took = Clock::now() - before;
          EXPECT_EQ(ran ? std::nullopt : std::optional(ran.error().one_line()), c.error) << c.what;
          EXPECT_GE(took, c.at_least) << c.what;
          EXPECT_FALSE(has_unreaped_child()) << c.what;
          return took;
        }))
        << c.what << ": not within " << c.below.count() << " ms in three tries";
  }
}

TEST(RunHook, ArgumentsInputAndStreams) {
  test::TempDir dir;
  review::Review review;
  review.decision = review::Decision::Approve;
  HookDocument document = document_in(dir);
  document.event = config::HookEvent::Submitted;
  document.review = &review;
  // Placeholders inside longer arguments, empty ones kept; the input is the bytes given.
  const std::string bytes(1 << 20, 'x');
  const auto hook = command(
      {"sh", "-c", "printf '[%s]' \"$@\" > args; cat > input; echo to-stdout; echo to-stderr >&2",
       "sh", "{event}", "{vcs}:{repo_root}", "{revset}", "{decision}", ""});
  {
    Redirect out(STDOUT_FILENO, dir.path() / "stdout");
    Redirect err(STDERR_FILENO, dir.path() / "stderr");
    ASSERT_TRUE(run_hook(hook, document, bytes));
  }
  EXPECT_EQ(test::read_file(dir.path() / "args"),
            "[submitted][git:" + dir.path().string() + "][][approve][]");
  EXPECT_EQ(test::read_file(dir.path() / "input"), bytes);
  EXPECT_EQ(test::read_file(dir.path() / "stdout"), "");
  EXPECT_EQ(test::read_file(dir.path() / "stderr"), "to-stderr\n");

  // A hook that exits without reading a large input is fine.
  EXPECT_TRUE(run_hook(command({"true"}), document, bytes));
}

// A hook's standard error reaches the program's up to the bound; what it writes past it, also
// while it runs and after it was stopped, is counted in one line, and nothing of it is lost
// below the bound.
TEST(RunHook, AHooksStandardErrorIsBounded) {
  test::TempDir dir;
  const auto document = document_in(dir);
  struct Case {
    const char* what;
    config::Hook::Command hook;
    std::size_t written;
  };
  const Case cases[] = {
      {"just the bound", script("head -c 65536 /dev/zero | tr '\\0' e >&2"), hook_stderr_bound},
      {"a megabyte", script("head -c 1048576 /dev/zero | tr '\\0' e >&2"), 1U << 20},
      {"a flood stopped at its time-out", script("yes eeeeeee >&2", 1), 0},
  };
  for (const Case& c : cases) {
    {
      Redirect err(STDERR_FILENO, dir.path() / "stderr");
      (void)run_hook(c.hook, document, "{}");
    }
    const std::string got = test::read_file(dir.path() / "stderr");
    const std::string shown = got.substr(0, std::min(got.size(), hook_stderr_bound));
    EXPECT_EQ(shown.find_first_not_of(c.what == cases[2].what ? "e\n" : "e"), std::string::npos)
        << c.what;
    EXPECT_EQ(shown.size(), hook_stderr_bound) << c.what;
    const std::string rest = got.substr(shown.size());
    if (c.written == hook_stderr_bound) {
      EXPECT_EQ(rest, "") << c.what;
    } else if (c.written > 0) {
      EXPECT_EQ(rest, "drevik: sh wrote 983040 more bytes to standard error, not shown\n")
          << c.what;
    } else {
      EXPECT_TRUE(rest.starts_with("drevik: sh wrote ")) << c.what << rest.substr(0, 200);
      EXPECT_EQ(std::ranges::count(rest, '\n'), 1) << c.what;
    }
    EXPECT_FALSE(has_unreaped_child()) << c.what;
  }
}

// The hooks run in the root itself, also when its path is not UTF-8 and its text (U+FFFD in
// place of the bad byte) names no folder.
TEST(RunHook, RunsInARootWhosePathIsNotUtf8) {
  test::TempDir dir;
  const std::filesystem::path root = dir.path() / "r\xff";
  std::filesystem::create_directories(root);
  HookDocument document = document_in(dir);
  document.repo_root = (dir.path() / "r\xef\xbf\xbd").string();
  document.root_dir = root;
  EXPECT_TRUE(run_hook(script("pwd > here"), document, "{}"));
  EXPECT_EQ(test::read_file(root / "here"), root.string() + "\n");
}

// A grandchild that inherited the hook's input and never reads it must not hold the run up.
TEST(RunHook, AGrandchildHoldingTheInputDoesNotBlock) {
  test::TempDir dir;
  const auto document = document_in(dir);
  const std::string bytes(1 << 20, 'x');
  const std::string keep = "exec 3<&0; sleep 3 <&3 & echo $! > grandchild; ";
  const auto kill_grandchild = [&] {
    const std::string pid = test::read_file(dir.path() / "grandchild");
    if (!pid.empty()) {
      ::kill(std::stoi(pid), SIGKILL);
    }
  };

  EXPECT_TRUE(within_three_tries(500ms, [&] {
    const auto before = Clock::now();
    EXPECT_TRUE(run_hook(script(keep + "exit 0"), document, bytes));
    const auto took = Clock::now() - before;
    kill_grandchild();
    return took;
  })) << "exit 0";

  EXPECT_TRUE(within_three_tries(1100ms, [&] {
    const auto before = Clock::now();
    const auto stopped = run_hook(script(keep + "exec sleep 30", 1), document, bytes);
    const auto took = Clock::now() - before;
    kill_grandchild();
    EXPECT_FALSE(stopped);
    EXPECT_EQ(stopped ? std::string() : stopped.error().message,
              "did not finish within 1s and was stopped");
    return took;
  })) << "time-out";

  // With SIGCHLD ignored the ended hook is reaped by the system and cannot be waited for.
  EXPECT_TRUE(within_three_tries(500ms, [&] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old {};
    ::sigaction(SIGCHLD, &ignore, &old);
    const auto before = Clock::now();
    const auto unwaited = run_hook(script(keep + "exit 0"), document, bytes);
    const auto took = Clock::now() - before;
    ::sigaction(SIGCHLD, &old, nullptr);
    kill_grandchild();
    EXPECT_EQ(unwaited ? std::string() : unwaited.error().one_line(),
              "could not wait for it: No child processes (os error 10)");
    return took;
  })) << "SIGCHLD ignored";
}

// Whether process `pid` still runs: it has not ended, or ended and waits to be reaped.
bool is_running(const std::string& pid) {
  const std::string stat = test::read_file("/proc/" + pid + "/stat");
  const auto state = stat.rfind(") ");
  return state != std::string::npos && stat.substr(state + 2, 1) != "Z";
}

// At the time-out the hook is stopped with everything it started, which would otherwise hold
// the program's standard error open.
TEST(RunHook, ATimeOutStopsWhatTheHookStartedToo) {
  test::TempDir dir;
  const auto document = document_in(dir);
  const auto stopped =
      run_hook(script("(sleep 20) & echo $! > grandchild; sleep 100", 1), document, "{}");
  EXPECT_EQ(stopped ? std::string() : stopped.error().message,
            "did not finish within 1s and was stopped");
  EXPECT_FALSE(has_unreaped_child());
  const std::string grandchild = test::read_file(dir.path() / "grandchild");
  ASSERT_FALSE(grandchild.empty());
  const std::string pid = grandchild.substr(0, grandchild.find('\n'));
  // SIGKILL has been sent when run_hook returns; the kernel may take a moment to carry it out.
  for (int i = 0; i < 100 && is_running(pid); ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(is_running(pid));
  if (is_running(pid)) {
    ::kill(std::stoi(pid), SIGKILL);
  }
}

TEST(HookFailures, NameOrderSelectionAndFailureLines) {
  test::TempDir dir;
  const auto log = (dir.path() / "ran").string();
  const auto hook = [&](const std::string& name, const std::string& tail,
                        std::vector<config::HookEvent> on) {
    return config::Hook{command({"sh", "-c", "echo " + name + " >> " + log + "; " + tail, "sh"}, 10,
                                std::move(on))};
  };
  using enum config::HookEvent;
  const config::Hooks hooks{
      {"b", hook("b", "echo b-err >&2", {Opened, Submitted})},
      {"a", hook("a", "exit 4", {Opened})},
      {"c", hook("c", "", {})},
      {"d", hook("d", "", {Submitted})},
  };
  HookDocument document = document_in(dir);
  document.event = Opened;
  {
    Redirect err(STDERR_FILENO, dir.path() / "first-stderr");
    EXPECT_EQ(hook_failures(hooks, document), std::vector<std::string>{"hook a: exit status: 4"});
  }
  EXPECT_EQ(test::read_file(log), "a\nb\n");

  // Through the event runner: the failure lines come after every hook has run.
  HookContext context{
      .hooks = hooks,
      .vcs = "git",
      .repo_root = dir.path().string(),
      .root_dir = dir.path(),
      .speller = std::make_shared<spelling::SpellChecker>(spelling::open_spell_checker({}))};
  {
    Redirect err(STDERR_FILENO, dir.path() / "stderr");
    run_hooks_for_event(context, Opened, std::nullopt, std::nullopt);
    run_hooks_for_event(context, Cancelled, std::nullopt, std::nullopt);
    run_hooks_for_event(HookContext{}, Opened, std::nullopt, std::nullopt);
  }
  EXPECT_EQ(test::read_file(dir.path() / "stderr"), "b-err\ndrevik: hook a: exit status: 4\n");
  EXPECT_EQ(test::read_file(log), "a\nb\na\nb\n");
}

TEST(SignalName, OwnTable) {
  EXPECT_EQ(signal_name(1), "SIGHUP");
  EXPECT_EQ(signal_name(9), "SIGKILL");
  EXPECT_EQ(signal_name(29), "SIGIO");
  EXPECT_EQ(signal_name(31), "SIGSYS");
  EXPECT_EQ(signal_name(0), "");
  EXPECT_EQ(signal_name(32), "");
}

}  // namespace
}  // namespace drevik::hooks
