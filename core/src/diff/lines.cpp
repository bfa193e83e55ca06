/*
 * Cuts a text into views of its lines in one forward scan, without copying a byte, so the caller's
 * text must outlive the result.
 */
#include "diff/lines.hpp"

#include <cstring>

namespace drevik::diff {

std::vector<std::string_view> line_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const auto* nl =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = nl ? nl + 1 : end;
    tokens.emplace_back(p, static_cast<std::size_t>(stop - p));
    p = stop;
  }
  return tokens;
}

std::vector<std::string_view> line_texts(std::string_view text) {
  std::vector<std::string_view> lines = line_tokens(text);
  for (auto& line : lines) {
    // Only a "\r" right before the "\n" goes: "a\r\nb\r" gives "a" and "b\r".
    if (!line.empty() && line.back() == '\n') {
      line.remove_suffix(1);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
    }
  }
  return lines;
}

}  // namespace drevik::diff
