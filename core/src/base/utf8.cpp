/*
 * Checks, decodes, repairs and writes UTF-8. `valid_sequence` alone decides what is well formed,
 * and validation, repair and decoding all go through it, so they agree on which bytes are bad.
 * They differ in the step after a bad one: `lossy_utf8` passes over the whole invalid prefix,
 * `decode_utf8` a single byte.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace drevik {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the valid sequence at `i`, or 0 with `bad` set to the length of the maximal
// invalid prefix (at least 1) that one U+FFFD replaces.
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  // Read before any bounds check, so `i` must be below `s.size()`; this holds for `decode_utf8`
  // and `next_code_point` too.
  const std::uint8_t lead = byte(i);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second byte rules out overlong forms after E0 and F0, surrogates after ED and
    // values above 0x10FFFF after F4. ED A0 80, which would be U+D800, stops at k = 1.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  std::size_t k = 1;
  for (; k < length; ++k) {
    if (i + k >= s.size()) {
      break;
    }
    const std::uint8_t b = byte(i + k);
    const std::uint8_t lo = k == 1 ? low : 0x80;
    const std::uint8_t hi = k == 1 ? high : 0xBF;
    if (b < lo || b > hi) {
      break;
    }
  }
  if (k == length) {
    return length;
  }
  // The byte that broke the sequence isn't counted, so it is read again as a possible lead: E2 82
  // 41 gives 2 and keeps the "A".
  bad = k;
  return 0;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::vector<Replacement> replacements;
  return lossy_utf8(bytes, replacements);
}

std::string lossy_utf8(std::string_view bytes, std::vector<Replacement>& replacements) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = valid_sequence(bytes, i, bad);
    if (n > 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      // Recorded before the append, so the offset is where U+FFFD starts in `out`, not a place in
      // `bytes`.
      replacements.push_back({out.size(), bad});
      out.append(replacement);
      i += bad;
    }
  }
  return out;
}

Decoded decode_utf8(std::string_view text, std::size_t at) {
  std::size_t bad = 0;
  const std::size_t length = valid_sequence(text, at, bad);
  if (length == 0) {
    // A cut-off E2 82 therefore decodes to U+FFFD twice, where `lossy_utf8` writes it once.
    return {0xFFFD, 1, false};
  }
  const auto lead = static_cast<std::uint8_t>(text[at]);
  if (length == 1) {
    return {lead, 1, true};
  }
  // The mask leaves the lead's payload bits, 0x0F for length 3. E2 82 AC goes from 0x2 to 0x82 to
  // 0x20AC.
  auto value = static_cast<char32_t>(lead & (0x7F >> length));
  for (std::size_t k = 1; k < length; ++k) {
    value = (value << 6) | (static_cast<std::uint8_t>(text[at + k]) & 0x3Fu);
  }
  return {value, length, true};
}

char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const Decoded decoded = decode_utf8(text, pos);
  pos += decoded.length;
  return decoded.code_point;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// `code` must be a Unicode scalar value, as it is not tested here.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t bad = 0;
    const std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) {
      return false;
    }
    i += n;
  }
  return true;
}

// POSIX paths are plain bytes and need not be UTF-8, so a repaired text may no longer name the
// same file.
std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace drevik
