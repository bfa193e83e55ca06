#include "diff/words/unicode.hpp"

#include "base/utf8.hpp"

#include <algorithm>

namespace drevik::diff {

namespace {

bool in_ranges(const CodeRange* ranges, std::size_t count, char32_t c) {
  const CodeRange* end = ranges + count;
  const CodeRange* it = std::upper_bound(ranges, end, c, [](char32_t v, const CodeRange& r) { return v < r.first; });
  return it != ranges && c <= (it - 1)->last;
}

}  // namespace

Decoded decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(at);
  if (lead < 0x80) {
    return {lead, 1, true};
  }
  std::size_t length = 0;
  char32_t value = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {lead, 1, false};
  }
  if (at + length > text.size()) {
    return {lead, 1, false};
  }
  for (std::size_t k = 1; k < length; ++k) {
    const std::uint8_t b = byte(at + k);
    if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF)) {
      return {lead, 1, false};
    }
    value = (value << 6) | (b & 0x3F);
  }
  return {value, length, true};
}

bool is_word_character(char32_t c) {
  return in_ranges(unicode_tables::word_ranges, unicode_tables::word_range_count, c);
}

bool is_white_space(char32_t c) {
  return in_ranges(unicode_tables::space_ranges, unicode_tables::space_range_count, c);
}

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const LowerMapping* begin = unicode_tables::lower_mappings;
  const LowerMapping* end = begin + unicode_tables::lower_mapping_count;
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode_utf8(text, at);
    if (!d.valid) {
      out += text[at];
    } else {
      const LowerMapping* it =
          std::lower_bound(begin, end, d.code_point, [](const LowerMapping& m, char32_t v) { return m.from < v; });
      if (it != end && it->from == d.code_point) {
        for (char32_t to : it->to) {
          if (to != 0) append_utf8(out, to);
        }
      } else {
        out.append(text.substr(at, d.length));
      }
    }
    at += d.length;
  }
  return out;
}

}  // namespace drevik::diff
