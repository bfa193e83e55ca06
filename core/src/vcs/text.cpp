/*
 * Reads UTF-8 one character at a time and builds counting, prefix cutting, trimming and splitting
 * on that one decoder. It moves a byte offset past what it returns, so the loops have no step of
 * their own and end because each call advances at least one byte. Prefixes and trimmed text are
 * views into the caller's bytes, while split pieces are copies.
 */
#include "vcs/text.hpp"

namespace drevik::vcs::text {

// `at` must be below `text.size()`, since the lead byte is read unchecked.
char32_t next_char(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  char32_t c = lead;
  if (lead >= 0xF0 && lead < 0xF8) {
    length = 4;
    c = lead & 0x07;
  } else if (lead >= 0xE0 && lead < 0xF0) {
    length = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xC0 && lead < 0xE0) {
    length = 2;
    c = lead & 0x1F;
  }
  // A byte that leads no longer sequence, or one whose sequence would run past the end, comes back
  // as its own value.
  if (length == 1 || at + length > text.size()) {
    ++at;
    return lead;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Each following byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  at += length;
  return c;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    (void)next_char(text, at);
  }
  return count;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < text.size(); ++i) {
    (void)next_char(text, at);
  }
  return text.substr(0, at);
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_end(std::string_view text) {
  // Walk forward, remembering where the last non-space character ended.
  std::size_t keep = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!is_space(next_char(text, at))) {
      keep = at;
    }
  }
  return text.substr(0, keep);
}

std::string_view trim(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t next = start;
    if (!is_space(next_char(text, next))) {
      break;
    }
    start = next;
  }
  return trim_end(text.substr(start));
}

std::vector<std::string> split_on_space(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t piece_start = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t here = at;
    if (is_space(next_char(text, at))) {
      // Equal offsets mean a leading or repeated space, which must not yield an empty piece.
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

}  // namespace drevik::vcs::text
