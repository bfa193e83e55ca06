// The real program on an X server of its own, driven as a person would: keys through XTEST
// after giving the window the focus, and a close request as a window manager sends it.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/temp_dir.hpp"
#include "vcs/vcs_fixtures.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

const std::string drevik_path = DREVIK_BINARY_DIR "/app/drevik";

class XvfbWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
    const auto repo = dir_.path() / "repo";
    std::filesystem::create_directories(repo);
    git(repo, {"init", "-q", "-b", "master"});
    dir_.write("repo/a.txt", "alpha\n");
    git(repo, {"add", "-A"});
    git(repo, {"commit", "-q", "-m", "base"});
    git(repo, {"checkout", "-q", "-b", "work"});
    dir_.write("repo/a.txt", "alpha\nbravo\n");
    git(repo, {"commit", "-q", "-am", "more"});
  }

  // Starts drevik on the repository; its outcome arrives when it ends.
  std::future<process::Outcome> start() {
    const std::string home = dir_.path().string();
    process::Options options{
        .argv = {drevik_path, "--repo", (dir_.path() / "repo").string(), "--log", log_path()},
        .env = {{"HOME", home},
                {"XDG_CONFIG_HOME", home + "/config"},
                {"XDG_STATE_HOME", home + "/state"},
                {"XDG_CACHE_HOME", home + "/cache"},
                {"DISPLAY", server_.display()},
                {"QT_QPA_PLATFORM", ""},
                {"WAYLAND_DISPLAY", ""}},
        .timeout = 60s};
    return std::async(std::launch::async, [options] {
      auto outcome = process::run(options);
      return outcome ? *outcome : process::Outcome{};
    });
  }

  std::string log_path() const { return (dir_.path() / "run.log").string(); }
  std::string log() const { return read_file(log_path()); }

  bool wait_for_log(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      if (log().find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  static std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++n;
    }
    return n;
  }

  Xvfb server_;
  TempDir dir_;
};

TEST_F(XvfbWindow, ClosedByTheWindowManagerTheReviewIsCancelled) {
  auto running = start();
  const auto window = server_.find_window("drevik", 30s);
  ASSERT_TRUE(window) << log();
  ASSERT_TRUE(wait_for_log("commit(s) to review")) << log();
  ASSERT_TRUE(server_.send_delete_window(*window));
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 1) << outcome.stderr_bytes;
  EXPECT_EQ(outcome.stdout_bytes, "");
  EXPECT_NE(outcome.stderr_bytes.find("review was cancelled without a decision"), std::string::npos)
      << outcome.stderr_bytes;
  const std::string text = log();
  EXPECT_EQ(count(text, "the window is on screen"), 1u) << text;
  EXPECT_EQ(count(text, "the window has closed"), 1u) << text;
}

TEST_F(XvfbWindow, ControlEnterSubmitsAndPrintsTheReview) {
  auto running = start();
  const auto window = server_.find_window("drevik", 30s);
  ASSERT_TRUE(window) << log();
  ASSERT_TRUE(wait_for_log("commit(s) to review")) << log();
  const std::string id = std::to_string(*window);
  EXPECT_TRUE(server_.client({"xdotool", "windowfocus", "--sync", id}).success());
  EXPECT_TRUE(server_.client({"xdotool", "key", "ctrl+Return"}).success());
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << log();
  EXPECT_NE(outcome.stdout_bytes.find("comment"), std::string::npos) << outcome.stdout_bytes;
  const std::string text = log();
  const auto submitted = text.find("submitted with 0 remark(s)");
  ASSERT_NE(submitted, std::string::npos) << text;
  EXPECT_GT(text.find("the window has closed"), submitted) << text;
}

}  // namespace
}  // namespace drevik::test
