#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drevik::diff {

/// A closed range of code points.
struct CodeRange {
  char32_t first;
  char32_t last;
};

/// A code point and its full lower-case mapping (up to three code points, the rest 0).
struct LowerMapping {
  char32_t from;
  char32_t to[3];
};

namespace unicode_tables {
extern const CodeRange word_ranges[];
extern const CodeRange space_ranges[];
extern const LowerMapping lower_mappings[];
extern const std::size_t word_range_count;
extern const std::size_t space_range_count;
extern const std::size_t lower_mapping_count;
}  // namespace unicode_tables

/// One decoded character: its code point and its length in bytes. An invalid byte decodes as
/// a character of its own that is neither a word character nor white space.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

/// Decodes the UTF-8 character that starts at `at` (which must be below the text's size).
[[nodiscard]] Decoded decode_utf8(std::string_view text, std::size_t at);

/// Whether the character is a word character: ASCII letters and digits, "_", Alphabetic or numeric.
[[nodiscard]] bool is_word_character(char32_t c);

/// Whether the character has the White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

/// The text with the full Unicode lower-case mapping applied; invalid bytes are kept as they are.
[[nodiscard]] std::string to_lower(std::string_view text);

}  // namespace drevik::diff
