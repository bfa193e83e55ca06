// A remark written on the real program under an X server of its own: a file opened, a line
// commented on, the remark typed into the draft box through XTEST, filed and submitted with
// Ctrl+Enter; the printed review and the progress store hold it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "cache/notebook.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

TEST(XvfbRemark, TypedIntoTheDraftBoxFiledAndPrinted) {
  const XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  auto running = program.start(program.argv(), 90s);
  const auto window = program.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program.log();
  ASSERT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
  const std::string body = "naïve — use ß here";
  // ï, ß (Latin-1 keysyms) and the em dash (a Unicode keysym) on keys of their own, before any
  // key is pressed: the program sees the new mapping ahead of the keys that follow it.
  ASSERT_TRUE(program.server().map_keysyms({0xef, 0xdf, 0x1002014}));
  // The first file, the diff panel, and a remark on the cursor's line.
  ASSERT_TRUE(program.keys(*window, {"bracketright"}));
  ASSERT_TRUE(program.wait_for_log("a.txt opened")) << program.log();
  ASSERT_TRUE(program.keys(*window, {"c"}));
  // The pass that handled c focused the draft box it shows.
  ASSERT_TRUE(program.wait_for_log("key c: comment")) << program.log();
  ASSERT_TRUE(program.wait_for_place("draft")) << program.log();
  EXPECT_TRUE(program.server().client({"xdotool", "type", "--delay", "40", body}).success());
  // The first Ctrl+Enter files the remark. The second, right after it, only asks on the key-hint
  // bar: a press meant for the remark does not end the review. The third submits it.
  ASSERT_TRUE(program.keys(*window, {"ctrl+Return"}));
  ASSERT_TRUE(program.wait_for_log("key Ctrl+Enter: submit")) << program.log();
  ASSERT_TRUE(program.wait_for_no_place("draft")) << program.log();
  ASSERT_TRUE(program.keys(*window, {"ctrl+Return"}));
  ASSERT_TRUE(program.wait_for_log_count("key Ctrl+Enter: submit", 2)) << program.log();
  ASSERT_TRUE(program.wait_for_log(
      "press Ctrl+Enter again to submit the review as comment, with no summary"))
      << program.log();
  EXPECT_EQ(program.log().find("submitted with"), std::string::npos) << program.log();
  ASSERT_TRUE(program.keys(*window, {"ctrl+Return"}));

  const auto outcome = running.get();
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program.log();
  EXPECT_NE(outcome.stdout_bytes.find(body), std::string::npos)
      << outcome.stdout_bytes << program.log();
  EXPECT_NE(program.log().find("submitted with 1 remark(s)"), std::string::npos) << program.log();

  const auto db = program.progress_db();
  ASSERT_TRUE(db);
  auto connection = cache::open_progress_db(*db);
  ASSERT_TRUE(connection) << connection.error().one_line();
  const auto notes = cache::read_notes(*connection);
  ASSERT_TRUE(notes) << notes.error().one_line();
  ASSERT_EQ(notes->rows.size(), 1U);
  EXPECT_EQ(notes->rows.front().body, body);
}

}  // namespace
}  // namespace drevik::test
