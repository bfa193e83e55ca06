/*
 * Pins down byte-exact results for splitting a line into words, lowercasing UTF-8 text, and
 * narrowing changed ranges to the words that differ. Ranges are half-open byte offsets into a
 * line, so a two-byte character widens its token by two. The narrowing tests first turn gathered
 * changes into plain ranges, then let the pass rewrite those in place, reading the gathered
 * changes and the line texts as input. What the pass does not rewrite must therefore still equal
 * the starting ranges.
 */
#include "diff/words/word_pass.hpp"

#include <gtest/gtest.h>

#include "diff/words/unicode.hpp"

namespace drevik::diff {
namespace {

TEST(WordTokens, SplitsWordsSpacesAndOtherCharacters) {
  using T = std::vector<WordToken>;
  // Runs of word characters or of white space form one token, while other characters stand alone:
  // "a+=b" gives four tokens. The literal holding \xFF is split in two because the hex escape
  // would otherwise swallow the following "cd".
  const struct {
    std::string_view line;
    T tokens;
  } cases[] = {
      {"", {}},
      {"foo_bar  baz", {{0, 7}, {7, 9}, {9, 12}}},
      {"a+=b", {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
      // An accented letter and a superscript two are word characters, a no-break space is white
      // space.
      {"\xC3\xA9\xC2\xB2\xC2\xA0x", {{0, 4}, {4, 6}, {6, 7}}},
      // A byte that is not UTF-8 is a character of its own.
      {"ab\xFF"
       "cd",
       {{0, 2}, {2, 3}, {3, 5}}},
      {"\t \xE3\x80\x80!!", {{0, 5}, {5, 6}, {6, 7}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_tokens(c.line), c.tokens) << c.line;
  }
}

TEST(ToLower, AppliesTheFullMapping) {
  EXPECT_EQ(to_lower("Difftastic 0.58.0"), "difftastic 0.58.0");
  EXPECT_EQ(to_lower("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");  // ÉTÉ
  // The result grows from two bytes to three, so offsets into lowercased text cannot be used on
  // the original line.
  EXPECT_EQ(to_lower("\xC4\xB0"), "i\xCC\x87");  // İ becomes i and a combining dot
  EXPECT_EQ(to_lower("A\xFFZ"), "a\xFFz");
}

// The gathered maps are keyed by zero-based line and hold start, end and highlight; the expected
// maps hold what remains after the pass, in list order.
struct WordPassCase {
  const char* name;
  std::vector<model::LinePair> aligned;
  GatheredChanges old_gathered;
  GatheredChanges new_gathered;
  model::LineChanges old_expected;
  model::LineChanges new_expected;
};

// The ranges as the report mapping makes them before the word pass: one per gathered change.
model::LineChanges ranges_of(const GatheredChanges& gathered) {
  model::LineChanges out;
  for (const auto& [line, changes] : gathered) {
    auto& list = out[line];
    for (const auto& c : changes) list.push_back({c.start, c.end});
  }
  return out;
}

TEST(WordPass, NarrowsStringAndCommentChangesToDifferingWords) {
  // Line 0 of each side holds a literal whose second word differs; "world" and "there" are
  // at 11..16.
  const std::vector<std::string_view> old_lines = {R"(say("hello world");)", "same", "# a note"};
  const std::vector<std::string_view> new_lines = {R"(say("hello there");)", "same", "# a remark"};
  const model::LinePair row0{0, 0};
  const model::LinePair row2{2, 2};
  const std::vector<WordPassCase> cases = {
      {"a string change keeps only the differing word",
       {row0},
       {{0, {{4, 17, "string"}}}},
       {{0, {{4, 17, "string"}}}},
       {{0, {{11, 16}}}},
       {{0, {{11, 16}}}}},
      {"a change of another kind keeps its range in gathered order",
       {row0},
       {{0, {{4, 17, "string"}, {0, 3, "normal"}}}},
       {{0, {{4, 17, "string"}}}},
       {{0, {{11, 16}, {0, 3}}}},
       {{0, {{11, 16}}}}},
      {"a comment on one side makes the pair qualify; the other side is rebuilt unchanged",
       {row2},
       {{2, {{0, 8, "comment"}}}},
       {{2, {{0, 1, "delimiter"}}}},
       {{2, {{4, 8}}}},
       {{2, {{0, 1}}}}},
      {"words all equal: the report's ranges stay",
       {{1, 1}},
       {{1, {{0, 4, "string"}}}},
       {{1, {{0, 4, "string"}}}},
       {{1, {{0, 4}}}},
       {{1, {{0, 4}}}}},
      {"a new index beyond the text is skipped",
       {{0, 7}},
       {{0, {{4, 17, "string"}}}},
       {{7, {{4, 17, "string"}}}},
       {{0, {{4, 17}}}},
       {{7, {{4, 17}}}}},
      {"a one-sided row never qualifies",
       {{0, std::nullopt}},
       {{0, {{4, 17, "string"}}}},
       {},
       {{0, {{4, 17}}}},
       {}},
      {"a line without an entry gets none",
       {row0},
       {{0, {{4, 17, "string"}}}},
       {},
       {{0, {{11, 16}}}},
       {}},
      {"highlights are compared byte for byte",
       {row0},
       {{0, {{4, 17, "String"}}}},
       {{0, {{4, 17, "strings"}}}},
       {{0, {{4, 17}}}},
       {{0, {{4, 17}}}}},
  };
  for (const auto& c : cases) {
    // Filled beforehand because rows that do not qualify, such as a one-sided one, are expected to
    // keep these ranges.
    model::LineChanges old_changes = ranges_of(c.old_gathered);
    model::LineChanges new_changes = ranges_of(c.new_gathered);
    word_pass(c.aligned, c.old_gathered, c.new_gathered, old_lines, new_lines, old_changes,
              new_changes);
    EXPECT_EQ(old_changes, c.old_expected) << c.name;
    EXPECT_EQ(new_changes, c.new_expected) << c.name;
  }
}

TEST(WordPass, TheLastQualifyingPairOfALineDecides) {
  const std::vector<std::string_view> old_lines = {"x = 'a b'"};
  const std::vector<std::string_view> new_lines = {"x = 'a c'", "x = 'd b'"};
  const GatheredChanges old_gathered = {{0, {{4, 9, "string"}}}};
  const GatheredChanges new_gathered = {{0, {{4, 9, "string"}}}, {1, {{4, 9, "string"}}}};
  model::LineChanges old_changes = ranges_of(old_gathered);
  model::LineChanges new_changes = ranges_of(new_gathered);
  const std::vector<model::LinePair> aligned = {{0, 0}, {0, 1}};
  word_pass(aligned, old_gathered, new_gathered, old_lines, new_lines, old_changes, new_changes);
  // The second pair replaces the first result instead of adding to it, so 7..8 is gone here;
  // swapping the pairs would leave 7..8 instead.
  EXPECT_EQ(old_changes, (model::LineChanges{{0, {{5, 6}}}}));
  // Each new line occurs in one pair only, so both keep their own result.
  EXPECT_EQ(new_changes, (model::LineChanges{{0, {{7, 8}}}, {1, {{5, 6}}}}));
}

}  // namespace
}  // namespace drevik::diff
