#pragma once

#include <cstddef>
#include <string>

namespace drevik {

/// A closed range of code points.
struct CodeRange {
  char32_t first;
  char32_t last;
};

// Alphabetic and numeric come from tables of our own (Unicode 14): ICU, which the toolkit loads,
// answers for its own Unicode version, and ICU 72's (Unicode 15) differs on 4,369 characters'
// Alphabetic (new ones, and five reclassified) and 40 new characters' numeric, which would change
// what counts as a word from one machine to another. The Uppercase property and the lower-case
// mapping are ICU's: it answers as the tables did on every code point.
namespace unicode_tables {
extern const CodeRange alphabetic_ranges[];
extern const CodeRange numeric_ranges[];
extern const std::size_t alphabetic_range_count;
extern const std::size_t numeric_range_count;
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
[[nodiscard]] std::u32string lower_case_mapping(char32_t c);

}  // namespace drevik
