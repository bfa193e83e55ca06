#pragma once

#include <cstdint>
#include <string_view>

namespace drevik::window {

/// One of the window's two text boxes.
enum class TextBox : std::uint8_t { DraftBox, SummaryBox };

/// The box's widget id: "draft" or "summary".
[[nodiscard]] constexpr std::string_view text_box_id(TextBox box) {
  return box == TextBox::DraftBox ? "draft" : "summary";
}

}  // namespace drevik::window
