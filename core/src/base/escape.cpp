#include "base/escape.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace drevik {

std::string escape_char(char32_t c) {
  if (c == '\t') {
    return "\\t";
  }
  if (c == '\n') {
    return "\\n";
  }
  if (c < 32 || (c >= 127 && c <= 159)) {
    return fmt::format("\\x{:02x}", static_cast<unsigned>(c));
  }
  std::string out;
  append_utf8(out, c);
  return out;
}

std::string escape_control(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto printable = [](char c) { return c >= ' ' && c <= '~'; };
  for (std::size_t at = 0; at < text.size();) {
    // Runs of printable ASCII, most of any text, go over as they are.
    std::size_t end = at;
    while (end < text.size() && printable(text[end])) {
      ++end;
    }
    out.append(text.substr(at, end - at));
    at = end;
    if (at < text.size()) {
      out += escape_char(next_code_point(text, at));
    }
  }
  return out;
}

std::string cut_chars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < count && at < text.size(); ++i) {
    (void)next_code_point(text, at);
  }
  if (at == text.size()) {
    return std::string(text);
  }
  return std::string(text.substr(0, at)) + "\u2026";
}

std::string preview_text(std::string_view text) {
  // Escape only what can be shown: the escapes of a huge text are never all built.
  constexpr std::size_t limit = 90;
  std::size_t at = 0;
  for (std::size_t i = 0; i <= limit && at < text.size(); ++i) {
    (void)next_code_point(text, at);
  }
  return cut_chars(escape_control(text.substr(0, at)), limit);
}

std::string cut_description(std::string_view text, std::string_view between) {
  if (text.size() <= max_description_bytes) {
    return std::string(text);
  }
  std::size_t end = max_description_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return fmt::format("{}{}\u2026 {} more bytes", text.substr(0, end), between, text.size() - end);
}

bool is_invisible_char(char32_t c) {
  switch (c) {
    case 0x00AD:  // soft hyphen
    case 0x034F:  // combining grapheme joiner
    case 0x061C:  // Arabic letter mark
    case 0x115F:  // Hangul fillers
    case 0x1160:
    case 0x180E:  // Mongolian vowel separator
    case 0x3164:
    case 0xFEFF:  // zero-width no-break space
    case 0xFFA0:
    case 0xE0001:  // language tag
      return true;
    default:
      break;
  }
  return (c >= 0x200B && c <= 0x200F) ||  // zero-width space, joiners, direction marks
         (c >= 0x2028 && c <= 0x202E) ||  // line and paragraph separators, embeddings
         (c >= 0x2060 && c <= 0x206F) ||  // word joiner, invisible operators, isolates
         (c >= 0xFFF9 && c <= 0xFFFB) ||  // interlinear annotation
         (c >= 0xE0020 && c <= 0xE007F);  // tag characters
}

std::string invisible_marker(char32_t c) {
  return fmt::format("<U+{:04X}>", static_cast<unsigned>(c));
}

namespace {

bool is_marked(char32_t c) {
  return (c != '\t' && c != '\n' && (c < 32 || (c >= 127 && c <= 159))) || is_invisible_char(c);
}

// Bytes that can start a marked character: controls, and the lead bytes of the marked
// characters above 127. Others are skipped without decoding.
bool may_start_marked(unsigned char b) {
  return b < 32 || b == 127 || b == 0xC2 || b == 0xCD || b == 0xD8 || b == 0xE1 || b == 0xE2 ||
         b == 0xE3 || b == 0xEF || b == 0xF3;
}

}  // namespace

bool holds_hidden_chars(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!may_start_marked(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    const char32_t c = next_code_point(text, at);
    // A line's ending is no character of the line.
    const bool line_end = c == '\r' && at < text.size() && text[at] == '\n';
    if (is_marked(c) && !line_end) {
      return true;
    }
  }
  return false;
}

std::vector<ShownPart> shown_parts(std::string_view text) {
  std::vector<ShownPart> parts;
  std::size_t plain = 0;  // where the characters drawn as they are began
  const auto flush = [&](std::size_t end) {
    if (end > plain) {
      parts.push_back({std::string(text.substr(plain, end - plain)), end - plain, false});
    }
  };
  for (std::size_t at = 0; at < text.size();) {
    if (!may_start_marked(static_cast<unsigned char>(text[at]))) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    const char32_t c = next_code_point(text, at);
    if (!is_marked(c)) {
      continue;
    }
    flush(start);
    parts.push_back(
        {is_invisible_char(c) ? invisible_marker(c) : escape_char(c), at - start, true});
    plain = at;
  }
  flush(text.size());
  return parts;
}

}  // namespace drevik
