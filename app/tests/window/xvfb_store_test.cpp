// The real program on an X server of its own with a progress store it can read but not write:
// busy in another program's hands, or on a folder that takes no writes. What an earlier run
// kept still reaches the window and the review, and the window says that nothing is kept.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <thread>

#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

const std::string not_kept_notice =
    "nothing you write is kept: the progress store cannot be written";

// One run up to the window's first commit keyed.
struct StoreRun {
  XvfbProgram& program;
  std::future<process::Outcome> running;
  std::uint32_t window = 0;

  StoreRun(XvfbProgram& p, std::vector<std::string> wrapper, std::vector<std::string> options = {})
      : program(p), running(p.start(with(p.argv(std::move(wrapper)), std::move(options)), 90s)) {
    const auto found = program.server().find_window("drevik", 40s);
    EXPECT_TRUE(found) << program.log();
    window = found.value_or(0);
    EXPECT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
  }

  static std::vector<std::string> with(std::vector<std::string> argv,
                                       std::vector<std::string> options) {
    argv.insert(argv.end(), options.begin(), options.end());
    return argv;
  }

  // A remark typed on a.txt's first line and filed.
  void file_remark(const std::string& text) const {
    const std::size_t opened = program.log_count("a.txt opened");
    ASSERT_TRUE(program.keys(window, {"bracketright"}));
    ASSERT_TRUE(program.wait_for_log_count("a.txt opened", opened + 1)) << program.log();
    const std::size_t typed = program.log_count("a text box has it");
    ASSERT_TRUE(program.keys(window, {"ctrl+Tab", "ctrl+Tab", "c"}));
    ASSERT_TRUE(program.wait_for_place("draft")) << program.log();
    ASSERT_TRUE(program.type(text));
    ASSERT_TRUE(program.wait_for_log_count("a text box has it", typed + text.size()))
        << program.log();
    const std::size_t submits = program.log_count("key Ctrl+Enter: submit");
    ASSERT_TRUE(program.keys(window, {"ctrl+Return"}));
    ASSERT_TRUE(program.wait_for_log_count("key Ctrl+Enter: submit", submits + 1)) << program.log();
  }

  // Ctrl+Enter until the review is sent.
  [[nodiscard]] process::Outcome send() {
    for (int i = 0; i < 3; ++i) {
      (void)program.keys(window, {"ctrl+Return"});
      if (running.wait_for(2s) == std::future_status::ready) {
        break;
      }
    }
    return running.get();
  }
};

// A run with the store as it is that files "kept from before" and is closed.
void file_one_remark(XvfbProgram& program) {
  StoreRun before(program, {});
  before.file_remark("kept from before");
  ASSERT_TRUE(program.server().send_delete_window(before.window));
  EXPECT_EQ(before.running.get().exit_code, 1);
}

// The remarks of a JSON review, each as its ident and its body.
std::vector<std::string> printed_remarks(const nlohmann::json& review) {
  std::vector<std::string> remarks;
  for (const auto& comment : review["comments"]) {
    remarks.push_back(comment["id"].get<std::string>() + " " + comment["body"].get<std::string>());
  }
  return remarks;
}

