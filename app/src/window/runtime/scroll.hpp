#pragma once

// The arithmetic of the window's scrolling tasks, apart from the widgets they measure.

#include <cstddef>
#include <optional>
#include <vector>

namespace drevik::window {

/// What a scroll task measured: a scrollable's offset and viewport, and its target's top
/// (within the scrollable's content) and height.
struct ScrollMeasure {
  bool found = false;
  float offset = 0.0F;
  float viewport = 0.0F;
  float top = 0.0F;
  float height = 0.0F;
};

/// The offset that shows the target with `factor` target heights of margin above and below, or
/// none when it is wholly in view (or not found). The margin never exceeds what the viewport
/// leaves beside the target, so a target taller than the margin allows stays in view.
[[nodiscard]] std::optional<float> reveal_scroll(const ScrollMeasure& measure, float factor);

/// The offset that puts the target's top `factor` target heights below the visible top, with the
/// same bound on the margin; none when not found.
[[nodiscard]] std::optional<float> jump_scroll(const ScrollMeasure& measure, float factor);

/// One hunk header the probe met: its index, top and height in the diff's content.
struct HunkSpot {
  std::size_t index = 0;
  float top = 0.0F;
  float height = 0.0F;
};

/// The hunk whose header has scrolled off above the visible top `visible_top` and is to be drawn
/// pinned, from the headers and fold rows met in view order: none when no header is above, when
/// a fold lies between it and the visible top, or when the next header is about to push it away.
[[nodiscard]] std::optional<std::size_t> pinned_hunk(float visible_top,
                                                     const std::vector<HunkSpot>& hunks,
                                                     const std::vector<float>& fold_tops);

}  // namespace drevik::window
