#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace drevik::diff {

/// One decoded character: its code point and its length in bytes. An invalid byte decodes as
/// a character of its own that is neither a word character nor white space.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

/// Decodes the UTF-8 character that starts at `at` (which must be below the text's size).
[[nodiscard]] Decoded decode_utf8(std::string_view text, std::size_t at);

/// The text with the full Unicode lower-case mapping applied; invalid bytes are kept as they are.
[[nodiscard]] std::string to_lower(std::string_view text);

}  // namespace drevik::diff
