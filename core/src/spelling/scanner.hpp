#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spelling/checker.hpp"

namespace drevik::spelling {

/// A misspelled word of one line: byte offsets, end exclusive.
struct WordRange {
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const WordRange&, const WordRange&) = default;
};

/// A misspelled word of a text: its line index from 0 and its byte range in that line.
struct TextMisspelling {
  std::size_t line = 0;
  std::size_t start = 0;
  std::size_t end = 0;

  friend bool operator==(const TextMisspelling&, const TextMisspelling&) = default;
};

/// The bytes directly around a word that make it part of code, a path or an address.
inline constexpr std::string_view code_neighbour_bytes = "#-/@\\_";

/// The lines of a text: cut at each line feed, one carriage return at a line's end removed, no
/// empty last line after a final line feed.
[[nodiscard]] std::vector<std::string_view> text_lines(std::string_view text);

/// Whether the line opens or closes a fenced block: three backticks after any leading white space.
[[nodiscard]] bool is_fence_line(std::string_view line);

/// Whether the bytes around the word at [start, end) let it be prose.
[[nodiscard]] bool stands_in_prose(std::string_view line, std::size_t start, std::size_t end);

/// Whether no character after the first is uppercase, numeric or "_"; false for an empty word.
[[nodiscard]] bool looks_like_word(std::string_view word);

/// The word with its first character replaced by its full lower-case mapping.
[[nodiscard]] std::string lower_first_letter(std::string_view word);

/// The prose words of a line worth checking, trailing apostrophes cut off: those that stand in
/// prose and look like words, outside code spans. Empty for a fence line.
[[nodiscard]] std::vector<WordRange> prose_words(std::string_view line);

/// The misspelled words of one line, in order; nothing inside a fence or when nothing is checked.
/// Reads and fills the checker's cache.
[[nodiscard]] std::vector<WordRange> scan_words(const SpellChecker& checker, std::string_view line,
                                                bool inside_fence);

/// Every misspelled word of a text, the fence state carried from line to line.
[[nodiscard]] std::vector<TextMisspelling> text_misspellings(const SpellChecker& checker,
                                                             std::string_view text);

/// The first misspelled word of the given line whose range holds the byte column (both ends count).
[[nodiscard]] std::optional<WordRange> misspelling_at(const SpellChecker& checker,
                                                      std::string_view text, std::size_t line,
                                                      std::size_t column);

}  // namespace drevik::spelling
