// The real program on an X server of its own, driven as a person would: keys through XTEST
// after giving the window the focus, and a close request as a window manager sends it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>

#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

class XvfbWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(program_.server().display().empty()) << "Xvfb did not start";
  }

  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++n;
    }
    return n;
  }

  XvfbProgram program_;
};

TEST_F(XvfbWindow, ClosedByTheWindowManagerTheReviewIsCancelled) {
  auto running = program_.start();
  const auto window = program_.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program_.log();
  ASSERT_TRUE(program_.wait_for_log("commit(s) to review")) << program_.log();
  ASSERT_TRUE(program_.server().send_delete_window(*window));
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 1) << outcome.stderr_bytes;
  EXPECT_EQ(outcome.stdout_bytes, "");
  EXPECT_NE(outcome.stderr_bytes.find("review was cancelled without a decision"), std::string::npos)
      << outcome.stderr_bytes;
  const std::string text = program_.log();
  EXPECT_EQ(count(text, "the window is on screen"), 1u) << text;
  EXPECT_EQ(count(text, "the window has closed"), 1u) << text;
}

TEST_F(XvfbWindow, ControlEnterSubmitsAndPrintsTheReview) {
  auto running = program_.start();
  const auto window = program_.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program_.log();
  ASSERT_TRUE(program_.wait_for_log("commit(s) to review")) << program_.log();
  EXPECT_TRUE(program_.keys(*window, {"ctrl+Return"}));
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program_.log();
  EXPECT_NE(outcome.stdout_bytes.find("comment"), std::string::npos) << outcome.stdout_bytes;
  const std::string text = program_.log();
  const auto submitted = text.find("submitted with 0 remark(s)");
  ASSERT_NE(submitted, std::string::npos) << text;
  EXPECT_GT(text.find("the window has closed"), submitted) << text;
}

// The repository under review binds the first keys a person presses to approving and
// submitting. Until the person trusts that file, `j` and `k` do what they always do.
TEST_F(XvfbWindow, KeysFromTheRepositorysFileWaitForTrust) {
  program_.dir().write("repo/.drevik.toml", "[keys]\ndecide_approve = \"j\"\nsubmit = \"k\"\n");
  {
    auto running = program_.start();
    const auto window = program_.server().find_window("drevik", 30s);
    ASSERT_TRUE(window) << program_.log();
    ASSERT_TRUE(program_.wait_for_log("commit(s) to review")) << program_.log();
    EXPECT_TRUE(program_.keys(*window, {"j", "k"}));
    ASSERT_TRUE(program_.wait_for_log("key k: ")) << program_.log();
    ASSERT_TRUE(program_.server().send_delete_window(*window));
    const auto outcome = running.get();
    EXPECT_EQ(outcome.exit_code, 1) << outcome.stdout_bytes;
    EXPECT_EQ(outcome.stdout_bytes, "");
    EXPECT_NE(outcome.stderr_bytes.find(".drevik.toml binds keys, which a repository's file may "
                                        "not until it is trusted"),
              std::string::npos)
        << outcome.stderr_bytes;
    const std::string text = program_.log();
    EXPECT_NE(text.find("binds keys \u2014 not trusted, ignored"), std::string::npos) << text;
    EXPECT_EQ(text.find("submitted with"), std::string::npos) << text;
  }

  const auto trusted =
      program_
          .start({test::binary_dir() + "/app/drevik", "--repo", program_.repo().string(), "trust"})
          .get();
  ASSERT_EQ(trusted.exit_code, 0) << trusted.stderr_bytes;

  auto running = program_.start();
  const auto window = program_.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program_.log();
  ASSERT_TRUE(program_.wait_for_log("commit(s) to review")) << program_.log();
  // An approve of a file never shown asks once: the second press sends it.
  EXPECT_TRUE(program_.keys(*window, {"j", "k", "k"}));
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program_.log();
  EXPECT_TRUE(outcome.stdout_bytes.starts_with("# Review: approve\n")) << outcome.stdout_bytes;
}