TEST(XvfbStore, AStoreThatCannotBeWrittenStillGivesBackWhatItHolds) {
  struct Case {
    const char* what;
    // The command the program runs under, given the state folder.
    std::vector<std::string> (*wrapper)(const std::string& state);
  };
  const Case cases[] = {
      {"held by another program throughout",
       [](const std::string& state) -> std::vector<std::string> {
         return {"python3", "-c",
                 "import sqlite3, subprocess, sys\n"
                 "db = sqlite3.connect(sys.argv[1] + '/progress.db', isolation_level=None)\n"
                 "db.execute('BEGIN EXCLUSIVE')\n"
                 "sys.exit(subprocess.call(sys.argv[2:]))",
                 state};
       }},
      {"on a folder that takes no writes",
       [](const std::string& state) -> std::vector<std::string> {
         return {"unshare",
                 "-m",
                 "sh",
                 "-c",
                 "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$@\"",
                 state};
       }},
  };
  for (const Case& c : cases) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    file_one_remark(program);
    const std::string state = program.home() + "/state/drevik";
    auto probe = c.wrapper(state);
    probe.emplace_back("true");
    if (!process::run({.argv = probe, .timeout = 20s}).value_or(process::Outcome{}).success()) {
      GTEST_SKIP() << c.what << ": cannot be made here";
    }
    std::filesystem::remove(program.log_path());
    StoreRun run(program, c.wrapper(state), {"--format", "json"});
    // Said from the start, where the person works.
    EXPECT_TRUE(XvfbProgram::eventually([&] {
      return text_starting(program.log(), not_kept_notice).has_value();
    })) << c.what
        << program.log();
    // A close is held once, and says why on the key-hint bar; the work goes on after it.
    ASSERT_TRUE(program.server().send_delete_window(run.window));
    EXPECT_TRUE(program.wait_for_log("close held once: nothing written is kept")) << program.log();
    EXPECT_TRUE(XvfbProgram::eventually([&] {
      return text_starting(program.log(), "nothing you write is kept: close anyway?").has_value();
    })) << program.log();
    run.file_remark("new one");
    ASSERT_TRUE(program.keys(run.window, {"Escape", "D", "c"}));
    ASSERT_TRUE(program.wait_for_log("key c: decide_comment")) << program.log();
    const auto outcome = run.send();
    ASSERT_EQ(outcome.exit_code, 0) << c.what << outcome.stderr_bytes << program.log();
    EXPECT_EQ(
        outcome.stderr_bytes.rfind("drevik: not writing to the notebook, only reading it: ", 0), 0U)
        << c.what << outcome.stderr_bytes;
    EXPECT_EQ(printed_remarks(nlohmann::json::parse(outcome.stdout_bytes)),
              (std::vector<std::string>{"c1 kept from before", "c2 new one"}))
        << c.what;

    // Two closes in a row end the review.
    std::filesystem::remove(program.log_path());
    StoreRun closed(program, c.wrapper(state));
    ASSERT_TRUE(program.server().send_delete_window(closed.window));
    ASSERT_TRUE(program.wait_for_log("close held once")) << program.log();
    ASSERT_TRUE(program.server().send_delete_window(closed.window));
    EXPECT_EQ(closed.running.wait_for(20s), std::future_status::ready) << program.log();
    EXPECT_EQ(closed.running.get().exit_code, 1) << c.what;
  }
}

// A store busy in another program's hands at start is read, and tried again until it takes
// writes: then the notice goes, and what was written meanwhile (a remark, the decision) is
// stored, so that the next run brings it back beside the remark of the run before.
TEST(XvfbStore, ABusyStoreIsTriedAgainAndKeepsWhatWasWrittenMeanwhile) {
  XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  file_one_remark(program);
  const std::string state = program.home() + "/state/drevik";
  const auto release = program.dir().path() / "release";
  std::filesystem::remove(program.log_path());
  // Held until the test lets go, as a program that holds it for a while.
  StoreRun run(program,
               {"python3", "-c",
                "import os, sqlite3, subprocess, sys, threading, time\n"
                "db = sqlite3.connect(sys.argv[1] + '/progress.db', isolation_level=None,\n"
                "                     check_same_thread=False)\n"
                "db.execute('BEGIN EXCLUSIVE')\n"
                "def let_go():\n"
                "    while not os.path.exists(sys.argv[2]):\n"
                "        time.sleep(0.05)\n"
                "    db.execute('COMMIT')\n"
                "threading.Thread(target=let_go, daemon=True).start()\n"
                "sys.exit(subprocess.call(sys.argv[3:]))",
                state, release.string()});
  EXPECT_TRUE(XvfbProgram::eventually([&] {
    return text_starting(program.log(), not_kept_notice).has_value();
  })) << program.log();
  run.file_remark("written while busy");
  ASSERT_TRUE(program.keys(run.window, {"Escape", "D", "r"}));
  ASSERT_TRUE(program.wait_for_log("key r: decide_changes")) << program.log();
  EXPECT_EQ(program.log().find("the progress store takes writes again"), std::string::npos);
  program.dir().write("release", "");
  ASSERT_TRUE(program.wait_for_log("the progress store takes writes again")) << program.log();
  EXPECT_TRUE(XvfbProgram::eventually([&] {
    return !text_place(program.log(), not_kept_notice).has_value();
  })) << program.log();
  // The store keeps now: a close is not held.
  ASSERT_TRUE(program.server().send_delete_window(run.window));
  EXPECT_EQ(run.running.get().exit_code, 1) << program.log();
  EXPECT_EQ(program.log().find("close held once"), std::string::npos) << program.log();

  StoreRun after(program, {}, {"--format", "json"});
  const auto outcome = after.send();
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program.log();
  const auto review = nlohmann::json::parse(outcome.stdout_bytes);
  EXPECT_EQ(printed_remarks(review),
            (std::vector<std::string>{"c1 kept from before", "c2 written while busy"}));
  EXPECT_EQ(review["decision"], "request_changes") << outcome.stdout_bytes;
}

}  // namespace
}  // namespace drevik::test
