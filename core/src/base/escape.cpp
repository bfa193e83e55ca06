#include "base/escape.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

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

bool is_space_like(char32_t c) {
  return c == 0x00A0 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

bool is_marked(char32_t c) {
  return (c != '\t' && c != '\n' && (c < 32 || (c >= 127 && c <= 159))) || is_invisible_char(c);
}

enum class Script : std::uint8_t { None, Latin, Other, Foreign };

// The script of a letter as far as look-alikes go: Latin, Cyrillic or Greek (Foreign), another
// character that can be part of a word (Other), or none that can (None).
Script script_of(char32_t c) {
  if (c < 0x80) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return letter                                 ? Script::Latin
           : ((c >= '0' && c <= '9') || c == '_') ? Script::Other
                                                  : Script::None;
  }
  if ((c >= 0x00C0 && c <= 0x024F && c != 0x00D7 && c != 0x00F7) || (c >= 0x1E00 && c <= 0x1EFF)) {
    return Script::Latin;
  }
  if ((c >= 0x0370 && c <= 0x03FF && c != 0x037E && c != 0x0387) || (c >= 0x0400 && c <= 0x052F) ||
      (c >= 0x1F00 && c <= 0x1FFF)) {
    return Script::Foreign;
  }
  // Punctuation, blanks and invisible characters end a word.
  if (c <= 0x00BF || (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) ||
      is_invisible_char(c) || c == 0xFFFD) {
    return Script::None;
  }
  return Script::Other;
}

bool is_foreign_letter(char32_t c) { return c >= 0x0370 && script_of(c) == Script::Foreign; }

// Bytes that can start a marked character: controls, and the lead bytes of the marked
// characters above 127 (Greek and Cyrillic from 0xCD to 0xD4). Others are skipped without
// decoding.
constexpr auto may_start_marked_table = [] {
  std::array<bool, 256> table{};
  for (unsigned b = 0; b < 32; ++b) {
    table[b] = true;
  }
  for (const unsigned b : {127U, 0xC2U, 0xD8U, 0xE1U, 0xE2U, 0xE3U, 0xEFU, 0xF3U}) {
    table[b] = true;
  }
  for (unsigned b = 0xCD; b <= 0xD4; ++b) {
    table[b] = true;
  }
  return table;
}();

bool may_start_marked(unsigned char b) { return may_start_marked_table[b]; }

// Whether the word around the character at `pos` of `line` mixes Latin letters with Cyrillic or
// Greek ones. The last word looked at is kept, so that a long word is read once.
struct MixedWords {
  std::string_view line;
  std::size_t start = 0;
  std::size_t end = 0;
  bool mixed = false;

  bool at(std::size_t pos) {
    if (pos >= start && pos < end) {
      return mixed;
    }
    // Back to the start of the word: over continuation bytes to each character's first byte.
    start = pos;
    while (start > 0) {
      std::size_t before = start - 1;
      while (before > 0 && (static_cast<unsigned char>(line[before]) & 0xC0) == 0x80) {
        --before;
      }
      std::size_t next = before;
      if (script_of(next_code_point(line, next)) == Script::None || next != start) {
        break;
      }
      start = before;
    }
    bool latin = false;
    bool foreign = false;
    end = start;
    while (end < line.size()) {
      std::size_t next = end;
      const Script script = script_of(next_code_point(line, next));
      if (script == Script::None) {
        break;
      }
      latin = latin || script == Script::Latin;
      foreign = foreign || script == Script::Foreign;
      end = next;
    }
    end = std::max(end, pos + 1);
    mixed = latin && foreign;
    return mixed;
  }
};

// Calls `found(start, end, c, lookalike)` for each character of `line`'s bytes from `from` to
// `to` that is drawn as a marker.
template <typename Found>
void for_each_marked(std::string_view line, std::size_t from, std::size_t to, Found found) {
  const std::string_view upto = line.substr(0, to);
  MixedWords words{line};
  for (std::size_t at = from; at < to;) {
    if (!may_start_marked(static_cast<unsigned char>(line[at]))) {
      ++at;
      continue;
    }
    const std::size_t start = at;
    const char32_t c = next_code_point(upto, at);
    if (is_marked(c)) {
      found(start, at, c, false);
    } else if (is_space_like(c) || (is_foreign_letter(c) && words.at(start))) {
      found(start, at, c, true);
    }
  }
}

}  // namespace

bool may_be_marked(char32_t c) { return is_marked(c) || is_space_like(c) || is_foreign_letter(c); }

std::vector<char32_t> lookalike_chars(std::string_view text) {
  std::vector<char32_t> chars;
  for_each_marked(text, 0, text.size(), [&](std::size_t, std::size_t, char32_t c, bool lookalike) {
    if (lookalike && std::ranges::find(chars, c) == chars.end()) {
      chars.push_back(c);
    }
  });
  return chars;
}

std::string describe_lookalikes(const std::vector<char32_t>& chars) {
  constexpr std::size_t shown = 3;
  std::string out;
  for (std::size_t i = 0; i < chars.size() && i < shown; ++i) {
    const char32_t c = chars[i];
    const char* kind = is_space_like(c)             ? "space-like"
                       : c >= 0x0400 && c <= 0x052F ? "Cyrillic"
                                                    : "Greek";
    out += fmt::format("{}U+{:04X} {}", i == 0 ? "" : ", ", static_cast<unsigned>(c), kind);
  }
  if (chars.size() > shown) {
    out += ", \u2026";
  }
  return out;
}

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
  return shown_parts(text, 0, text.size());
}

std::vector<ShownPart> shown_parts(std::string_view line, std::size_t from, std::size_t to) {
  std::vector<ShownPart> parts;
  std::size_t plain = from;  // where the characters drawn as they are began
  const auto flush = [&](std::size_t end) {
    if (end > plain) {
      parts.push_back({std::string(line.substr(plain, end - plain)), end - plain, false});
    }
  };
  for_each_marked(
      line, from, to, [&](std::size_t start, std::size_t end, char32_t c, bool lookalike) {
        flush(start);
        parts.push_back({lookalike || is_invisible_char(c) ? invisible_marker(c) : escape_char(c),
                         end - start, true});
        plain = end;
      });
  flush(to);
  return parts;
}

}  // namespace drevik
