#pragma once

// The widget ids of the window's two text boxes.

#include <string_view>

#include "window/input/spelling/menu.hpp"

namespace drevik::window {

/// The box's widget id: "draft" or "summary".
[[nodiscard]] constexpr std::string_view text_box_id(TextBoxName box) {
  return box == TextBoxName::DraftBox ? "draft" : "summary";
}

}  // namespace drevik::window
