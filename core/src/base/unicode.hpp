#pragma once

#include <cstddef>
#include <string_view>

namespace drevik {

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
extern const CodeRange alphabetic_ranges[];
extern const CodeRange numeric_ranges[];
extern const CodeRange uppercase_ranges[];
extern const LowerMapping lower_mappings[];
extern const std::size_t alphabetic_range_count;
extern const std::size_t numeric_range_count;
extern const std::size_t uppercase_range_count;
extern const std::size_t lower_mapping_count;
}  // namespace unicode_tables

/// Whether the character has Unicode's Alphabetic property.
[[nodiscard]] bool is_alphabetic(char32_t c);

/// Whether the character is numeric: general category Nd, Nl or No.
[[nodiscard]] bool is_numeric(char32_t c);

/// Whether the character has Unicode's Uppercase property (wider than the category Lu).
[[nodiscard]] bool is_uppercase(char32_t c);

/// Whether the character is a word character: ASCII letters and digits, "_", Alphabetic or numeric.
[[nodiscard]] bool is_word_character(char32_t c);

/// The character's full lower-case mapping; empty when it maps to itself.
[[nodiscard]] std::u32string_view lower_case_mapping(char32_t c);

}  // namespace drevik
