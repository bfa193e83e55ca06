/*
 * Refines the changed byte ranges of paired lines by comparing the two lines word by word. Each
 * line is cut into tokens, the tokens become integer ids, and a histogram diff of the ids gives
 * the runs that differ. Those runs, turned back into byte ranges, clip the string and comment
 * changes gathered for the line. The clipped lists then replace the entries of the two range maps,
 * which the caller must have filled before.
 */
#include "diff/words/word_pass.hpp"

#include <algorithm>

#include "diff/histogram.hpp"
#include "diff/interner.hpp"
#include "diff/words/unicode.hpp"

namespace drevik::diff {

namespace {

enum class CharClass { Word, Space, Other };

// Validity is tested first because the code point of a failed decode means nothing; such bytes
// count as Other and never join a word.
CharClass class_of(const Decoded& d) {
  if (!d.valid) return CharClass::Other;
  if (is_word_character(d.code_point)) return CharClass::Word;
  if (is_white_space(d.code_point)) return CharClass::Space;
  return CharClass::Other;
}

bool narrows(const GatheredChange& change) {
  return change.highlight == "string" || change.highlight == "comment";
}

const std::vector<GatheredChange>* changes_of(const GatheredChanges& gathered, std::uint32_t line) {
  const auto it = gathered.find(line);
  return it == gathered.end() ? nullptr : &it->second;
}

bool qualifies(const std::vector<GatheredChange>* changes) {
  return changes != nullptr && std::any_of(changes->begin(), changes->end(), narrows);
}

// The new range list of one line: string and comment changes cut down to the word ranges,
// every other change kept as it is.
std::vector<model::ByteRange> narrowed(const std::vector<GatheredChange>* changes,
                                       const std::vector<model::ByteRange>& words) {
  std::vector<model::ByteRange> out;
  if (changes == nullptr) return out;
  for (const auto& change : *changes) {
    if (!narrows(change)) {
      out.push_back({change.start, change.end});
      continue;
    }
    // A change is intersected with each word range: 4 to 20 against 6 to 9 and 18 to 25 leaves 6
    // to 9 and 18 to 20. Without overlap start reaches end and nothing is added.
    for (const auto& word : words) {
      const std::uint64_t start = std::max(change.start, word.start);
      const std::uint64_t end = std::min(change.end, word.end);
      if (start < end) out.push_back({start, end});
    }
  }
  return out;
}

}  // namespace

std::vector<WordToken> word_tokens(std::string_view line) {
  std::vector<WordToken> tokens;
  std::size_t at = 0;
  while (at < line.size()) {
    const Decoded first = decode_utf8(line, at);
    const CharClass kind = class_of(first);
    // A token holds at least its first character; only words and white space grow past it, so "a
    // +=" becomes "a", "  ", "+", "=".
    std::size_t end = at + first.length;
    if (kind != CharClass::Other) {
      while (end < line.size()) {
        const Decoded next = decode_utf8(line, end);
        if (class_of(next) != kind) break;
        end += next.length;
      }
    }
    tokens.push_back({at, end});
    at = end;
  }
  return tokens;
}

void word_pass(std::span<const model::LinePair> aligned, const GatheredChanges& old_gathered,
               const GatheredChanges& new_gathered, std::span<const std::string_view> old_lines,
               std::span<const std::string_view> new_lines, model::LineChanges& old_changes,
               model::LineChanges& new_changes) {
  for (const model::LinePair& pair : aligned) {
    if (!pair.old_index || !pair.new_index) continue;
    const std::uint32_t o = *pair.old_index;
    const std::uint32_t n = *pair.new_index;
    const auto* old_list = changes_of(old_gathered, o);
    const auto* new_list = changes_of(new_gathered, n);
    // One side with a string or comment change is enough, since the other side's list must be
    // clipped against the same word diff.
    if (!qualifies(old_list) && !qualifies(new_list)) continue;
    if (o >= old_lines.size() || n >= new_lines.size()) continue;

    const std::string_view old_line = old_lines[o];
    const std::string_view new_line = new_lines[n];
    const auto old_tokens = word_tokens(old_line);
    const auto new_tokens = word_tokens(new_line);
    // Both lines share one interner, so that equal token text gets the same id on either side and
    // the ids can be compared.
    Interner interner(old_tokens.size() + new_tokens.size());
    std::vector<std::uint32_t> old_ids;
    std::vector<std::uint32_t> new_ids;
    for (const auto& t : old_tokens)
      old_ids.push_back(interner.intern(old_line.substr(t.start, t.end - t.start)));
    for (const auto& t : new_tokens)
      new_ids.push_back(interner.intern(new_line.substr(t.start, t.end - t.start)));

    std::vector<model::ByteRange> old_words;
    std::vector<model::ByteRange> new_words;
    for (const ChangedRun& run : changed_runs(histogram_diff(old_ids, new_ids))) {
      // A pure insertion has an empty old run, and a pure deletion an empty new one. The test also
      // keeps the `- 1` below from reaching before the run. Tokens touch each other, so one range
      // from the first start to the last end covers the run.
      if (run.old_begin < run.old_end) {
        old_words.push_back({old_tokens[run.old_begin].start, old_tokens[run.old_end - 1].end});
      }
      if (run.new_begin < run.new_end) {
        new_words.push_back({new_tokens[run.new_begin].start, new_tokens[run.new_end - 1].end});
      }
    }

    auto old_ranges = narrowed(old_list, old_words);
    auto new_ranges = narrowed(new_list, new_words);
    // With nothing left on either side the maps keep their ranges, so the lines do not lose their
    // marking altogether.
    if (old_ranges.empty() && new_ranges.empty()) continue;
    // Only an entry that exists is replaced; a lookup with `[]` would add lines to the map.
    if (auto it = old_changes.find(o); it != old_changes.end()) it->second = std::move(old_ranges);
    if (auto it = new_changes.find(n); it != new_changes.end()) it->second = std::move(new_ranges);
  }
}

}  // namespace drevik::diff
