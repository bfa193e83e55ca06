/*
 * Checks dragging of the panel dividers as a sequence of press, moves and release on a DividerDrag
 * and the shared PanelSizes, where one divider changes its own size within bounds and leaves the
 * others alone.
 */
#include "window/model/state.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace drevik::window {
namespace {

TEST(Dividers, FollowTheCursorWithinTheirBounds) {
  struct Move {
    float x;
    float y;
  };
  // The first move sets the reference point, since a press carries no position. From 360, moving
  // the review divider from 1000 to 1050 gives 310, as its panel lies on the far side; for the
  // left column the sign is the other way round.
  const struct Case {
    const char* what;
    std::uint8_t divider;
    std::vector<Move> moves;
    float size;
  } cases[] = {
      {"left column far left", 0, {{500, 0}, {-1000, 0}}, 180},
      {"left column far right", 0, {{500, 0}, {2000, 0}}, 760},
      {"left column by 30", 0, {{500, 7}, {520, 9}, {530, 400}}, 370},
      {"review column right by 50 is narrower", 1, {{1000, 0}, {1050, 0}}, 310},
      {"commits panel up", 2, {{0, 300}, {0, -5000}}, 60},
      {"commits panel down", 2, {{0, 300}, {0, 5000}}, 900},
      {"lower block grows upwards", 3, {{0, 800}, {0, 700}}, 290},
      {"a first move alone changes nothing", 1, {{1234, 0}}, 360},
  };
  for (const auto& c : cases) {
    PanelSizes sizes = start_panel_sizes;
    DividerDrag drag;
    press_divider(drag, sizes, c.divider);
    for (const auto& m : c.moves) {
      move_divider(drag, sizes, m.x, m.y);
    }
    EXPECT_EQ(sizes[c.divider], c.size) << c.what;
    release_divider(drag);
    move_divider(drag, sizes, 0, 0);
    EXPECT_EQ(sizes[c.divider], c.size) << c.what << ": moves after the release do nothing";
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      if (i != c.divider) {
        EXPECT_EQ(sizes[i], start_panel_sizes[i]) << c.what;
      }
    }
  }
}

TEST(Dividers, APressAndAReleaseChangeNothing) {
  PanelSizes sizes = start_panel_sizes;
  DividerDrag drag;
  // A move before any press has to be ignored, or the start size noted by the press would no
  // longer be 260.
  move_divider(drag, sizes, 5, 5);
  press_divider(drag, sizes, 2);
  EXPECT_EQ(drag, (DividerDrag{.state = DividerDrag::State::Pressed, .start = 260, .index = 2}));
  release_divider(drag);
  EXPECT_EQ(drag.state, DividerDrag::State::Idle);
  EXPECT_EQ(sizes, start_panel_sizes);
}

}  // namespace
}  // namespace drevik::window
