/*
 * Works out scroll offsets from measured positions and chooses the hunk header to pin, keeping no
 * state between calls.
 */
#include "window/runtime/scroll.hpp"

#include <algorithm>

namespace drevik::window {
namespace {

// With a viewport of 50, a height of 20 and a factor of 2, the 40 asked for is cut to the 30 left
// over. A target taller than the viewport gets 0, not a negative margin.
float margin(const ScrollMeasure& m, float factor) {
  return std::min(factor * m.height, std::max(0.0F, m.viewport - m.height));
}

}  // namespace

std::optional<float> reveal_scroll(const ScrollMeasure& m, float factor) {
  if (!m.found) {
    return std::nullopt;
  }
  const float M = margin(m, factor);
  if (m.offset > m.top - M) {
    return std::max(0.0F, m.top - M);
  }
  if (m.top + m.height + M > m.offset + m.viewport) {
    // The first term brings the bottom edge and its margin into view; the second keeps that from
    // pushing the top out. For a height of 150 at top 300 in a viewport of 100, the margin is 0
    // and min(350, 300) gives 300.
    return std::max(0.0F, std::min(m.top + m.height + M - m.viewport, m.top - M));
  }
  return std::nullopt;
}

std::optional<float> jump_scroll(const ScrollMeasure& m, float factor) {
  if (!m.found) {
    return std::nullopt;
  }
  return std::max(0.0F, m.top - margin(m, factor));
}

std::optional<std::size_t> pinned_hunk(float visible_top, const std::vector<HunkSpot>& hunks,
                                       const std::vector<float>& fold_tops) {
  const HunkSpot* pinned = nullptr;
  for (const auto& hunk : hunks) {
    // Of two with the same top the later one met.
    if (hunk.top < visible_top && (pinned == nullptr || hunk.top >= pinned->top)) {
      pinned = &hunk;
    }
  }
  if (pinned == nullptr) {
    return std::nullopt;
  }
  const float top = pinned->top;
  if (std::any_of(fold_tops.begin(), fold_tops.end(),
                  [&](float f) { return f > top && f < visible_top; })) {
    return std::nullopt;
  }
  // A pin of height 20 at visible top 100 reaches to 120, so another header at 110 suppresses it
  // and one at 120 does not.
  const float push = visible_top + pinned->height;
  if (std::any_of(hunks.begin(), hunks.end(),
                  [&](const HunkSpot& h) { return &h != pinned && h.top > top && h.top < push; })) {
    return std::nullopt;
  }
  return pinned->index;
}

}  // namespace drevik::window
