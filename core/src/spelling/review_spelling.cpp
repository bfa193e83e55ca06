/*
 * Collects the misspelled words of a review in the form the hooks receive. The summary, if there
 * is one, and then each comment body go through text_misspellings, and add_misspellings turns its
 * zero-based lines and byte offsets into lines from 1 and character columns.
 */
#include "spelling/review_spelling.hpp"

#include <algorithm>
#include <string_view>

#include "spelling/scanner.hpp"

namespace drevik::spelling {

namespace {

std::uint64_t characters(std::string_view text) {
  // Every byte that does not continue a UTF-8 sequence starts a character.
  return static_cast<std::uint64_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void add_misspellings(const SpellChecker& checker, std::string_view text, const std::string& in,
                      std::vector<Misspelling>& out) {
  // Splits the text with the same function text_misspellings uses, so m.line is a valid index
  // here.
  const auto lines = text_lines(text);
  for (const TextMisspelling& m : text_misspellings(checker, text)) {
    const std::string_view line = lines[m.line];
    // In "café teh" the word "teh" spans bytes 6 to 9, as "é" takes two bytes; counting characters
    // gives start 5 and end 8.
    const std::uint64_t start = characters(line.substr(0, m.start));
    out.push_back({.in = in,
                   .line = m.line + 1,
                   .start = start,
                   .end = start + characters(line.substr(m.start, m.end - m.start)),
                   .word = std::string(line.substr(m.start, m.end - m.start))});
  }
}

}  // namespace

std::vector<Misspelling> check_review_spelling(SpellChecker& checker,
                                               const review::Review& review) {
  std::vector<Misspelling> out;
  if (review.summary) add_misspellings(checker, *review.summary, "summary", out);
  for (const auto& comment : review.comments)
    add_misspellings(checker, comment.body, comment.id, out);
  return out;
}

}  // namespace drevik::spelling
