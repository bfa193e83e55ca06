// The real program on an X server of its own, with a stand-in settings portal on a private
// session bus: the window's look follows the desktop, and a portal that never answers holds up
// neither the keys nor the exit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "support/paths.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

class XvfbAppearance : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start"; }

  // Starts drevik on the repository under a stand-in portal set up with `portal_args`.
  [[nodiscard]] std::future<process::Outcome> start(
      const std::vector<std::string>& portal_args) const {
    std::vector<std::string> wrapper = {"dbus-run-session", "--", "/usr/bin/python3",
                                        (test::fixtures_dir() + "/portal/portal.py")};
    wrapper.insert(wrapper.end(), portal_args.begin(), portal_args.end());
    wrapper.emplace_back("--");
    return program_.start(program_.argv(std::move(wrapper)), 90s);
  }

  [[nodiscard]] std::string log() const { return program_.log(); }
  [[nodiscard]] bool wait_for_log(const std::string& text) const {
    return program_.wait_for_log(text);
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

  void submit(std::uint32_t window) const { EXPECT_TRUE(program_.keys(window, {"ctrl+Return"})); }

  XvfbProgram program_;
  const Xvfb& server_ = program_.server();
  TempDir& dir_ = program_.dir();
};

TEST_F(XvfbAppearance, ASilentPortalLeavesTheWindowDarkTakingKeysAndEndingAtOnce) {
  auto running =
      start({"--never-answer", "--value", "org.freedesktop.appearance", "color-scheme", "u", "2"});
  const auto window = server_.find_window("drevik", 30s);
  ASSERT_TRUE(window) << log();
  ASSERT_TRUE(wait_for_log("commit(s) to review")) << log();
  EXPECT_TRUE(wait_for_variant(*window, "dark")) << variant(*window);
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
