#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "window/text_box_id.hpp"

namespace drevik::window {

/// Suggestions for the misspelled word at the caret of one text box.
struct SpellingMenu {
  TextBox box = TextBox::DraftBox;
  /// The word's line and its start and end there.
  int line = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  std::string word;
  std::vector<std::string> suggestions;

  friend bool operator==(const SpellingMenu&, const SpellingMenu&) = default;
};

}  // namespace drevik::window
