// The real program's review column on common screens, at ui_scale 1 and 2, dark and light: the
// summary box whole in the decision and summary block before it has the keyboard, the spelling
// strip in view after a misspelled word and a pause, and after ten lines of summary the box, its
// strip, the caret's line and the picked decision in view together; with two remarks filed, their
// cards drawn in the remarks list beside the block. Places come from the log's place lines; the
// ink is read inside them from screenshots.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ink.hpp"
#include "offscreen_app.hpp"
#include "window/platform/shell.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

struct ColumnCase {
  int width;
  int height;
  double scale;
  const char* appearance;
  // How many of two one-line remark cards the remarks list shows whole beside the block.
  std::size_t whole_cards = 2;
};

// How ctest's list and a failure name the case.
void PrintTo(const ColumnCase& c, std::ostream* out) {
  *out << fmt::format("{}x{} at scale {}, {}", c.width, c.height, c.scale, c.appearance);
}

std::string column_case_name(const testing::TestParamInfo<ColumnCase>& info) {
  return fmt::format("w{}x{}_s{}_{}", info.param.width, info.param.height,
                     static_cast<int>(info.param.scale), info.param.appearance);
}

// What the log says is on screen now: the registry's places by id, the one-line texts by text.
struct ColumnScreen {
  std::map<std::string, QRect> places;
  std::multimap<std::string, QRect> texts;
  std::size_t lines = 0;  // lines of the log that tell of places

  [[nodiscard]] std::optional<QRect> place(const std::string& id) const {
    const auto at = places.find(id);
    return at == places.end() ? std::nullopt : std::optional(at->second);
  }
  [[nodiscard]] std::optional<QRect> text(const std::string& shown) const {
    const auto at = texts.find(shown);
    return at == texts.end() ? std::nullopt : std::optional(at->second);
  }
};

ColumnScreen column_screen(const std::string& log) {
  ColumnScreen screen;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto mark = line.find("] ");
    if (mark == std::string::npos) {
      continue;
    }
    std::istringstream rest(line.substr(mark + 2));
    std::string kind;
    rest >> kind;
    int x = 0, y = 0, w = 0, h = 0;
    if (kind == "place") {
      ++screen.lines;
      std::string id;
      std::getline(rest, id, ':');
      id.erase(0, 1);
      if (rest >> x >> y >> w >> h) {
        screen.places[id] = QRect(x, y, w, h);
      } else {
        screen.places.erase(id);
      }
    } else if (kind == "shown" || kind == "hidden") {
      ++screen.lines;
      std::string what;
      double size = 0;
      int mono = 0, sheet = 0;
      rest >> what >> x >> y >> w >> h >> size >> mono >> sheet;
      std::string text;
      std::getline(rest, text);
      if (what != "text" || rest.fail() || text.empty()) {
        continue;
      }
      text.erase(0, 1);
      const QRect box(x, y, w, h);
      if (kind == "shown") {
        screen.texts.emplace(text, box);
      } else {
        for (auto [at, end] = screen.texts.equal_range(text); at != end; ++at) {
          if (at->second == box) {
            screen.texts.erase(at);
            break;
          }
        }
      }
    }
  }
  return screen;
}

// The rows of ink inside `box`, each run of rows a band: one line of text.
std::vector<InkRows> column_bands(const QImage& image, const QRect& box, const QColor& fill) {
  std::vector<InkRows> bands;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    const bool inked = !ink_rows(image, QRect(box.left(), y, box.width(), 1), fill).empty();
    if (inked && !bands.empty() && bands.back().bottom == y - 1) {
      bands.back().bottom = y;
    } else if (inked) {
      bands.push_back({y, y});
    }
  }
  return bands;
}

class XvfbReviewColumn : public testing::TestWithParam<ColumnCase> {
 protected:
  void SetUp() override {
    offscreen_app();
    ASSERT_FALSE(program_.server().display().empty()) << "Xvfb did not start";
    program_.dir().write("config/drevik/config.toml", "spell_check = [\"en_US\"]\n");
  }

  // The screen once `ready` holds for it, with a screenshot that shows it: taken again until no
  // place changed while it was taken.
  [[nodiscard]] std::pair<ColumnScreen, QImage> shot_when(
      const std::function<bool(const ColumnScreen&)>& ready) const {
    const std::string path = program_.home() + "/shot.png";
    const auto until = std::chrono::steady_clock::now() + 30s;
    ColumnScreen screen;
    do {
      screen = column_screen(program_.log());
      if (ready(screen)) {
        std::filesystem::remove(path);
        (void)program_.server().client({"import", "-window", "root", "-depth", "8", path});
        if (column_screen(program_.log()).lines == screen.lines) {
          return {screen,
                  QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32)};
        }
      }
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    ADD_FAILURE() << "the screen never showed what was waited for\n" << program_.log();
    return {screen, QImage()};
  }

