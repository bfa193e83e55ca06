/*
 * Checks scroll geometry from tables of plain numbers, with no window: the offset that brings a
 * target into view, and the hunk header that stays pinned at a given scroll position.
 */
#include "window/runtime/scroll.hpp"

#include <gtest/gtest.h>

namespace drevik::window {
namespace {

TEST(Scroll, RevealKeepsItsMarginsAndJumpStandsBelowTheTop) {
  const struct Case {
    const char* what;
    ScrollMeasure measure;
    // Margin in target heights, cut to the room the viewport leaves: 5 * 250 exceeds 300 - 250, so
    // 50 remains and 500 - 50 gives 450.
    float factor;
    // Empty when nothing needs to scroll or the target was not found. Scrolling down, 150 + 10 +
    // 10 - 100 gives 70.
    std::optional<float> reveal;
    std::optional<float> jump;
  } cases[] = {
      {"not found",
       {.found = false, .offset = 50, .viewport = 100, .top = 10, .height = 10},
       1,
       {},
       {}},
      {"wholly visible with its margins", {true, 0, 100, 40, 10}, 1, {}, 24},
      {"above the visible top", {true, 200, 100, 150, 10}, 1, 140, 134},
      {"below the visible bottom", {true, 0, 100, 150, 10}, 1, 70, 134},
      {"at the very top with factor 5", {true, 30, 100, 0, 10}, 5, 0, 0},
      {"diff rows keep five heights", {true, 0, 200, 300, 20}, 5, 200, 268},
      {"viewport too short for both margins: the top wins", {true, 0, 40, 100, 10}, 5, 70, 84},
      // A wrapped row taller than the viewport allows for its margin stays in view.
      {"a tall target below", {true, 0, 300, 500, 250}, 5, 450, 450},
      {"a tall target above", {true, 900, 300, 500, 250}, 1.6F, 450, 450},
      {"a target taller than the viewport", {true, 900, 300, 500, 400}, 5, 500, 500},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reveal_scroll(c.measure, c.factor), c.reveal) << c.what;
    // The jump ignores the case's factor and moves even a visible target: 40 - 1.6 * 10 gives 24.
    EXPECT_EQ(jump_scroll(c.measure, 1.6F), c.jump) << c.what;
  }
}

TEST(Scroll, ThePinnedHunkIsTheLastHeaderAboveTheVisibleTop) {
  const std::vector<HunkSpot> hunks{{0, 0, 20}, {1, 300, 20}, {2, 300, 20}, {3, 700, 20}};
  const struct Case {
    const char* what;
    float visible_top;
    std::vector<float> folds;
    // Also empty when the next header is too near: from 690 to 700 leaves 10, less than the
    // header's 20.
    std::optional<std::size_t> pinned;
  } cases[] = {
      {"scrolled to the top", 0, {}, {}},
      {"inside the first hunk", 100, {}, 0},
      {"of two at one top the later", 400, {}, 2},
      {"a fold between the header and the top", 400, {350}, {}},
      {"a fold below the top does not count", 400, {450}, 2},
      {"the next header about to push it away", 690, {}, {}},
      {"past the last header", 900, {}, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pinned_hunk(c.visible_top, hunks, c.folds), c.pinned) << c.what;
  }
}

}  // namespace
}  // namespace drevik::window
