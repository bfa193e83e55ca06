/*
 * Finds the words of a text that are worth checking and reports those no dictionary knows.
 * prose_words picks candidates from a line by their shape and surroundings, and scan_words looks
 * each up in the checker's cache, asking enchant only on a miss. text_misspellings and
 * misspelling_at split the text into lines and track fenced blocks, because a single line cannot
 * tell whether it lies inside one. Offsets are bytes within the line throughout.
 */
#include "spelling/scanner.hpp"

#include <cassert>

#include "base/text.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace drevik::spelling {

namespace {

constexpr std::string_view right_quote = "\xE2\x80\x99";  // U+2019

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_combining_mark(char32_t c) {
  return (c >= 0x300 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x20D0 && c <= 0x20FF);
}

// Digits and underscores continue a word, though they cannot start one, so that "mp3" or
// "snake_case" stays whole and looks_like_word rejects it, rather than "mp" or "snake" being
// checked alone. Apostrophes keep "don't" in one piece.
bool continues_word(char32_t c) {
  return is_alphabetic(c) || is_numeric(c) || c == U'\'' || c == U'_' || c == 0x2019 ||
         is_combining_mark(c);
}

bool is_code_neighbour(char c) { return code_neighbour_bytes.find(c) != std::string_view::npos; }

// The end of the word once trailing apostrophes (U+0027, U+2019) are cut off.
std::size_t without_trailing_apostrophes(std::string_view line, std::size_t start,
                                         std::size_t end) {
  // Loops because several quotes can follow a word, in either form; U+2019 takes three bytes, so
  // it is cut as a unit.
  while (end > start) {
    if (line[end - 1] == '\'') {
      --end;
    } else if (end - start >= right_quote.size() &&
               line.substr(end - right_quote.size(), right_quote.size()) == right_quote) {
      end -= right_quote.size();
    } else {
      break;
    }
  }
  return end;
}

bool known_by_engine(const EnchantSession& session, const std::string& word) {
  // A capital at the start of a sentence must not count as an error: "Hello" is asked as written,
  // then as "hello". The written form goes first because names may be known only with their
  // capital.
  if (enchant_check(session, word)) return true;
  const std::string lower = lower_first_letter(word);
  return lower != word && enchant_check(session, lower);
}

}  // namespace

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  // "a\r\n\nb\n" gives "a", "" and "b": inner empty lines are kept so that line indexes stay true,
  // and after the last feed at equals the size, which ends the loop. The views point into text.
  while (at < text.size()) {
    const std::size_t feed = text.find('\n', at);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool is_fence_line(std::string_view line) { return trim_white_space(line).starts_with("```"); }

// Looks at single bytes, which is enough because the characters tested are ASCII and never occur
// inside a longer UTF-8 sequence.
bool stands_in_prose(std::string_view line, std::size_t start, std::size_t end) {
  const auto at = [&](std::size_t i) { return line[i]; };
  const bool has_before = start >= 1;
  const bool has_after = end < line.size();
  if (has_before && is_code_neighbour(at(start - 1))) return false;
  if (has_after && is_code_neighbour(at(end))) return false;
  // A dot counts as code only with a letter or digit right beyond it: both halves of "main.cpp"
  // are refused, while the last word before a full stop and a space passes.
  if (start >= 2 && at(start - 1) == '.' && is_ascii_alnum(at(start - 2))) return false;
  if (end + 1 < line.size() && at(end) == '.' && is_ascii_alnum(at(end + 1))) return false;
  // The minimum keeps substr from throwing if end lies past the line. The tests below refuse both
  // parts of "std::sort", the scheme of an address and a name followed by an opening parenthesis.
  const std::string_view after = line.substr(std::min(end, line.size()));
  if (after.starts_with("::") || after.starts_with("://")) return false;
  if (has_after && at(end) == '(') return false;
  if (start >= 2 && line.substr(start - 2, 2) == "::") return false;
  return true;
}

bool looks_like_word(std::string_view word) {
  if (word.empty()) return false;
  std::size_t at = 0;
  (void)next_code_point(word, at);
  while (at < word.size()) {
    const char32_t c = next_code_point(word, at);
    if (is_uppercase(c) || is_numeric(c) || c == U'_') return false;
  }
  return true;
}

std::string lower_first_letter(std::string_view word) {
  if (word.empty()) return {};
  std::size_t at = 0;
  const char32_t first = next_code_point(word, at);
  // The mapping may hold several code points, so the result can be longer than the word; the rest
  // is copied unchanged from the byte after the first character.
  const std::u32string lower = lower_case_mapping(first);
  if (lower.empty()) return std::string(word);
  std::string out;
  out.reserve(word.size() + 4);
  for (const char32_t c : lower) append_utf8(out, c);
  out.append(word.substr(at));
  return out;
}

std::vector<WordRange> prose_words(std::string_view line) {
  std::vector<WordRange> out;
  if (is_fence_line(line)) return out;
  const auto candidate = [&](std::size_t start, std::size_t end) {
    // Trimming comes first, so the later tests see the real word end; for a word in single quotes,
    // the byte after it is then the closing quote.
    end = without_trailing_apostrophes(line, start, end);
    if (end == start || !stands_in_prose(line, start, end) ||
        !looks_like_word(line.substr(start, end - start))) {
      return;
    }
    out.push_back({start, end});
  };
  bool in_word = false;
  bool in_code = false;
  std::size_t word_start = 0;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t here = at;
    const char32_t c = next_code_point(line, at);
    if (c == U'`') {
      if (in_word) candidate(word_start, here);
      in_word = false;
      // Each backtick flips the state, so an unclosed span hides the rest of the line. The state
      // starts anew with every line.
      in_code = !in_code;
    } else if (in_code) {
      continue;  // code span characters are skipped
    } else if (!in_word) {
      if (is_alphabetic(c)) {
        in_word = true;
        word_start = here;
      }
    } else if (!continues_word(c)) {
      candidate(word_start, here);
      in_word = false;
    }
  }
  // A word that reaches the end of the line meets no closing character, so it is handed over here.
  if (in_word) candidate(word_start, line.size());
  return out;
}

