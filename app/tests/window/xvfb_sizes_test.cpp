// The real program on common screens, at ui_scale 1 and 2, dark and light: the diff panel's width
// and the layout in force, 15 rows of diff at least, a long rename's two names, the draft card's
// buttons in view and clear of the pinned header, the summary box whole at the start and after ten
// lines, the picked decision in view, and the key-hint bar where it was across a leader key and an
// open draft. Places come from the log's place lines; the ink is looked for inside them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

struct SizesCase {
  int width;
  int height;
  double scale;
  const char* appearance;
  const char* layout;  // the layout button's word
  bool drag = false;   // the window is the default 1500 x 950: drag dividers 0 and 1 to their ends
};

// How ctest's list and a failure name the case.
void PrintTo(const SizesCase& c, std::ostream* out) {
  *out << fmt::format("{}x{} at scale {}, {}, {}{}", c.width, c.height, c.scale, c.appearance,
                      c.layout, c.drag ? ", dividers dragged" : "");
}

std::string sizes_case_name(const testing::TestParamInfo<SizesCase>& info) {
  return fmt::format("w{}x{}_s{}_{}", info.param.width, info.param.height,
                     static_cast<int>(info.param.scale), info.param.appearance);
}

// Whether the screenshot holds, inside `p`, pixels of more than one colour: glyphs drawn there.
bool sizes_has_ink(const XvfbProgram& program, const std::string& shot, const Place& p) {
  const auto colours = program.server().client(
      {"convert", shot, "-crop", fmt::format("{}x{}+{}+{}", p.width, p.height, p.x, p.y), "+repage",
       "-format", "%k", "info:"});
  return colours.success() && std::atoi(colours.stdout_bytes.c_str()) > 1;
}

// A rename of a file whose two paths are too long together for the header at every size.
const std::string sizes_old_path =
    "src/window/model/the_state_of_the_review_window_as_it_was_kept/start_state_of_window.hpp";
const std::string sizes_new_path =
    "src/entry/start_up/the_window_as_the_review_starts_it_from_now_on/window_at_start_up.hpp";

