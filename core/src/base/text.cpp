/*
 * Walks UTF-8 text one code point at a time through `next_code_point`, which moves the position
 * itself, so cuts fall between characters. A malformed byte counts as one character and doesn't
 * stop a walk. The views returned point into the caller's text and live no longer than it does,
 * while `split_on_space` copies its pieces.
 */
#include "base/text.hpp"

#include "base/utf8.hpp"

namespace drevik {

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    (void)next_code_point(text, at);
  }
  return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < text.size(); ++i) {
    (void)next_code_point(text, at);
  }
  return text.substr(0, at);
}

std::string_view trim_white_space_end(std::string_view text) {
  // Walk forward, remembering where the last non-space character ended.
  std::size_t keep = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!is_white_space(next_code_point(text, at))) {
      // A later character moves `keep` past inner spaces: "a b  " ends with 3, and text of white
      // space alone leaves 0, an empty view.
      keep = at;
    }
  }
  return text.substr(0, keep);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_white_space(next_code_point(text, next))) {
      break;
    }
    start = next;
  }
  return trim_white_space_end(text.substr(start));
}

std::vector<std::string> split_on_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t piece_start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t here = at;
    if (is_white_space(next_code_point(text, at))) {
      // Nothing lies between at leading white space or a second space in a row.
      if (here > piece_start) {
        pieces.emplace_back(text.substr(piece_start, here - piece_start));
      }
      piece_start = at;
    }
  }
  if (piece_start < text.size()) {
    pieces.emplace_back(text.substr(piece_start));
  }
  return pieces;
}

}  // namespace drevik
