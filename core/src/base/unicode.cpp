/*
 * Classifies code points: ASCII by plain comparisons, the rest by binary search in the range
 * tables or by asking ICU. Values above 0x10FFFF are turned away before ICU sees them, as its
 * `UChar32` is signed and a large value would become negative.
 */
#include "base/unicode.hpp"

#include <unicode/uchar.h>

#include <algorithm>

namespace drevik {

namespace {

bool in_ranges(const CodeRange* ranges, std::size_t count, char32_t c) {
  const CodeRange* end = ranges + count;
  // Finds the first range that starts after `c`, so only the range before it can hold `c`. This
  // needs ranges sorted by `first` that don't overlap. With 10-20 and 30-40, 25 stops at the
  // second and fails against 20.
  const CodeRange* it =
      std::upper_bound(ranges, end, c, [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != ranges && c <= (it - 1)->last;
}

bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

bool is_alphabetic(char32_t c) {
  if (c < 0x80) return is_ascii_letter(c);
  return in_ranges(unicode_tables::alphabetic_ranges, unicode_tables::alphabetic_range_count, c);
}

bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= U'0' && c <= U'9';
  return in_ranges(unicode_tables::numeric_ranges, unicode_tables::numeric_range_count, c);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE) != 0;
}

bool is_word_character(char32_t c) { return c == U'_' || is_alphabetic(c) || is_numeric(c); }

std::u32string lower_case_mapping(char32_t c) {
  // The one full mapping longer than the simple one that applies everywhere (SpecialCasing's
  // unconditional entries).
  if (c == 0x130) return U"i\u0307";
  if (c > 0x10FFFF) return {};
  const auto lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return lower == c ? std::u32string() : std::u32string(1, lower);
}

}  // namespace drevik
