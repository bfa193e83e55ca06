#pragma once

// Byte offsets of UTF-8 text mapped onto the UTF-16 positions of a Qt text.

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace drevik::window {

/// A Qt text as UTF-8 with the UTF-16 position of every byte offset that starts a character (and
/// of the end), so byte ranges found in the UTF-8 map back onto the Qt text.
struct Utf8Text {
  std::string bytes;
  /// For each byte offset 0..bytes.size(): the UTF-16 position of the character starting there,
  /// or -1 inside a character.
  std::vector<int> utf16_at;

  /// The Qt text; an unpaired surrogate becomes U+FFFD.
  explicit Utf8Text(const QString& text);
  /// The UTF-16 position of a byte offset, -1 when it does not start a character.
  [[nodiscard]] int position(std::size_t byte) const {
    return byte < utf16_at.size() ? utf16_at[byte] : -1;
  }
};

/// The UTF-8 length of the first `units` UTF-16 units of the text.
[[nodiscard]] std::size_t utf8_length(const QString& text, int units);

}  // namespace drevik::window
