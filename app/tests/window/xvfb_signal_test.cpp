// The real program on an X server of its own, ended from outside: by a signal, which closes the
// window as a close does, and by the display going away.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "cache/notebook.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// The process that shows `window`, as the window says.
pid_t window_pid(const Xvfb& server, std::uint32_t window) {
  const auto found = server.client({"xdotool", "getwindowpid", std::to_string(window)});
  return found.success() ? static_cast<pid_t>(std::stol(found.stdout_bytes)) : -1;
}

// A tick and a remark, then each signal that ends a run: the review is cancelled as a closed
// window's is, with the "cancelled" hooks, and the tick and the remark stay stored.
TEST(XvfbSignal, ASignalEndsTheReviewAsAClose) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    const auto marker = program.dir().path() / "cancelled";
    program.dir().write("config/drevik/config.toml",
                        "[hooks.note]\nkind = \"command\"\non = [\"cancelled\"]\n"
                        "command = [\"touch\", \"" +
                            marker.string() + "\"]\n");
    auto running = program.start(program.argv(), 90s);
    const auto window = program.server().find_window("drevik", 30s);
    ASSERT_TRUE(window) << program.log();
    ASSERT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
    ASSERT_TRUE(program.keys(*window, {"bracketright"}));
    ASSERT_TRUE(program.wait_for_log("a.txt opened")) << program.log();
    ASSERT_TRUE(program.keys(*window, {"x"}));
    ASSERT_TRUE(program.wait_for_log("key x:")) << program.log();
    ASSERT_TRUE(program.keys(*window, {"c"}));
    ASSERT_TRUE(program.wait_for_log("key c:")) << program.log();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(program.server().client({"xdotool", "type", "--delay", "40", "kept"}).success());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(program.keys(*window, {"ctrl+Return"}));
    ASSERT_TRUE(program.wait_for_log("key Ctrl+Enter:")) << program.log();

    const pid_t pid = window_pid(program.server(), *window);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, signal), 0);
    const auto outcome = running.get();
    EXPECT_EQ(outcome.exit_code, 1) << signal << ": " << outcome.stderr_bytes << program.log();
    EXPECT_EQ(outcome.stderr_bytes, "Error: review was cancelled without a decision\n") << signal;
    EXPECT_NE(program.log().find("ended: the window was closed without a decision"),
              std::string::npos)
        << program.log();
    EXPECT_TRUE(std::filesystem::exists(marker)) << signal << "\n" << program.log();

    const auto db = program.progress_db();
    ASSERT_TRUE(db);
    auto connection = cache::open_progress_db(*db);
    ASSERT_TRUE(connection) << connection.error().one_line();
    const auto notes = cache::read_notes(*connection);
    ASSERT_TRUE(notes) << notes.error().one_line();
    ASSERT_EQ(notes->rows.size(), 1U) << signal;
    EXPECT_EQ(notes->rows.front().body, "kept") << signal;
    const auto marks = cache::read_mark_keys(*connection);
    ASSERT_TRUE(marks) << marks.error().one_line();
    EXPECT_FALSE(marks->empty()) << signal;
  }
}

// A `git` the program gave up waiting for (a `show` that hangs) does not outlive the program.
TEST(XvfbSignal, VcsCommandsStillRunningEndWithTheProgram) {
  XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  const auto pids = program.dir().path() / "pids";
  std::filesystem::create_directories(pids);
  const auto bin = program.dir().path() / "bin";
  program.dir().write("bin/git",
                      "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in show|cat-file) "
                      "echo $$ > \"" +
                          pids.string() +
                          "/$$\"; exec sleep 600 ;; "
                          "esac; done\nexec /usr/bin/git \"$@\"\n");
  std::filesystem::permissions(bin / "git", std::filesystem::perms::owner_all);
  auto running =
      program.start(program.argv({"env", "PATH=" + bin.string() + ":/usr/bin:/bin"}), 60s);
  const auto window = program.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program.log();
  ASSERT_TRUE(XvfbProgram::eventually([&] { return !std::filesystem::is_empty(pids); }));
  const pid_t pid = program.pid_of_window(*window);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(running.get().exit_code, 1) << program.log();
  EXPECT_NE(program.log().find("child process(es) still running"), std::string::npos)
      << program.log();
  // Gone, or a zombie left to be reaped by whoever adopted it: no longer running either way.
  const auto running_still = [](const std::string& hung) {
    const std::string stat = read_file("/proc/" + hung + "/stat");
    const auto state = stat.rfind(") ");
    return state != std::string::npos && stat[state + 2] != 'Z';
  };
  for (const auto& entry : std::filesystem::directory_iterator(pids)) {
    const std::string hung = entry.path().filename().string();
    EXPECT_FALSE(running_still(hung)) << "still running: " << hung;
    if (running_still(hung)) {
      (void)::kill(std::stoi(hung), SIGKILL);
    }
  }
}

// The display going away ends the run with the window's error on standard error.
TEST(XvfbSignal, ALostDisplayIsReported) {
  XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  auto running = program.start(program.argv(), 60s);
  ASSERT_TRUE(program.server().find_window("drevik", 30s)) << program.log();
  ASSERT_TRUE(program.wait_for_log("commit(s) to review")) << program.log();
  program.server().stop();
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.stderr_bytes.rfind(
                "Error: could not open the review window: The X11 connection broke", 0),
            0U)
      << outcome.stderr_bytes;
  EXPECT_NE(program.log().find("ended: could not open the review window: The X11 connection"),
            std::string::npos)
      << program.log();
}

}  // namespace
}  // namespace drevik::test