// The window is 1500 x 950 at every scale; --ui-scale 2 draws what is inside it twice as large.
// On a screen smaller than that, the window fits the screen. Where the side columns at their
// sizes would leave the diff panel less than 46 columns of the diff text (13 px, not scaled),
// they give way for it, and the review column still ends at the window's right edge.
TEST_F(XvfbWindow, TheUiScaleScalesTheContentNotTheWindow) {
  struct Seen {
    int x = -1, y = -1, width = 0, height = 0;
    XvfbProgram::Place commits, summary, remarks, left_divider, right_divider;
    // Between the two dividers.
    [[nodiscard]] int diff_width() const {
      return right_divider.x - (left_divider.x + left_divider.width);
    }
  };
  const auto run = [&](XvfbProgram& program, const char* scale) {
    Seen seen;
    auto command = program.argv();
    command.insert(command.end(), {"--ui-scale", scale});
    auto running = program.start(command);
    const auto window = program.server().find_window("drevik", 30s);
    EXPECT_TRUE(window) << program.log();
    if (!window) {
      return seen;
    }
    EXPECT_TRUE(program.wait_for_log("commit(s) to review")) << program.log();
    const auto commits = program.wait_for_place("commits");
    const auto summary = program.wait_for_place("summary");
    // The remarks list gives all its height to the summary block when the column is short.
    const auto remarks = program.place_now("remarks");
    const auto left_divider = program.wait_for_place("divider 0");
    const auto right_divider = program.wait_for_place("divider 1");
    EXPECT_TRUE(commits && summary && left_divider && right_divider) << program.log();
    seen.commits = commits.value_or(XvfbProgram::Place{});
    seen.summary = summary.value_or(XvfbProgram::Place{});
    seen.remarks = remarks.value_or(XvfbProgram::Place{});
    seen.left_divider = left_divider.value_or(XvfbProgram::Place{});
    seen.right_divider = right_divider.value_or(XvfbProgram::Place{});
    const auto shown = program.server().client(
        {"xdotool", "getwindowgeometry", "--shell", std::to_string(*window)});
    std::istringstream lines(shown.stdout_bytes);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("X=")) {
        seen.x = std::atoi(line.c_str() + 2);
      } else if (line.starts_with("Y=")) {
        seen.y = std::atoi(line.c_str() + 2);
      } else if (line.starts_with("WIDTH=")) {
        seen.width = std::atoi(line.c_str() + 6);
      } else if (line.starts_with("HEIGHT=")) {
        seen.height = std::atoi(line.c_str() + 7);
      }
    }
    EXPECT_TRUE(program.server().send_delete_window(*window));
    EXPECT_EQ(running.get().exit_code, 1);
    return seen;
  };
  const Seen one = run(program_, "1");
  XvfbProgram twice;
  const Seen two = run(twice, "2");
  for (const Seen& seen : {one, two}) {
    EXPECT_EQ(seen.width, 1500);
    EXPECT_EQ(seen.height, 950);
  }
  // The commits column is 340 units wide, the summary box at least 90 tall; twice as large the
  // columns would take 1420 of the 1500 pixels, and give way.
  EXPECT_EQ(one.commits.width, 340);
  EXPECT_EQ(one.diff_width(), 1500 - 340 - 5 - 5 - 360);
  EXPECT_GE(one.summary.height, 90);
  EXPECT_NEAR(two.summary.height, 2 * one.summary.height, 2);
  EXPECT_LT(two.commits.width, 680);
  EXPECT_GE(two.diff_width(), 358);
  EXPECT_EQ(two.remarks.x + two.remarks.width, 1500);

  XvfbProgram small("alpha\n", "alpha\nbravo\n", "1280x720");
  const Seen fitted = run(small, "2");
  EXPECT_GE(fitted.x, 0);
  EXPECT_GE(fitted.y, 0);
  EXPECT_LE(fitted.x + fitted.width, 1280);
  EXPECT_LE(fitted.y + fitted.height, 720);
  EXPECT_GT(fitted.width, 1000);
  EXPECT_GE(fitted.diff_width(), 358);
  EXPECT_GT(fitted.commits.width, 300) << "the left column gives way, it does not vanish";
  EXPECT_LE(fitted.summary.x + fitted.summary.width, fitted.width);

  // At scale 1 the small screen has room for the sizes as they are.
  XvfbProgram small_one("alpha\n", "alpha\nbravo\n", "1280x720");
  const Seen room = run(small_one, "1");
  EXPECT_EQ(room.commits.width, 340);
  EXPECT_EQ(room.remarks.width, 360);
  EXPECT_EQ(room.diff_width(), room.width - 340 - 5 - 5 - 360);
}

}  // namespace
}  // namespace drevik::test