  // Types `text` into the box that has the keyboard, and waits until every key but the line
  // breaks (which the box takes unlogged) has reached it.
  void type_in_box(const std::string& text) const {
    const std::size_t typed = program_.log_count(": a text box has it");
    ASSERT_TRUE(program_.type(text));
    const auto keys =
        static_cast<std::size_t>(std::ranges::count_if(text, [](char k) { return k != '\n'; }));
    ASSERT_TRUE(program_.wait_for_log_count(": a text box has it", typed + keys)) << program_.log();
  }

  // Whether `box` lies whole inside the decision and summary block as it shows now.
  [[nodiscard]] bool in_block(const ColumnScreen& screen, const std::optional<QRect>& box) const {
    const auto block = screen.place("summary block");
    const ColumnCase& c = GetParam();
    return box && block && block->contains(*box) && box->bottom() < c.height;
  }

  // The program at the case's ui_scale and appearance.
  [[nodiscard]] std::future<process::Outcome> start() const {
    auto argv = program_.argv();
    argv.insert(argv.end(),
                {"--ui-scale", fmt::format("{}", c_.scale), "--appearance", c_.appearance});
    return program_.start(argv, 120s);
  }

  ColumnCase c_ = GetParam();
  XvfbProgram program_{"alpha\n", "alpha\nbravo\n", fmt::format("{}x{}", c_.width, c_.height)};
};

TEST_P(XvfbReviewColumn, KeepsWhatThePersonWritesInView) {
  const ColumnCase& c = c_;
  auto running = start();
  const auto window = program_.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program_.log();
  const QString sans = QString::fromStdString(window::default_font_family());
  QFont font(sans);
  font.setPixelSize(static_cast<int>(std::lround(13 * c.scale)));
  const int frame = static_cast<int>(std::lround(2 * c.scale));

  // Before it has the keyboard: the box whole, its placeholder drawn whole inside it.
  {
    const auto [screen, shot] =
        shot_when([&](const ColumnScreen& s) { return in_block(s, s.place("summary")); });
    const auto box = screen.place("summary");
    ASSERT_TRUE(in_block(screen, box)) << program_.log();
    const QRect inside = box->adjusted(frame, frame, -frame, -frame);
    const InkRows ink = ink_rows(shot, inside, shot.pixelColor(inside.topLeft()));
    ASSERT_FALSE(ink.empty()) << "the placeholder";
    EXPECT_GE(ink.height(), whole_height(font, QStringLiteral("overall notes for the agent")) - 1)
        << "the placeholder is cut";
  }

  // A decision picked other than the first one.
  ASSERT_TRUE(program_.keys(*window, {"D", "r"}));
  ASSERT_TRUE(program_.wait_for_log("key r: decide_changes")) << program_.log();
  const std::string decision = "Request changes  (D r)";
  const auto picked_whole = [&](const ColumnScreen& s) { return in_block(s, s.text(decision)); };

  // The strip shown under the box, laid out for it.
  const auto strip_under_box = [](const ColumnScreen& s) {
    const auto strip = s.text("wierd \u2192");
    const auto box = s.place("summary");
    return strip && box && strip->top() > box->bottom();
  };

  // A misspelled word and a pause: its strip in view with the whole box.
  ASSERT_TRUE(program_.click(*window, "summary"));
  type_in_box("Some wierd");
  {
    const auto [screen, shot] = shot_when(strip_under_box);
    EXPECT_TRUE(in_block(screen, screen.place("summary"))) << program_.log();
    EXPECT_TRUE(in_block(screen, screen.text("wierd \u2192"))) << program_.log();
    EXPECT_TRUE(in_block(screen, screen.text("weird"))) << program_.log();
    EXPECT_TRUE(picked_whole(screen)) << program_.log();
  }

  // Ten lines more, the last one ending misspelled, and a pause: the box, its strip, the caret's
  // line at the foot of the box and the picked decision in view together.
  std::string lines;
  for (int i = 1; i <= 10; ++i) {
    lines += fmt::format("\nline {} of the {}", i, i < 10 ? "note" : "wierd");
  }
  const std::size_t strips = program_.log_count("wierd \u2192");
  type_in_box(lines);
  ASSERT_TRUE(program_.wait_for_log_count("wierd \u2192", strips + 2)) << program_.log();
  const auto [screen, shot] = shot_when(strip_under_box);
  const auto box = screen.place("summary");
  EXPECT_TRUE(in_block(screen, box)) << program_.log();
  EXPECT_TRUE(in_block(screen, screen.text("wierd \u2192"))) << program_.log();
  EXPECT_TRUE(picked_whole(screen)) << program_.log();
  const auto picked = screen.text(decision);
  ASSERT_TRUE(picked);
  EXPECT_FALSE(ink_rows(shot, *picked, shot.pixelColor(picked->topLeft())).empty());
  ASSERT_TRUE(box);
  // The first letters of the lines ("line"), clear of the frame and of the caret at the end of
  // the last one.
  const QRect inside(box->x() + frame, box->y() + frame,
                     static_cast<int>(std::lround(30 * c.scale)), box->height() - 2 * frame);
  const auto bands = column_bands(shot, inside, shot.pixelColor(inside.topLeft()));
  ASSERT_GE(bands.size(), 3u) << "lines of text in the box";
  const double line = 1.3 * 13 * c.scale;
  EXPECT_GE(bands.back().bottom, inside.bottom() - line) << "the caret's line is the last shown";
  EXPECT_LT(bands.back().bottom, inside.bottom()) << "the caret's line is whole";
  // Baseline to baseline over the lines drawn whole.
  std::vector<int> baselines;
  for (const auto& band : bands) {
    if (band.top > inside.top() && band.bottom < inside.bottom()) {
      baselines.push_back(band.bottom);
    }
  }
  ASSERT_GE(baselines.size(), 3u);
  // The middle of the distances between neighbours, past any stray ink under the text.
  std::vector<int> apart;
  for (std::size_t i = 1; i < baselines.size(); ++i) {
    apart.push_back(baselines[i] - baselines[i - 1]);
  }
  std::ranges::nth_element(apart, apart.begin() + static_cast<std::ptrdiff_t>(apart.size() / 2));
  EXPECT_NEAR(apart[apart.size() / 2], line, 0.5 * c.scale + 0.5)
      << "lines are 1.3 times the font's size apart: " << fmt::format("{}", baselines);

  ASSERT_TRUE(program_.server().send_delete_window(*window));
  (void)running.get();
}

