/*
 * Lower-cases UTF-8 text one code point at a time, so the result can differ in byte length from
 * the input.
 */
#include "diff/words/unicode.hpp"

#include "base/utf8.hpp"

namespace drevik::diff {

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Decoded d = decode_utf8(text, at);
    if (!d.valid) {
      out += text[at];
    } else {
      const std::u32string lower = lower_case_mapping(d.code_point);
      if (!lower.empty()) {
        for (char32_t to : lower) append_utf8(out, to);
      } else {
        // An empty mapping means no change, so the original bytes are copied.
        out.append(text.substr(at, d.length));
      }
    }
    at += d.length;
  }
  return out;
}

}  // namespace drevik::diff
