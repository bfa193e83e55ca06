// The real program on an X server of its own: a file's diff opened, read and ticked off with the
// keyboard alone, then the review submitted.
#include <gtest/gtest.h>

#include <chrono>

#include "cache/notebook.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// Waits for the started program's window and its commit keyed, then opens the first file; the
// window, or none when a step failed.
std::optional<std::uint32_t> open_first_file(const XvfbProgram& program) {
  const auto window = program.server().find_window("drevik", 30s);
  if (!window || !program.wait_for_log("commit 0 keyed") ||
      !program.keys(*window, {"bracketright"})) {
    return std::nullopt;
  }
  return window;
}

TEST(XvfbDiff, AHunkTickedFromTheKeyboardIsStoredAndTheReviewPrinted) {
  const XvfbProgram program("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n",
                            "one\ntwo\nthree\nFOUR\nfive\nsix\nseven\neight\nnine\n");
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  auto running = program.start();
  // The first file, the diff panel, two lines down, its hunk ticked, submitted.
  const auto window = open_first_file(program);
  ASSERT_TRUE(window) << program.log();
  ASSERT_TRUE(program.wait_for_log("a.txt opened")) << program.log();
  EXPECT_TRUE(program.keys(*window, {"j", "j", "x", "ctrl+Return"}));
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program.log();
  EXPECT_NE(outcome.stdout_bytes.find("comment"), std::string::npos) << outcome.stdout_bytes;

  // The tick is in the progress store: the hunk's mark, and those of the file, the commit and its
  // message that its only hunk completes (nothing was read before).
  const auto db = program.progress_db();
  ASSERT_TRUE(db);
  auto connection = cache::open_progress_db(*db);
  ASSERT_TRUE(connection) << connection.error().one_line();
  const auto marks = cache::read_mark_keys(*connection);
  ASSERT_TRUE(marks);
  EXPECT_FALSE(marks->empty()) << program.log();
}

TEST(XvfbDiff, AChangeWiderThanASideOpensUnifiedUntilTheSidesHoldIt) {
  const std::string head =
      "    result = configure_the_connection(handle, options.timeout_in_milliseconds, ";
  const std::string body = "one\ntwo\nthree\n" + head;
  const XvfbProgram program(body + "data->set.server_response_timeout)\nfive\n",
                            body + "CURL_EASY_SERVER_RESPONSE_TIMEOUT)\nfive\n", "1920x1080");
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  auto running = program.start();
  const auto window = open_first_file(program);
  ASSERT_TRUE(window) << program.log();
  // The window opens at 1500 px: a side of two would cut the change off.
  ASSERT_TRUE(program.wait_for_log("diff of a.txt laid out unified (widest change 113 columns"))
      << program.log();
  // On the changed line the keys scroll the cut line sideways, unified to its end and back, then
  // side by side a step, to its end and back.
  EXPECT_TRUE(program.keys(*window, {"j", "j", "j", "dollar", "0"}));
  EXPECT_TRUE(program.wait_for_log("key 0: sideways to the line's start")) << program.log();
  EXPECT_NE(program.log().find("key $: sideways to the line's end"), std::string::npos);
  EXPECT_TRUE(program.keys(*window, {"w", "s"}));
  EXPECT_TRUE(program.wait_for_log("diff of a.txt laid out side by side")) << program.log();
  EXPECT_TRUE(program.keys(*window, {"l", "dollar", "Left", "0"}));
  for (const char* line : {"key l: sideways right", "key Left: sideways left"}) {
    EXPECT_TRUE(program.wait_for_log(line)) << line << program.log();
  }
  ASSERT_TRUE(program.server().send_delete_window(*window));
  EXPECT_EQ(running.get().exit_code, 1);
}

// A binary file says what the window cannot show: both sides' sizes and their whole object ids,
// which the log of a single commit does not name.
TEST(XvfbDiff, ABinaryFileNamesItsSidesSizesAndBlobs) {
  // More control bytes than a text with a few of them holds.
  const XvfbProgram program(std::string(64, '\0'), std::string(16, '\x01'));
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  const auto blob = [&](const std::string& revision) {
    std::string id = git(program.repo(), {"rev-parse", revision});
    id.pop_back();
    return id;
  };
  auto running = program.start();
  const auto window = open_first_file(program);
  ASSERT_TRUE(window) << program.log();
  EXPECT_TRUE(
      program.wait_for_log("a.txt opened, 0 hunk(s): binary file: 64 bytes → 16 bytes (blob " +
                           blob("master:a.txt") + " → " + blob("work:a.txt") + ")"))
      << program.log();
  ASSERT_TRUE(program.server().send_delete_window(*window));
  EXPECT_EQ(running.get().exit_code, 1);
}

}  // namespace
}  // namespace drevik::test
