// The settings sheet on the real program under an X server of its own: opened from its tab, drawn
// in the page's colour, and a tick on a row writes the person's configuration file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "window/kit/palette.hpp"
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

  ASSERT_TRUE(program.click(*window, "settings tab")) << program.log();
  // A blank point inside the sheet's box, right of the rows.
  const auto sheet = program.wait_for_place("sheet");
  ASSERT_TRUE(sheet) << program.log();
  const int blank_x = sheet->x + sheet->width - 40;
  const int blank_y = sheet->y + sheet->height / 3;
  EXPECT_TRUE(eventually([&] { return pixel(blank_x, blank_y) == page; }))
      << pixel(blank_x, blank_y);

  // The tick of the first row, "Diff view", writes the value in force.
  ASSERT_TRUE(program.click(*window, "tick view")) << program.log();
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
