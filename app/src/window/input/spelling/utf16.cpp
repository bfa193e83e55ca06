/*
 * Converts UTF-16 text to UTF-8 one character at a time, noting where each character began. Both
 * conversions step with next_unit, so their byte counts agree.
 */
#include "window/input/spelling/utf16.hpp"

#include "base/utf8.hpp"

namespace drevik::window {

namespace {

// The code point at `i`, advancing `i` past it; an unpaired surrogate is U+FFFD.
char32_t next_unit(const QString& text, int& i) {
  const char16_t unit = text.at(i).unicode();
  ++i;
  if (unit >= 0xD800 && unit <= 0xDBFF && i < text.size()) {
    const char16_t low = text.at(i).unicode();
    if (low >= 0xDC00 && low <= 0xDFFF) {
      ++i;
      // The pair D83D DE00 gives 10000 + F400 + 200 = 1F600, all in hexadecimal.
      return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
             (static_cast<char32_t>(low) - 0xDC00);
    }
  }
  if (unit >= 0xD800 && unit <= 0xDFFF) return 0xFFFD;
  return unit;
}

}  // namespace

Utf8Text::Utf8Text(const QString& text) {
  bytes.reserve(static_cast<std::size_t>(text.size()));
  utf16_at.reserve(static_cast<std::size_t>(text.size()) + 1);
  for (int i = 0; i < text.size();) {
    const int start = i;
    const std::size_t before = bytes.size();
    append_utf8(bytes, next_unit(text, i));
    utf16_at.push_back(start);
    // Fills the character's remaining bytes: "aé" ends up as 0, 1, -1, 2.
    utf16_at.resize(utf16_at.size() + (bytes.size() - before - 1), -1);
  }
  utf16_at.push_back(text.size());
}

std::size_t utf8_length(const QString& text, int units) {
  std::string bytes;
  // A count that ends inside a surrogate pair still takes the whole character, four bytes.
  for (int i = 0; i < units && i < text.size();) append_utf8(bytes, next_unit(text, i));
  return bytes.size();
}

}  // namespace drevik::window
