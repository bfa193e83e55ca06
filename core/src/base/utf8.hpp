#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace drevik {

/// The bytes as UTF-8 text, each maximal invalid sequence replaced by one U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

/// Where `lossy_utf8` put one U+FFFD: its byte offset in the text, and how many bytes of the
/// input it stands for.
struct Replacement {
  std::size_t text_offset = 0;
  std::size_t byte_length = 0;
};

/// `lossy_utf8`, listing each replacement in order, so that a piece of the text can be taken
/// back to the bytes it was made from.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes,
                                     std::vector<Replacement>& replacements);

/// One decoded character: its code point and its length in bytes. An invalid byte (a stray
/// continuation, an overlong form, a surrogate, a code point past U+10FFFF, a cut sequence)
/// decodes as a character of one byte, not valid, with the code point U+FFFD.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

/// Decodes the UTF-8 character that starts at `at` (which must be below the text's size).
[[nodiscard]] Decoded decode_utf8(std::string_view text, std::size_t at);

/// The code point that starts at `pos` in UTF-8 text, advancing `pos` past it; an invalid byte
/// is one U+FFFD of its own.
[[nodiscard]] char32_t next_code_point(std::string_view text, std::size_t& pos);

/// Whether the code point has Unicode's White_Space property.
[[nodiscard]] bool is_white_space(char32_t c);

/// Appends the code point as UTF-8.
void append_utf8(std::string& out, char32_t code);

/// Whether the bytes are valid UTF-8.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

/// A path's bytes made text the lossy way, for messages, listings and stored texts.
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

}  // namespace drevik