TEST_P(XvfbReviewColumn, ShowsTheRemarkCardsBesideTheDecisionBlock) {
  const ColumnCase& c = c_;
  auto running = start();
  const auto window = program_.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program_.log();
  ASSERT_TRUE(program_.keys(*window, {"bracketright"}));
  ASSERT_TRUE(program_.wait_for_log("a.txt opened")) << program_.log();

  // Two remarks on the file's two lines, and a decision picked in the block below them.
  const std::vector<std::string> bodies{"first remark here", "second remark there"};
  for (const std::string& body : bodies) {
    ASSERT_TRUE(program_.keys(*window, {"c"}));
    ASSERT_TRUE(program_.wait_for_place("draft card")) << program_.log();
    type_in_box(body);
    ASSERT_TRUE(program_.keys(*window, {"ctrl+Return"}));
    ASSERT_TRUE(program_.wait_for_no_place("draft card")) << program_.log();
    ASSERT_TRUE(program_.keys(*window, {"j"}));
  }
  ASSERT_TRUE(program_.keys(*window, {"D", "r"}));
  ASSERT_TRUE(program_.wait_for_log("key r: decide_changes")) << program_.log();

  // The cards' texts whole inside the remarks list as it shows now, and drawn: as many as the
  // room holds beside the block, whose summary box stays whole under them.
  const auto card_text = [](const ColumnScreen& s,
                            const std::string& body) -> std::optional<QRect> {
    const auto list = s.place("remarks");
    for (auto [at, end] = s.texts.equal_range(body); list && at != end; ++at) {
      if (list->contains(at->second)) {
        return at->second;
      }
    }
    return std::nullopt;
  };
  const auto cards_in_list = [&](const ColumnScreen& s) {
    return static_cast<std::size_t>(std::ranges::count_if(
        bodies, [&](const std::string& b) { return card_text(s, b).has_value(); }));
  };
  const auto drawn = [&](const QImage& shot, const QRect& box) {
    return box.bottom() < c.height && !ink_rows(shot, box, shot.pixelColor(box.topLeft())).empty();
  };
  {
    const auto [screen, shot] = shot_when([&](const ColumnScreen& s) {
      return cards_in_list(s) >= c.whole_cards && in_block(s, s.place("summary"));
    });
    std::size_t seen = 0;
    for (const std::string& body : bodies) {
      const auto box = card_text(screen, body);
      seen += box && drawn(shot, *box) ? 1u : 0u;
    }
    EXPECT_GE(seen, c.whole_cards) << "remark cards drawn in the list\n" << program_.log();
    EXPECT_TRUE(in_block(screen, screen.place("summary"))) << program_.log();
  }

  // Walked to from the review panel, the last card is shown whole and drawn.
  ASSERT_TRUE(program_.keys(*window, {"ctrl+Tab", "j", "j"}));
  ASSERT_TRUE(program_.wait_for_log_count("key j: row_down", 3)) << program_.log();
  const auto [screen, shot] =
      shot_when([&](const ColumnScreen& s) { return card_text(s, bodies.back()).has_value(); });
  const auto last = card_text(screen, bodies.back());
  ASSERT_TRUE(last) << program_.log();
  EXPECT_TRUE(drawn(shot, *last)) << bodies.back() << " is not drawn";
  EXPECT_TRUE(in_block(screen, screen.place("summary"))) << program_.log();

  ASSERT_TRUE(program_.server().send_delete_window(*window));
  (void)running.get();
}

INSTANTIATE_TEST_SUITE_P(
    Screens, XvfbReviewColumn,
    testing::Values(ColumnCase{1280, 720, 1, "dark"}, ColumnCase{1280, 720, 2, "light", 1},
                    ColumnCase{1366, 768, 1, "light"}, ColumnCase{1366, 768, 2, "dark", 1},
                    ColumnCase{1920, 1080, 1, "light"}, ColumnCase{1920, 1080, 2, "dark"}),
    column_case_name);

}  // namespace
}  // namespace drevik::test
