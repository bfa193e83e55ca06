/*
 * Gathers the names for the window's titles and turns a press, moves and a release into a panel
 * size. The drag record and the sizes belong to the caller, and moves change nothing until a valid
 * press.
 */
#include "window/model/state.hpp"

#include <algorithm>

#include "review/access.hpp"
#include "session/session.hpp"
#include "window/model/title.hpp"

namespace drevik::window {

TitleParts title_parts(const ReviewWindow& window) {
  TitleParts parts{.folder = {}, .profile = {}, .revset = "…"};
  if (window.session) {
    parts.folder = folder_name(window.session->backend.root.string());
    parts.profile = window.session->backend.name;
  }
  if (const auto* loaded = review::loaded_list(window.review)) {
    parts.revset = loaded->log.revset;
  } else if (window.review.revset) {
    parts.revset = *window.review.revset;
  }
  return parts;
}

void press_divider(DividerDrag& drag, const PanelSizes& sizes, std::uint8_t index) {
  if (index >= sizes.size()) {
    return;
  }
  drag = {
      .state = DividerDrag::State::Pressed, .origin = 0.0F, .start = sizes[index], .index = index};
}

void move_divider(DividerDrag& drag, PanelSizes& sizes, float x, float y) {
  if (drag.state == DividerDrag::State::Idle || drag.index >= sizes.size()) {
    return;
  }
  const float coordinate = drag.index < 2 ? x : y;
  if (drag.state == DividerDrag::State::Pressed) {
    // The press carries no coordinate, so the first move only fixes the origin and gives a delta
    // of zero.
    drag.origin = coordinate;
    drag.state = DividerDrag::State::Dragging;
  }
  float delta = coordinate - drag.origin;
  if (drag.index == 1 || drag.index == 3) {
    delta = -delta;
  }
  const auto [low, high] = panel_size_bounds(drag.index);
  // Measured from the size at the press, so overshooting a bound leaves no drift: divider 1 from
  // 360 with origin 900 and x 880 gives 380.
  sizes[drag.index] = std::clamp(drag.start + delta, low, high);
}

void release_divider(DividerDrag& drag) { drag.state = DividerDrag::State::Idle; }

}  // namespace drevik::window
