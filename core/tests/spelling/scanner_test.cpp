#include "spelling/scanner.hpp"

#include <gtest/gtest.h>

#include "spelling/review_spelling.hpp"
#include "support/enchant.hpp"

namespace drevik::spelling {
namespace {

using Texts = std::vector<std::string>;

Texts words_of(std::string_view line) {
  Texts out;
  for (const WordRange& w : prose_words(line))
    out.emplace_back(line.substr(w.start, w.end - w.start));
  return out;
}

TEST(ProseWords, PassOverCodeAndKeepSentences) {
  const struct {
    std::string_view line;
    Texts words;
  } cases[] = {
      // Code spans: a closed one between two words, an open one running to the end of the line.
      {"plain `code span` text", {"plain", "text"}},
      {"one `open and more", {"one"}},
      {"a`b`c", {"a", "c"}},
      // Fence lines are never cut; three tildes are not a fence.
      {"  ```rust", {}},
      {"````", {}},
      {"\xE3\x80\x80```", {}},  // ideographic space, then a fence
      {"~~~ tilde", {"tilde"}},
      // Apostrophes: cut off the end, kept inside, and U+2019 before a word is no part of it.
      {"owners' dogs''", {"owners", "dogs"}},
      {"don't \xE2\x80\x99quoted\xE2\x80\x99", {"don't", "quoted"}},
      {"'' \xE2\x80\x99", {}},
      // Identifiers: inner capital, inner digit, underscore, Uppercase beyond Lu; a capital first
      // is prose.
      {"camelCase iPhone x2 snake_case a\xE2\x92\xB6 Word", {"Word"}},
      {"3rd 9lives", {"rd", "lives"}},
      // Code neighbours and the conditions around a word.
      {"std::vector call() --option #tag @name a/b c\\d e.g. file.txt http://host x-y", {}},
      {"End. Next", {"End", "Next"}},
      {"..b b.. ", {"b", "b"}},
      {":a a: a:/", {"a", "a", "a"}},
      {"f(x) (x)", {"x", "x"}},
      // At the ends of the line, conditions that would read beyond it do not hold.
      {".word", {"word"}},
      {"word.", {"word"}},
      {"a.", {"a"}},
      {"#x", {}},
      {"x(", {}},
      {"::x", {}},
      {"x::", {}},
      {"x://", {}},
      {"_x", {}},
      // Accents, precomposed and combining, stay in the word; an invalid byte ends it.
      {"caf\xC3\xA9 cafe\xCC\x81!", {"caf\xC3\xA9", "cafe\xCC\x81"}},
      {"ab\xFF"
       "cd",
       {"ab", "cd"}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(words_of(c.line), c.words) << c.line;
  }
}

TEST(ProseWords, RangesEndBeforeTrailingApostrophes) {
  EXPECT_EQ(prose_words("the owners' \xE2\x80\x99x"),
            (std::vector<WordRange>{{0, 3}, {4, 10}, {15, 16}}));
}

TEST(WordHelpers, LowerFirstLetterAndLinesOfAText) {
  EXPECT_EQ(lower_first_letter("Word"), "word");
  EXPECT_EQ(lower_first_letter("\xC4\xB0x"), "i\xCC\x87x");  // İx gives i, a combining dot, x
  EXPECT_EQ(lower_first_letter("word"), "word");
  EXPECT_EQ(lower_first_letter(""), "");
  using Lines = std::vector<std::string_view>;
  EXPECT_EQ(text_lines(""), Lines{});
  EXPECT_EQ(text_lines("a\n"), Lines{"a"});
  EXPECT_EQ(text_lines("a\r\nb"), (Lines{"a", "b"}));
  EXPECT_EQ(text_lines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(text_lines("a\r\r\n"), Lines{"a\r"});
}

// A checker on the scripted stand-in: en_US knows "alpha" and "shared" only.
class ScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto session = load_enchant({"en_US"}, {test::fake_enchant("scripted")});
    ASSERT_TRUE(session.has_value());
    checker.engine = std::move(*session);
    checker.status.checking = true;
    (void)log.take();
  }
  test::FakeEnchantLog log;
  SpellChecker checker;
};

TEST_F(ScannerTest, AsksOncePerTextAndRetriesLowerCased) {
  // "Alpha" is known through "alpha"; "gamma" twice is two ranges and one question, its lower-cased
  // form being the same text; "Gamma" is asked as written and lower-cased.
  EXPECT_EQ(scan_words(checker, "Alpha gamma gamma Gamma", false),
            (std::vector<WordRange>{{6, 11}, {12, 17}, {18, 23}}));
  EXPECT_EQ(log.take(),
            "check en_US Alpha\ncheck en_US alpha\ncheck en_US gamma\ncheck en_US Gamma\ncheck "
            "en_US gamma\n");
  EXPECT_EQ(checker.cache, (SpellCache{{"Alpha", true}, {"gamma", false}, {"Gamma", false}}));
  // Afterwards the cache answers, in any line.
  EXPECT_EQ(scan_words(checker, "gamma, Alpha", false), (std::vector<WordRange>{{0, 5}}));
  EXPECT_EQ(scan_words(checker, "gamma", true), std::vector<WordRange>{});
  EXPECT_EQ(scan_words(checker, "```gamma", false), std::vector<WordRange>{});
  EXPECT_EQ(log.take(), "");
}

TEST_F(ScannerTest, CarriesTheFenceStateThroughAText) {
  const std::string text = "gamma alpha\r\n  ```rust\ngamma\n```\ngamma `gamma`\n";
  EXPECT_EQ(text_misspellings(checker, text), (std::vector<TextMisspelling>{{0, 0, 5}, {4, 0, 5}}));
  // The caret at a word's end is on it, one byte further is not; lines inside a fence have nothing.
  EXPECT_EQ(misspelling_at(checker, text, 0, 5), (WordRange{0, 5}));
  EXPECT_EQ(misspelling_at(checker, text, 0, 6), std::nullopt);
  EXPECT_EQ(misspelling_at(checker, text, 2, 0), std::nullopt);
  EXPECT_EQ(misspelling_at(checker, text, 4, 0), (WordRange{0, 5}));
  EXPECT_EQ(misspelling_at(checker, text, 5, 0), std::nullopt);
}

TEST_F(ScannerTest, ReviewColumnsCountCharacters) {
  review::Review review;
  review.summary = "alpha alpha\nzzz alpha";
  review.comments.push_back(
      {.id = "c1", .commits = {}, .location = {}, .body = "  \xC3\xA9zz", .first_sent = {}});
  review.comments.push_back(
      {.id = "c2", .commits = {}, .location = {}, .body = "```\nzzz\n```\n", .first_sent = {}});
  const std::vector<Misspelling> expected = {
      {.in = "summary", .line = 2, .start = 0, .end = 3, .word = "zzz"},
      {.in = "c1", .line = 1, .start = 2, .end = 5, .word = "\xC3\xA9zz"},
  };
  EXPECT_EQ(check_review_spelling(checker, review), expected);
  // The byte range of the second word is 2 to 6.
  EXPECT_EQ(text_misspellings(checker, "  \xC3\xA9zz"), (std::vector<TextMisspelling>{{0, 2, 6}}));
}

TEST(Scanner, AnEngineThatIsOffFindsNothing) {
  SpellChecker off;
  EXPECT_EQ(scan_words(off, "gamma", false), std::vector<WordRange>{});
  EXPECT_EQ(text_misspellings(off, "gamma"), std::vector<TextMisspelling>{});
  EXPECT_EQ(misspelling_at(off, "gamma", 0, 0), std::nullopt);
  EXPECT_EQ(suggestions_for(off, "gamma"), Texts{});
  review::Review review;
  review.summary = "gamma";
  EXPECT_EQ(check_review_spelling(off, review), std::vector<Misspelling>{});
  EXPECT_TRUE(off.cache.empty());
}

}  // namespace
}  // namespace drevik::spelling
