#include "base/unicode.hpp"

#include <algorithm>

namespace drevik {

namespace {

bool in_ranges(const CodeRange* ranges, std::size_t count, char32_t c) {
  const CodeRange* end = ranges + count;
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
  return in_ranges(unicode_tables::uppercase_ranges, unicode_tables::uppercase_range_count, c);
}

bool is_word_character(char32_t c) { return c == U'_' || is_alphabetic(c) || is_numeric(c); }

std::u32string_view lower_case_mapping(char32_t c) {
  const LowerMapping* begin = unicode_tables::lower_mappings;
  const LowerMapping* end = begin + unicode_tables::lower_mapping_count;
  const LowerMapping* it =
      std::lower_bound(begin, end, c, [](const LowerMapping& m, char32_t v) { return m.from < v; });
  if (it == end || it->from != c) return {};
  const std::size_t length = it->to[2] != 0 ? 3 : it->to[1] != 0 ? 2 : 1;
  return {it->to, length};
}

}  // namespace drevik
