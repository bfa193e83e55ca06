// The real program's texts and stock widgets as a person sees them, dark and light, on an X
// server of its own: the places come from the program's debug log (the widgets the view named,
// every one-line text of the kit, every stock widget), and the ink is read from screenshots of
// the main view, a draft being written, a remark card and its editor, a diff with a pinned hunk
// header, a picture, the settings sheet and the "vcs" sheet.
#include <gtest/gtest.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ink.hpp"
#include "offscreen_app.hpp"
#include "support/git_repo.hpp"
#include "support/paths.hpp"
#include "window/kit/palette.hpp"
#include "window/platform/shell.hpp"
#include "window/png.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// What the program said is on screen.
struct Place {
  std::string kind;  // "place", "text" or "stock"
  QRect box;
  double size = 0;
  bool mono = false;
  bool on_sheet = false;
  std::string name;  // the id, the text or the class
};

// What the log says is shown now: the registry's places ("place {id}: x y w h", "place {id}:
// gone") and the one-line texts and stock widgets ("shown {what}", "hidden {what}").
std::vector<Place> read_places(const std::string& log) {
  std::map<std::string, QRect> named;
  std::multiset<std::string> shown;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto mark = line.find("] ");
    if (mark == std::string::npos) {
      continue;
    }
    const std::string_view rest = std::string_view(line).substr(mark + 2);
    if (rest.starts_with("place ")) {
      const auto colon = rest.find(": ");
      if (colon == std::string_view::npos) {
        continue;
      }
      const std::string id(rest.substr(6, colon - 6));
      std::istringstream in{std::string(rest.substr(colon + 2))};
      int x = 0, y = 0, w = 0, h = 0;
      if (in >> x >> y >> w >> h) {
        named[id] = QRect(x, y, w, h);
      } else {
        named.erase(id);
      }
    } else if (rest.starts_with("shown ")) {
      shown.emplace(rest.substr(6));
    } else if (rest.starts_with("hidden ")) {
      if (const auto at = shown.find(std::string(rest.substr(7))); at != shown.end()) {
        shown.erase(at);
      }
    }
  }
  std::vector<Place> places;
  for (const auto& [id, box] : named) {
    places.push_back({.kind = "place", .box = box, .name = id});
  }
  for (const auto& what : shown) {
    std::istringstream in(what);
    Place p;
    int x = 0, y = 0, w = 0, h = 0;
    in >> p.kind >> x >> y >> w >> h;
    p.box = QRect(x, y, w, h);
    if (p.kind == "text") {
      int mono = 0;
      int on_sheet = 0;
      in >> p.size >> mono >> on_sheet;
      p.mono = mono != 0;
      p.on_sheet = on_sheet != 0;
    }
    in.get();
    std::getline(in, p.name);
    places.push_back(p);
  }
  return places;
}

// How many lines of the log tell of places: the same count before and after a screenshot means
// the screenshot shows the places read.
std::size_t place_lines(const std::string& log) {
  std::size_t n = 0;
  for (const std::string_view mark : {"] place ", "] shown ", "] hidden "}) {
    for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
      ++n;
    }
  }
  return n;
}

