// The real program on an X server of its own: a file's diff opened, read and ticked off with the
// keyboard alone, then the review submitted.
#include <gtest/gtest.h>

#include <chrono>

#include "cache/notebook.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

TEST(XvfbDiff, AHunkTickedFromTheKeyboardIsStoredAndTheReviewPrinted) {
  const XvfbProgram program("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n",
                            "one\ntwo\nthree\nFOUR\nfive\nsix\nseven\neight\nnine\n");
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  auto running = program.start();
  const auto window = program.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program.log();
  ASSERT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
  // The first file, the diff panel, two lines down, its hunk ticked, submitted.
  EXPECT_TRUE(program.keys(*window, {"bracketright"}));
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

}  // namespace
}  // namespace drevik::test