// Whether `inner` lies wholly inside `outer`.
bool sizes_inside(const Place& inner, const Place& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

class XvfbSizes : public testing::TestWithParam<SizesCase> {};

TEST_P(XvfbSizes, TheWindowLeavesTheDiffItsRoomAndKeepsTheWritingInView) {
  const SizesCase& c = GetParam();
  std::string before;
  // Its changed line fits a side of two where the panel is wide enough for two sides at all.
  for (int i = 1; i <= 40; ++i) {
    before += fmt::format("line {} of a file reviewed\n", i);
  }
  std::string after = before;
  after.replace(after.find("line 20 of"), 10, "line twenty of");
  XvfbProgram program(before, after, fmt::format("{}x{}", c.width, c.height));
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  // The commit also renames a file (one line changed), listed after a.txt: the base has it.
  std::string kept;
  for (int i = 1; i <= 12; ++i) {
    kept += fmt::format("int kept_{} = {};\n", i, i);
  }
  (void)git(program.repo(), {"checkout", "-q", "master"});
  program.dir().write("repo/" + sizes_old_path, kept);
  (void)git(program.repo(), {"add", "-A"});
  (void)git(program.repo(), {"commit", "-q", "--amend", "-m", "base"});
  (void)git(program.repo(), {"checkout", "-q", "-B", "work"});
  program.dir().write("repo/a.txt", after);
  std::filesystem::create_directories(program.repo() /
                                      std::filesystem::path(sizes_new_path).parent_path());
  (void)git(program.repo(), {"mv", sizes_old_path, sizes_new_path});
  kept.replace(kept.find("kept_5 = 5"), 10, "kept_5 = 55");
  program.dir().write("repo/" + sizes_new_path, kept);
  (void)git(program.repo(), {"add", "-A"});
  (void)git(program.repo(), {"commit", "-q", "-m", "more"});
  auto argv = program.argv();
  argv.insert(argv.end(), {"--ui-scale", fmt::format("{}", c.scale), "--appearance", c.appearance});
  auto running = program.start(argv, 120s);
  const auto window = program.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program.log();
  ASSERT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
  ASSERT_TRUE(program.keys(*window, {"bracketright"}));
  ASSERT_TRUE(program.wait_for_log("a.txt opened")) << program.log();
  const std::string button = fmt::format("{}  (w s)", c.layout);
  ASSERT_TRUE(program.eventually([&] { return text_place(program.log(), button).has_value(); }))
      << button << "\n"
      << program.log();

  // The diff panel's width, and what the layout button says of it.
  const auto diff = program.wait_for_place("diff");
  ASSERT_TRUE(diff);
  // The review column's title: the block under it starts below.
  const auto remarks = text_place(program.log(), "review · 0 remark(s)");
  ASSERT_TRUE(remarks) << program.log();
  const auto layout_button = text_place(program.log(), button);
  ASSERT_TRUE(layout_button);
  EXPECT_GE(layout_button->x, diff->x);
  EXPECT_LE(layout_button->x + layout_button->width, diff->x + diff->width);
  // Fifteen rows of the diff at least under the file header.
  const auto row = program.wait_for_place("line here");
  ASSERT_TRUE(row && row->height > 0) << program.log();
  EXPECT_GE(diff->height / row->height, 15) << diff->height << " px of rows " << row->height;
  const std::string shot = program.home() + "/shot.png";
  const auto inked = [&](const Place& p) {
    return program.server().client({"import", "-window", "root", shot}).success() &&
           sizes_has_ink(program, shot, p);
  };

  // The rename: the old name, the arrow and the new name each in a place of its own on the
  // title's line, inside the panel, neither cut down to nothing, each with ink.
  ASSERT_TRUE(program.keys(*window, {"bracketright"}));
  ASSERT_TRUE(program.wait_for_log(sizes_new_path + " opened")) << program.log();
  std::optional<Place> old_name;
  std::optional<Place> arrow;
  std::optional<Place> new_name;
  EXPECT_TRUE(program.eventually([&] {
    const std::string log = program.log();
    old_name = text_place(log, sizes_old_path);
    arrow = text_place(log, " \u2192 ");
    new_name = text_place(log, sizes_new_path);
    return old_name && arrow && new_name;
  })) << program.log();
  if (old_name && arrow && new_name) {
    EXPECT_LE(old_name->x + old_name->width, arrow->x);
    EXPECT_LE(arrow->x + arrow->width, new_name->x);
    EXPECT_GE(old_name->x, diff->x);
    EXPECT_LE(new_name->x + new_name->width, diff->x + diff->width);
    const int twelve = static_cast<int>(12 * 7.8 * c.scale);
    for (const Place& name : {*old_name, *new_name}) {
      EXPECT_NEAR(name.centre_y(), arrow->centre_y(), 2);
      EXPECT_GE(name.width, twelve);
      EXPECT_TRUE(inked(name)) << name.x << " " << name.y;
    }
  }
  ASSERT_TRUE(program.keys(*window, {"bracketleft"}));
  ASSERT_TRUE(program.wait_for_log_count("a.txt opened", 2)) << program.log();

  // Dividers 0 and 1 reach the ends of their ranges, 180 and 760 wide.
  const auto drag = [&](int divider, int by) {
    const auto p = program.wait_for_place(fmt::format("divider {}", divider));
    if (!p) {
      return false;
    }
    const std::string w = std::to_string(*window);
    const std::string y = std::to_string(p->centre_y());
    const std::string held = fmt::format("divider {} held", divider);
    const std::size_t held_so_far = program.log_count(held);
    if (!program.server()
             .client({"xdotool", "mousemove", "--window", w, std::to_string(p->centre_x()), y,
                      "mousedown", "1"})
             .success() ||
        !program.wait_for_log_count(held, held_so_far + 1)) {
      return false;
    }
    // The first move only sets where the drag starts; the steps after it move the divider.
    const std::string dragged = fmt::format("divider {} dragged", divider);
    const std::size_t dragged_so_far = program.log_count(dragged);
    if (!program.server()
             .client({"xdotool", "mousemove", "--window", w,
                      std::to_string(p->centre_x() + (by > 0 ? 1 : -1)), y})
             .success() ||
        !program.wait_for_log_count(dragged, dragged_so_far + 1)) {
      return false;
    }
    std::vector<std::string> moves{"xdotool"};
    for (int step = 1; step <= 10; ++step) {
      moves.insert(moves.end(),
                   {"mousemove", "--window", w, std::to_string(p->centre_x() + by * step / 10), y});
    }
    moves.insert(moves.end(), {"mouseup", "1"});
    return program.server().client(moves).success();
  };
  const auto at_x = [&](const std::string& id, int x) {
    return program.eventually([&] {
      const auto p = program.place_now(id);
      return p && p->x == x;
    });
  };
  if (c.drag) {
    const int window_width = diff->x + diff->width + 5 + 360;
    ASSERT_TRUE(drag(0, 600));
    EXPECT_TRUE(at_x("divider 0", 760)) << program.log();
    ASSERT_TRUE(drag(0, -700));
    EXPECT_TRUE(at_x("divider 0", 180)) << program.log();
    ASSERT_TRUE(drag(1, -600));
    EXPECT_TRUE(at_x("divider 1", window_width - 760 - 5)) << program.log();
  }

  // The summary box whole: under the remarks, above the submit button, inside the window.
  const auto submit = text_place(program.log(), "Submit review");
  ASSERT_TRUE(submit) << program.log();
  const auto summary_whole = [&] {
    const auto box = program.place_now("summary");
    return box && box->y >= remarks->y + remarks->height && box->y + box->height <= submit->y &&
           box->y + box->height <= c.height;
  };
  EXPECT_TRUE(program.eventually(summary_whole)) << program.log();
  const auto summary = program.place_now("summary");
  ASSERT_TRUE(summary);
  EXPECT_TRUE(inked(*summary)) << "the placeholder";

  // The key-hint bar's top across a leader key and an open draft.
  const auto bar = text_place(program.log(), "base ·");
  ASSERT_TRUE(bar) << program.log();
  ASSERT_TRUE(program.keys(*window, {"g"}));
  ASSERT_TRUE(program.eventually([&] { return text_place(program.log(), "go ·").has_value(); }))
      << program.log();
  EXPECT_EQ(text_place(program.log(), "go ·")->y, bar->y);
  ASSERT_TRUE(program.keys(*window, {"Escape", "c"}));
  ASSERT_TRUE(program.wait_for_place("draft")) << program.log();
  ASSERT_TRUE(program.eventually([&] { return text_place(program.log(), "base ·").has_value(); }));
  EXPECT_EQ(text_place(program.log(), "base ·")->y, bar->y) << program.log();
  // The draft card's buttons in the diff's view, the card under the pinned header (if one is
  // pinned), never over it; the decision in the window.
  const std::vector<std::string> buttons{"Add remark", "Cancel", "Suggest"};
  const auto draft_in_view = [&] {
    const std::string log = program.log();
    Place view = program.place_now("diff").value_or(Place{});
    const auto card = program.place_now("draft card");
    if (const auto pinned = program.place_now("pinned hunk")) {
      view.height -= pinned->y + pinned->height - view.y;
      view.y = pinned->y + pinned->height;
      if (!card || card->y < view.y) {
        return false;
      }
    }
    return std::ranges::all_of(buttons, [&](const std::string& b) {
      const auto p = text_place(log, b);
      return p && sizes_inside(*p, view);
    });
  };
  EXPECT_TRUE(program.eventually(draft_in_view)) << program.log();
  for (const std::string& b : buttons) {
    if (const auto p = text_place(program.log(), b)) {
      EXPECT_TRUE(inked(*p)) << b;
    }
  }
  const auto decided = text_place(program.log(), "Comment  (D c)");
  ASSERT_TRUE(decided) << program.log();
  EXPECT_TRUE(sizes_inside(*decided, {0, 0, c.width, c.height}));
  EXPECT_TRUE(inked(*decided));
  // The first Esc gives the keyboard back to the diff; the second closes the empty draft.
  ASSERT_TRUE(program.keys(*window, {"Escape", "Escape"}));
  ASSERT_TRUE(program.wait_for_no_place("draft")) << program.log();

  // Ten lines of summary and more: the box stays whole and the picked decision in view.
  ASSERT_TRUE(program.click(*window, "summary"));
  std::string lines;
  for (int i = 1; i <= 40; ++i) {
    lines += fmt::format("note {} says ", i);
  }
  ASSERT_TRUE(program.server().client({"xdotool", "type", "--delay", "8", lines}).success());
  ASSERT_TRUE(program.eventually([&] {
    const auto box = program.place_now("summary");
    return box && summary && box->height > summary->height;
  })) << "the box grows with its lines\n"
      << program.log();
  EXPECT_TRUE(program.eventually(summary_whole)) << program.log();
  const auto decision = text_place(program.log(), "Comment  (D c)");
  ASSERT_TRUE(decision) << program.log();
  EXPECT_GE(decision->y, remarks->y + remarks->height) << program.log();
  EXPECT_LE(decision->y + decision->height, program.place_now("summary")->y);
  EXPECT_TRUE(inked(*decision));

  ASSERT_TRUE(program.server().send_delete_window(*window));
  (void)running.get();
}

INSTANTIATE_TEST_SUITE_P(Screens, XvfbSizes,
                         testing::Values(SizesCase{1280, 720, 1, "dark", "unified"},
                                         SizesCase{1280, 720, 2, "light", "unified"},
                                         SizesCase{1366, 768, 1, "light", "unified"},
                                         SizesCase{1366, 768, 2, "dark", "unified"},
                                         SizesCase{1920, 1080, 1, "dark", "side by side", true},
                                         SizesCase{1920, 1080, 2, "light", "unified"}),
                         sizes_case_name);

}  // namespace
}  // namespace drevik::test