class XvfbInk : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    offscreen_app();
    ASSERT_FALSE(server_.display().empty()) << "Xvfb did not start";
    dir_.write("config/drevik/config.toml",
               std::string("appearance = \"") + (dark() ? "dark" : "light") + "\"\n");
    // Beside a.txt: a long file changed far down, whose hunk header is pinned once the view is
    // scrolled into the hunk, and a picture changed.
    const auto root = program_.repo();
    std::string before;
    std::string after;
    for (int n = 1; n <= 120; ++n) {
      before += "line " + std::to_string(n) + "\n";
      after += (n >= 60 && n <= 100 ? "changed gjpqy " : "line ") + std::to_string(n) + "\n";
    }
    git(root, {"checkout", "-q", "master"});
    dir_.write("repo/long.txt", before);
    dir_.write("repo/pic.png", png(24, 16, QColor(200, 40, 40)));
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "--amend", "-m", "base"});
    git(root, {"checkout", "-q", "work"});
    git(root, {"rebase", "-q", "master"});
    dir_.write("repo/long.txt", after);
    dir_.write("repo/pic.png", png(32, 20, QColor(40, 160, 60)));
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "--amend", "-m", "more gjpqy"});
  }

  [[nodiscard]] bool dark() const { return GetParam(); }

  // The places once `ready` holds for them, and a screenshot of the window showing them: taken
  // again until no place changed while it was taken, for up to 20 seconds.
  [[nodiscard]] std::pair<std::vector<Place>, QImage> shot_when(
      const std::function<bool(const std::vector<Place>&)>& ready) const {
    std::vector<Place> places;
    QImage shot;
    const auto until = std::chrono::steady_clock::now() + 20s;
    do {
      const std::string before = program_.log();
      places = read_places(before);
      if (ready(places)) {
        shot = shoot();
        const std::string after = program_.log();
        if (place_lines(after) == place_lines(before)) {
          return {places, shot};
        }
      }
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return {places, shot};
  }

  [[nodiscard]] QImage shoot() const {
    const std::string path = (dir_.path() / "shot.png").string();
    std::filesystem::remove(path);
    (void)server_.client({"import", "-window", std::to_string(window_), "-depth", "8", path});
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  }

  static bool has(const std::vector<Place>& places, const std::string& kind,
                  const std::string& name) {
    return std::ranges::any_of(places,
                               [&](const Place& p) { return p.kind == kind && p.name == name; });
  }

  static QPoint centre_of(const std::vector<Place>& places, const std::string& text) {
    for (const auto& p : places) {
      if (p.kind == "text" && p.name == text) {
        return p.box.center();
      }
    }
    return {};
  }

  // Every one-line text on screen: its ink a pixel clear of its box's top and bottom, and whole.
  void expect_texts_whole(const QImage& shot, const std::vector<Place>& places,
                          const std::string& where) const {
    const QString sans = QString::fromStdString(window::default_font_family());
    // With a sheet open, only what is on it.
    const bool sheet = has(places, "place", "sheet");
    int checked = 0;
    for (const auto& p : places) {
      if (p.kind != "text" || p.box.height() < 4 || !shot.rect().contains(p.box) ||
          p.on_sheet != sheet) {
        continue;
      }
      const QColor fill = shot.pixelColor(p.box.topLeft());
      const test::InkRows ink = test::ink_rows(shot, p.box, fill);
      if (ink.empty()) {
        continue;  // drawn in the fill's own colour, or covered
      }
      ++checked;
      QFont font(p.mono ? QStringLiteral("Liberation Mono") : sans);
      font.setPixelSize(static_cast<int>(std::lround(p.size)));
      const QString text = QString::fromStdString(p.name);
      const std::string what = where + ": \"" + p.name + "\" at " + std::to_string(p.box.y()) +
                               "+" + std::to_string(p.box.height());
      EXPECT_GE(ink.top, p.box.top() + 1) << what << " touches its box's top";
      EXPECT_LE(ink.bottom, p.box.bottom() - 1) << what << " touches its box's bottom";
      EXPECT_GE(ink.height(), test::whole_height(font, text) - 1) << what << " is cut";
    }
    EXPECT_GT(checked, 2) << where;
  }

  // Stock widgets drawn in the theme: dark in the dark theme, light in the light one.
  void expect_stock_in_theme(const QImage& shot, const std::vector<Place>& places,
                             const std::string& where) const {
    int checked = 0;
    for (const auto& p : places) {
      if (p.kind != "stock" || !shot.rect().contains(p.box) || p.box.height() < 8) {
        continue;
      }
      // Inside the frame, clear of the text: a combo box's and a line edit's right end, a check
      // box's square.
      const QPoint probe =
          p.name == "QCheckBox"
              ? QPoint(p.box.left() + 6, p.box.center().y())
              : QPoint(p.box.right() - (p.name == "QComboBox" ? 30 : 4), p.box.top() + 4);
      const int lightness = shot.pixelColor(probe).lightness();
      ++checked;
      if (dark()) {
        EXPECT_LT(lightness, 110) << where << ": " << p.name << " at " << probe.x() << ", "
                                  << probe.y();
      } else {
        EXPECT_GT(lightness, 150) << where << ": " << p.name << " at " << probe.x() << ", "
                                  << probe.y();
      }
    }
    EXPECT_GT(checked, 10) << where;
  }

  XvfbProgram program_{"alpha\n", "alpha\nbravo gjpqy\n"};
  std::uint32_t window_ = 0;
  const Xvfb& server_ = program_.server();
  TempDir& dir_ = program_.dir();
};

