// The settings sheet on the real program under an X server of its own: opened from its tab, drawn
// in the page's colour, and a tick on a row writes the person's configuration file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "palette/palette.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// Waits up to 20 s for `ready`.
bool eventually(const std::function<bool()>& ready) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) {
      return true;
    }
    std::this_thread::sleep_for(100ms);
  }
  return ready();
}

TEST(XvfbSettings, TheSheetOpensInThePageColourAndATickWritesTheFile) {
  const XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  auto running = program.start();
  const auto window = program.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program.log();
  ASSERT_TRUE(program.wait_for_log("commit(s) to review")) << program.log();
  const std::string id = std::to_string(*window);
  const auto click = [&](int x, int y) {
    return program.server()
        .client({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y),
                 "click", "1"})
        .success();
  };
  // One pixel of the window, as "#RRGGBB".
  const auto pixel = [&](int x, int y) {
    const auto shot = program.server().client({"import", "-window", id, "-crop",
                                               "1x1+" + std::to_string(x) + "+" + std::to_string(y),
                                               "-depth", "8", "txt:-"});
    // After the header line: "0,0: (r,g,b)  #RRGGBB  srgb(r,g,b)".
    const auto at = shot.stdout_bytes.find("  #");
    return at == std::string::npos ? std::string() : shot.stdout_bytes.substr(at + 2, 7);
  };
  // With no desktop to ask, the window is dark.
  const std::string page =
      palette::dark_palette().background.base.color.name().toUpper().toStdString();

  // The "settings" tab, left of "vcs" at the header's right end.
  ASSERT_TRUE(click(1411, 16));
  // A blank point inside the sheet's box, right of the rows.
  EXPECT_TRUE(eventually([&] { return pixel(1000, 300) == page; })) << pixel(1000, 300);

  // The tick of the first row, "Diff view", writes the value in force.
  ASSERT_TRUE(click(62, 109));
  const std::filesystem::path file = program.home() + "/config/drevik/config.toml";
  EXPECT_TRUE(eventually([&] {
    return std::filesystem::exists(file) && read_file(file).ends_with("view = \"auto\"\n");
  })) << (std::filesystem::exists(file) ? read_file(file) : "no file")
      << program.log();

  ASSERT_TRUE(program.server().send_delete_window(*window));
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 1) << outcome.stderr_bytes;
}

}  // namespace
}  // namespace drevik::test
