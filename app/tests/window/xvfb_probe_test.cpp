// The real program's pixels on an X server of its own, read from a screenshot of the root
// window: the dividers' rules, the palette's colours in both themes, and the sheet's backdrop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "window/kit/palette.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

struct Rgb {
  int r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
};

Rgb rgb(const QColor& c) { return {c.red(), c.green(), c.blue()}; }

// A screenshot as a binary PPM: its size and its pixels.
struct Shot {
  int width = 0, height = 0;
  std::string pixels;

  static Shot parse(const std::string& ppm) {
    Shot shot;
    std::size_t at = 0;
    // "P6", width, height and the largest value, each after blanks and comments.
    auto token = [&] {
      for (;;) {
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at])) != 0) {
          ++at;
        }
        if (at < ppm.size() && ppm[at] == '#') {
          at = ppm.find('\n', at);
          continue;
        }
        break;
      }
      const std::size_t start = at;
      while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at])) == 0) {
        ++at;
      }
      return ppm.substr(start, at - start);
    };
    if (token() != "P6") {
      return shot;
    }
    const int width = std::atoi(token().c_str());
    const int height = std::atoi(token().c_str());
    if (token() != "255" || at >= ppm.size()) {
      return shot;
    }
    ++at;
    if (ppm.size() - at < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
      return shot;
    }
    shot.width = width;
    shot.height = height;
    shot.pixels = ppm.substr(at);
    return shot;
  }

  [[nodiscard]] Rgb at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
      return {-1, -1, -1};
    }
    const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(x)) *
                   3;
    auto byte = [&](std::size_t k) {
      return static_cast<int>(static_cast<unsigned char>(pixels[k]));
    };
    return {byte(i), byte(i + 1), byte(i + 2)};
  }
};

class XvfbProbe : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
    dir_.write("config/drevik/config.toml",
               std::string("appearance = \"") + (dark() ? "dark" : "light") + "\"\n");
  }

  [[nodiscard]] bool dark() const { return GetParam(); }
  [[nodiscard]] const palette::Palette& colours() const { return palette::palette_for(dark()); }

  [[nodiscard]] std::future<process::Outcome> start() const {
    return program_.start(program_.argv(), 90s);
  }

  // The window's top left corner on the screen.
  [[nodiscard]] std::array<int, 2> origin(std::uint32_t window) const {
    const auto shown =
        server_.client({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)});
    std::array<int, 2> at{0, 0};
    std::istringstream lines(shown.stdout_bytes);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("X=")) {
        at[0] = std::atoi(line.c_str() + 2);
      } else if (line.starts_with("Y=")) {
        at[1] = std::atoi(line.c_str() + 2);
      }
    }
    return at;
  }

  [[nodiscard]] Shot shoot() const {
    const std::string path = (dir_.path() / "shot.ppm").string();
    std::filesystem::remove(path);
    (void)server_.client({"import", "-window", "root", "-depth", "8", path});
    return Shot::parse(read_file(path));
  }

  // Shoots until `ready` holds for the screenshot, for up to 20 seconds.
  [[nodiscard]] Shot shoot_until(const std::function<bool(const Shot&)>& ready) const {
    Shot shot;
    const auto until = std::chrono::steady_clock::now() + 20s;
    do {
      shot = shoot();
      if (shot.width > 0 && ready(shot)) {
        break;
      }
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return shot;
  }

  XvfbProgram program_;
  const Xvfb& server_ = program_.server();
  TempDir& dir_ = program_.dir();
};

TEST_P(XvfbProbe, RulesPaletteAndBackdropOnScreen) {
  auto running = start();
  const auto window = server_.find_window("drevik", 30s);
  ASSERT_TRUE(window);
  const auto [x0, y0] = origin(*window);
  const Rgb rule = rgb(colours().background.strong.color);
  const Rgb page = rgb(colours().background.base.color);
  // Each divider draws its rule along its left edge.
  const auto left = program_.wait_for_place("divider 0");
  const auto right = program_.wait_for_place("divider 1");
  ASSERT_TRUE(left && right) << program_.log();
  const int y = y0 + left->centre_y();
  const int x1 = x0 + left->x;
  const int x2 = x0 + right->x;
  const Shot shot =
      shoot_until([&](const Shot& s) { return s.at(x1, y) == rule && s.at(x2, y) == rule; });
  EXPECT_EQ(shot.at(x1, y), rule);
  EXPECT_EQ(shot.at(x2, y), rule);
  EXPECT_NE(shot.at(x1 + 2, y), rule);
  EXPECT_NE(shot.at(x2 + 2, y), rule);
  // The empty diff panel between them shows the page's own colour.
  EXPECT_EQ(shot.at((x1 + x2) / 2, y), page);

  // The "vcs" tab opens the sheet over the view: the view stays drawn under black at alpha 0.7.
  // The probes lie in the backdrop's padding, outside the sheet's box.
  ASSERT_TRUE(program_.click(*window, "vcs tab")) << program_.log();
  const auto box = program_.wait_for_place("sheet");
  ASSERT_TRUE(box) << program_.log();
  const std::array<std::array<int, 2>, 3> probes{
      {{box->x / 2, box->y / 2}, {box->centre_x(), box->y / 2}, {box->x / 2, box->centre_y()}}};
  const auto dimmed = [&](const Rgb& under, const Rgb& seen) {
    const auto near = [](int was, int now) { return std::abs(now - was * 3 / 10) <= 2; };
    return near(under.r, seen.r) && near(under.g, seen.g) && near(under.b, seen.b);
  };
  const Shot open = shoot_until([&](const Shot& s) {
    return std::ranges::all_of(probes, [&](const auto& p) {
      return dimmed(shot.at(x0 + p[0], y0 + p[1]), s.at(x0 + p[0], y0 + p[1]));
    });
  });
  for (const auto& [x, y1] : probes) {
    EXPECT_TRUE(dimmed(shot.at(x0 + x, y0 + y1), open.at(x0 + x, y0 + y1)))
        << shot.at(x0 + x, y0 + y1) << " under the sheet " << open.at(x0 + x, y0 + y1) << " at "
        << x << ", " << y1;
  }

  // The sheet's box, right of its first line, shows the page's colour in either theme.
  EXPECT_EQ(open.at(x0 + box->x + box->width - 160, y0 + box->y + 16), page);

  ASSERT_TRUE(server_.send_delete_window(*window));
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 1) << outcome.stderr_bytes;
}

INSTANTIATE_TEST_SUITE_P(Themes, XvfbProbe, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& theme) {
                           return theme.param ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace drevik::test
