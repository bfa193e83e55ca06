/*
 * Builds the window-opening error and bounds the interface scale and font size.
 */
#include "window/model/start.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace drevik::window {

Error window_open_error(std::string_view toolkit_error) {
  return Error(fmt::format("could not open the review window: {}", toolkit_error));
}

float clamp_ui_scale(float scale) {
  // NaN is tested first because it compares false with both bounds and would pass through the
  // clamp.
  return std::isnan(scale) ? 1.0F : std::clamp(scale, 0.5F, 4.0F);
}

float clamp_font_size(float size) {
  return std::isnan(size) ? 13.0F : std::clamp(size, 4.0F, 256.0F);
}

}  // namespace drevik::window