TEST_P(XvfbInk, TextsWholeAndStockWidgetsInTheThemeEverywhere) {
  auto running = program_.start(program_.argv(), 120s);
  const auto window = server_.find_window("drevik", 30s);
  ASSERT_TRUE(window) << program_.log();
  window_ = *window;
  ASSERT_TRUE(program_.wait_for_log("commit 0 keyed")) << program_.log();
  const auto click = [&](QPoint at) {
    return program_.click(window_, test::Place{.x = at.x(), .y = at.y(), .width = 1, .height = 1});
  };
  const auto typed = [&](const std::string& text) {
    const std::size_t before = program_.log_count(": a text box has it");
    return program_.type(text) &&
           program_.wait_for_log_count(": a text box has it", before + text.size());
  };

  auto [places, shot] = shot_when([](const auto& p) { return has(p, "place", "commits"); });
  expect_texts_whole(shot, places, "main view");

  // A draft on the first file's line: the draft card, its caption and its buttons.
  ASSERT_TRUE(program_.keys(window_, {"bracketright"}));
  ASSERT_TRUE(program_.wait_for_log("a.txt opened")) << program_.log();
  ASSERT_TRUE(program_.keys(window_, {"c"}));
  std::tie(places, shot) = shot_when([](const auto& p) { return has(p, "place", "draft card"); });
  ASSERT_TRUE(has(places, "place", "draft card")) << program_.log();
  expect_texts_whole(shot, places, "draft");

  // Filed, it is a card with its caption, "edit" and "remove"; "edit" opens its editor.
  ASSERT_TRUE(typed("gjpqy remark"));
  ASSERT_TRUE(program_.keys(window_, {"ctrl+Return"}));
  std::tie(places, shot) = shot_when([](const auto& p) {
    return !has(p, "place", "draft card") && has(p, "text", "edit") && has(p, "text", "remove");
  });
  ASSERT_TRUE(has(places, "text", "edit")) << program_.log();
  expect_texts_whole(shot, places, "remark card");
  ASSERT_TRUE(click(centre_of(places, "edit")));
  std::tie(places, shot) = shot_when([](const auto& p) { return has(p, "place", "draft card"); });
  ASSERT_TRUE(has(places, "place", "draft card")) << program_.log();
  expect_texts_whole(shot, places, "remark editor");
  // Esc leaves the box; again, outside it, it closes the editor.
  ASSERT_TRUE(program_.keys(window_, {"Escape", "Escape"}));
  ASSERT_TRUE(program_.wait_for_no_place("draft card")) << program_.log();

  // The long file, paged down into its hunk: the hunk's header pinned over the top edge, its
  // caption whole and a pixel clear of the header's edges.
  ASSERT_TRUE(program_.keys(window_, {"bracketright"}));
  ASSERT_TRUE(program_.wait_for_log("long.txt opened")) << program_.log();
  ASSERT_TRUE(program_.keys(window_, {"J", "J"}));
  std::tie(places, shot) = shot_when([](const auto& p) { return has(p, "place", "pinned hunk"); });
  ASSERT_TRUE(has(places, "place", "pinned hunk")) << program_.log();
  expect_texts_whole(shot, places, "pinned header");
  for (const auto& p : places) {
    if (p.kind == "place" && p.name == "pinned hunk") {
      const QColor fill = shot.pixelColor(p.box.topLeft() + QPoint(p.box.width() / 2, 0));
      const test::InkRows ink = test::ink_rows(shot, p.box, fill);
      ASSERT_FALSE(ink.empty()) << "the pinned header has no caption";
      EXPECT_GE(ink.top, p.box.top() + 1) << "the pinned caption touches the header's top";
      EXPECT_LE(ink.bottom, p.box.bottom() - 1) << "the pinned caption touches the header's bottom";
    }
  }

  // The picture: its header and controls.
  ASSERT_TRUE(program_.keys(window_, {"bracketright"}));
  ASSERT_TRUE(program_.wait_for_log("pic.png opened")) << program_.log();
  std::tie(places, shot) = shot_when([](const auto& p) {
    return std::ranges::any_of(p, [](const Place& t) {
      return t.kind == "text" && t.name.find("pic.png") != std::string::npos;
    });
  });
  expect_texts_whole(shot, places, "picture");

  // The settings sheet from its tab.
  ASSERT_TRUE(click(centre_of(places, "settings")));
  std::tie(places, shot) = shot_when([](const auto& p) { return has(p, "stock", "QComboBox"); });
  ASSERT_TRUE(has(places, "stock", "QComboBox")) << program_.log();
  expect_texts_whole(shot, places, "settings sheet");
  expect_stock_in_theme(shot, places, "settings sheet");

  // The "vcs" sheet, once a press on the backdrop has closed the settings.
  const auto backdrop = [](const std::vector<Place>& p) {
    for (const auto& place : p) {
      if (place.kind == "place" && place.name == "sheet") {
        return QPoint(place.box.left() / 2, place.box.top() + 20);
      }
    }
    return QPoint(5, 5);
  };
  ASSERT_TRUE(click(backdrop(places)));
  std::tie(places, shot) = shot_when([](const auto& p) { return !has(p, "stock", "QComboBox"); });
  // The tab carries a mark when the sheet has notices (a git older than 2.43 gives one).
  ASSERT_TRUE(click(centre_of(places, has(places, "text", "vcs !") ? "vcs !" : "vcs")));
  std::tie(places, shot) = shot_when([](const auto& p) { return has(p, "text", "copy"); });
  ASSERT_TRUE(has(places, "text", "copy")) << program_.log();
  expect_texts_whole(shot, places, "vcs sheet");

  ASSERT_TRUE(server_.send_delete_window(window_));
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 1) << outcome.stderr_bytes;
}

INSTANTIATE_TEST_SUITE_P(Themes, XvfbInk, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& theme) {
                           return theme.param ? "Dark" : "Light";
                         });

}  // namespace
}  // namespace drevik::test
