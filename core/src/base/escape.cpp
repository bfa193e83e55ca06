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
  for (std::size_t at = 0; at < text.size();) {
    out += escape_char(next_code_point(text, at));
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

}  // namespace drevik
