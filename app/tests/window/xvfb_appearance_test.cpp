// The real program on an X server of its own, with a stand-in settings portal on a private
// session bus: the window's look follows the desktop, and a portal that never answers holds up
// neither the keys nor the exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "support/temp_dir.hpp"
#include "vcs/vcs_fixtures.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

const std::string drevik_path = DREVIK_BINARY_DIR "/app/drevik";

class XvfbAppearance : public ::testing::Test {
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

  // Starts drevik on the repository under a stand-in portal set up with `portal_args`.
  std::future<process::Outcome> start(const std::vector<std::string>& portal_args) {
    const std::string home = dir_.path().string();
    std::vector<std::string> argv = {"dbus-run-session", "--", "/usr/bin/python3",
                                     DREVIK_FIXTURES "/portal/portal.py"};
    argv.insert(argv.end(), portal_args.begin(), portal_args.end());
    argv.insert(argv.end(), {"--", drevik_path, "--repo", (dir_.path() / "repo").string(), "--log",
                             log_path()});
    process::Options options{.argv = argv,
                             .env = {{"HOME", home},
                                     {"XDG_CONFIG_HOME", home + "/config"},
                                     {"XDG_STATE_HOME", home + "/state"},
                                     {"XDG_CACHE_HOME", home + "/cache"},
                                     {"DISPLAY", server_.display()},
                                     {"QT_QPA_PLATFORM", ""},
                                     {"WAYLAND_DISPLAY", ""}},
                             .timeout = 90s};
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

  // The look the window tells the window manager: "dark", "light", or empty when unset.
  std::string variant(std::uint32_t window) const {
    const auto props =
        server_.client({"xprop", "-id", std::to_string(window), "_GTK_THEME_VARIANT"});
    for (const char* word : {"\"dark\"", "\"light\""}) {
      if (props.stdout_bytes.find(word) != std::string::npos) {
        return std::string(word + 1, std::strlen(word) - 2);
      }
    }
    return {};
  }

  bool wait_for_variant(std::uint32_t window, const std::string& want) const {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      if (variant(window) == want) {
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  void submit(std::uint32_t window) const {
    EXPECT_TRUE(
        server_.client({"xdotool", "windowfocus", "--sync", std::to_string(window)}).success());
    EXPECT_TRUE(server_.client({"xdotool", "key", "ctrl+Return"}).success());
  }

  Xvfb server_;
  TempDir dir_;
};

TEST_F(XvfbAppearance, ASilentPortalLeavesTheWindowDarkTakingKeysAndEndingAtOnce) {
  auto running =
      start({"--never-answer", "--value", "org.freedesktop.appearance", "color-scheme", "u", "2"});
  const auto window = server_.find_window("drevik", 30s);
  ASSERT_TRUE(window) << log();
  ASSERT_TRUE(wait_for_log("commit(s) to review")) << log();
  EXPECT_EQ(variant(*window), "dark");
  // By now the start-up reading, the window's own re-reading and the listener all wait on the
  // portal; the keys must still come through.
  std::this_thread::sleep_for(1s);
  const auto pressed = std::chrono::steady_clock::now();
  submit(*window);
  const auto outcome = running.get();
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, 15s) << "the exit waited for the bus";
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << log();
  EXPECT_NE(log().find("submitted with 0 remark(s)"), std::string::npos) << log();
  EXPECT_EQ(log().find("not created in the main() thread"), std::string::npos) << log();
  EXPECT_EQ(outcome.stderr_bytes.find("QDBus"), std::string::npos) << outcome.stderr_bytes;
}

TEST_F(XvfbAppearance, TheWindowFollowsTheDesktopsThemeChanges) {
  const std::string change = (dir_.path() / "change").string();
  auto running =
      start({"--value", "org.freedesktop.appearance", "color-scheme", "u", "2", "--change-on",
             change, "--then", "org.freedesktop.appearance", "color-scheme", "u", "1"});
  const auto window = server_.find_window("drevik", 30s);
  ASSERT_TRUE(window) << log();
  EXPECT_TRUE(wait_for_variant(*window, "light")) << variant(*window);
  dir_.write("change", "");
  EXPECT_TRUE(wait_for_variant(*window, "dark")) << variant(*window);
  submit(*window);
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << log();
}

}  // namespace
}  // namespace drevik::test