std::vector<WordRange> scan_words(const SpellChecker& checker, std::string_view line,
                                  bool inside_fence) {
  assert(std::this_thread::get_id() == checker.owner);
  std::vector<WordRange> out;
  if (inside_fence || !checker.engine) return out;
  for (const WordRange& word : prose_words(line)) {
    const std::string_view text = line.substr(word.start, word.end - word.start);
    bool known = false;
    if (const auto cached = checker.cache.find(text); cached != checker.cache.end()) {
      known = cached->second;
    } else {
      std::string owned(text);
      known = known_by_engine(*checker.engine, owned);
      // The key is the word as written, not lowered, because the answer can differ: a name may be
      // known with its capital and unknown without. Unknown words are stored too, so repeats do
      // not reach enchant again.
      checker.cache.insert_or_assign(std::move(owned), known);
    }
    if (!known) out.push_back(word);
  }
  return out;
}

std::vector<TextMisspelling> text_misspellings(const SpellChecker& checker, std::string_view text) {
  std::vector<TextMisspelling> out;
  if (!checker.engine) return out;
  bool fence = false;
  const auto lines = text_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const WordRange& word : scan_words(checker, lines[i], fence))
      out.push_back({i, word.start, word.end});
    // Fence lines yield no words themselves, and an unclosed fence silences the rest of the text.
    if (is_fence_line(lines[i])) fence = !fence;
  }
  return out;
}

std::optional<WordRange> misspelling_at(const SpellChecker& checker, std::string_view text,
                                        std::size_t line, std::size_t column) {
  if (!checker.engine) return std::nullopt;
  const auto lines = text_lines(text);
  if (line >= lines.size()) return std::nullopt;
  bool fence = false;
  // Only the lines before the asked one decide whether it starts inside a fence.
  for (std::size_t i = 0; i < line; ++i) {
    if (is_fence_line(lines[i])) fence = !fence;
  }
  for (const WordRange& word : scan_words(checker, lines[line], fence)) {
    // The end counts as a hit so that a caret right after the word finds it: "teh" at bytes 0 to 3
    // matches columns 0 through 3.
    if (word.start <= column && column <= word.end) return word;
  }
  return std::nullopt;
}

}  // namespace drevik::spelling
