#include "spelling/checker.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "log/log.hpp"
#include "spelling/review_spelling.hpp"
#include "support/enchant.hpp"

namespace drevik::spelling {
namespace {

using Texts = std::vector<std::string>;

// The log lines written since the last call, without their time fields.
class LogReader {
 public:
  explicit LogReader(std::filesystem::path path) : path_(std::move(path)) {}
  Texts take() {
    // The whole file is read again on each call, and read_ marks where the new part begins.
    const std::string text = test::read_file(path_);
    Texts lines;
    for (std::size_t at = read_; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      // The first 12 characters of a line are its time field. The loop counts on every line ending
      // in a newline, since the next start is computed from that position.
      lines.push_back(text.substr(at + 12, end - at - 12));
      at = end + 1;
    }
    read_ = text.size();
    return lines;
  }

 private:
  std::filesystem::path path_;
  std::size_t read_ = 0;
};

// Every status with the log lines it writes, read from one log as they arrive.
TEST(OpenSpellChecker, StatusesAndLogLines) {
  ASSERT_EQ(test::real_en_us_missing(), "");
  test::TempDir dir;
  ASSERT_FALSE(log::log_enabled());
  ASSERT_TRUE(log::open_log(dir.path() / "run.log"));
  LogReader log(dir.path() / "run.log");
  // The log lines about a missing dictionary end with this list, which differs between machines,
  // so the expected text is built from it.
  const std::string machine = fmt::format("{}", fmt::join(available_dictionaries(), ", "));
  EXPECT_NE(machine.find("en_US"), std::string::npos);
  EXPECT_EQ(log.take(), Texts{});  // listing logs nothing

  const std::string not_found =
      "no enchant on this machine, under any of libenchant-2.so.2, libenchant-2.so, "
      "libenchant.so.1, "
      "libenchant.so, on the loader's path or beside any of XDG_DATA_DIRS";
  // The initialisers open the checkers, so all logging is done before the loop starts. A status
  // reads: checking or not, the tags as given, those with a dictionary, those without, and why
  // nothing is checked. With one of two tags found there is no such reason, yet the missing tag is
  // still logged; with no tag there is a reason but no log line.
  const struct {
    const char* what;
    SpellChecker checker;
    SpellCheckStatus status;
    Texts log_lines;
  } cases[] = {
      {"no tag", open_spell_checker({}, {}), {false, {}, {}, {}, "no language is configured"}, {}},
      {"no enchant",
       open_spell_checker({"en_US", "de_DE"}, {dir.path() / "libenchant-2.so.2"}),
       {false, {"en_US", "de_DE"}, {}, {"en_US", "de_DE"}, not_found},
       {"spell check: " + not_found + ", so nothing is checked"}},
      {"a function missing",
       open_spell_checker({"en_US"}, {test::fake_enchant("no_suggest")}),
       {false, {"en_US"}, {}, {"en_US"}, "libenchant-2.so.2 carries no enchant_dict_suggest"},
       {"spell check: libenchant-2.so.2 carries no enchant_dict_suggest, so nothing is checked"}},
      {"no tag has a dictionary",
       open_spell_checker({"xx_YY", "xx_YY"}),
       {false, {"xx_YY", "xx_YY"}, {}, {"xx_YY", "xx_YY"}, "no dictionary for xx_YY, xx_YY"},
       {"spell check: no dictionary for xx_YY, xx_YY; this machine has " + machine}},
      {"one of two",
       open_spell_checker({"en_US", "xx_YY"}),
       {true, {"en_US", "xx_YY"}, {"en_US"}, {"xx_YY"}, std::nullopt},
       {"spell check: no dictionary for xx_YY; this machine has " + machine}},
      {"a tag twice",
       open_spell_checker({"en_US", "en_US"}),
       {true, {"en_US", "en_US"}, {"en_US", "en_US"}, {}, std::nullopt},
       {}},
  };
  // The checkers were built in order, so the log holds their lines in order.
  Texts all_lines;
  for (const auto& c : cases) {
    EXPECT_EQ(c.checker.status, c.status) << c.what;
    EXPECT_EQ(c.checker.engine.has_value(), c.status.checking) << c.what;
    EXPECT_TRUE(c.checker.cache.empty()) << c.what;
    all_lines.insert(all_lines.end(), c.log_lines.begin(), c.log_lines.end());
  }
  EXPECT_EQ(log.take(), all_lines);

  // Index 4 is the "one of two" case, which has a working en_US engine.
  const auto& english = cases[4].checker;
  const Texts suggestions = suggestions_for(english, "reveiw");
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "review"), suggestions.end());
  EXPECT_TRUE(english.cache.empty());  // suggestions are neither read from nor written to the cache
}

TEST(OpenSpellChecker, AnEmptyTagLeavesStandardErrorClean) {
  ASSERT_EQ(test::real_en_us_missing(), "");
  test::TempDir dir;
  const auto captured = dir.path() / "stderr";
  const int file = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  // Keeps the real standard error so that it can be put back. No ASSERT stands between the two
  // dup2 calls, as its early return would leave descriptor 2 pointing at the file.
  const int saved = ::dup(2);
  ::dup2(file, 2);
  const SpellChecker alone = open_spell_checker({""});
  const SpellChecker checker = open_spell_checker({"", "en_US"});
  ::dup2(saved, 2);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(test::read_file(captured), "");
  EXPECT_EQ(alone.status, (SpellCheckStatus{false, {""}, {}, {""}, "no dictionary for "}));
  EXPECT_EQ(checker.status, (SpellCheckStatus{true, {"", "en_US"}, {"en_US"}, {""}, std::nullopt}));
}

TEST(OpenSpellChecker, ReleasesTheSessionWithTheChecker) {
  test::FakeEnchantLog log;
  {
    const SpellChecker checker =
        open_spell_checker({"de_DE", "en_US"}, {test::fake_enchant("scripted")});
    EXPECT_EQ(checker.status.dictionaries, (Texts{"de_DE", "en_US"}));
    // Suggestions follow the order of the tags: de_DE gives "two", "three", then en_US gives
    // "one", "two", and the repeated "two" is dropped.
    EXPECT_EQ(suggestions_for(checker, "x"), (Texts{"two", "three", "one"}));
    (void)log.take();
  }
  // The log was emptied inside the scope, so these lines come from the checker's destruction
  // alone. The dictionaries must go before their broker, and the library last, as its functions do
  // the freeing.
  EXPECT_EQ(log.take(), "free_dict de_DE\nfree_dict en_US\nfree_broker\nunload\n");
  // A checker that found no dictionary let go of its session at once.
  { const SpellChecker checker = open_spell_checker({"xx_YY"}, {test::fake_enchant("scripted")}); }
  EXPECT_EQ(log.take(), "init\nrequest xx_YY\nfree_broker\nunload\n");
}

TEST(OpenSpellChecker, TwoRealDictionariesShareTheWork) {
  ASSERT_EQ(test::real_en_us_missing(), "");
  // A second dictionary of the person's own, where enchant looks for them.
  const std::filesystem::path own =
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "enchant" / "hunspell";
  std::filesystem::create_directories(own);
  // Each stream is a temporary that closes at the end of its statement, so both files are complete
  // before the checker opens them. In the .dic file the first line is the number of words.
  std::ofstream(own / "xx_YY.aff") << "SET UTF-8\n";
  std::ofstream(own / "xx_YY.dic") << "1\nfrobnicate\n";

  SpellChecker checker = open_spell_checker({"en_US", "xx_YY"});
  // From here on only EXPECT is used, so a failed check still reaches the removal of the folder at
  // the end.
  EXPECT_EQ(checker.status,
            (SpellCheckStatus{true, {"en_US", "xx_YY"}, {"en_US", "xx_YY"}, {}, std::nullopt}));
  review::Review review;
  review.summary = "The frobnicate step reads well; zzyzxq does not.";
  // "frobnicate" is unknown to en_US but listed in xx_YY, and one dictionary knowing a word is
  // enough. The text before "zzyzxq" is 32 characters long and the word has 6, which gives 32 to
  // 38.
  EXPECT_EQ(check_review_spelling(checker, review),
            (std::vector<Misspelling>{
                {.in = "summary", .line = 1, .start = 32, .end = 38, .word = "zzyzxq"}}));
  const auto tags = available_dictionaries();
  EXPECT_NE(std::find(tags.begin(), tags.end(), "xx_YY"), tags.end());
  std::filesystem::remove_all(own.parent_path());  // later tests in this process have no xx_YY
}

TEST(CheckReviewSpelling, RealEnglishFindsOnlyTheUnknownWord) {
  ASSERT_EQ(test::real_en_us_missing(), "");
  SpellChecker checker = open_spell_checker({"en_US"});
  review::Review review;
  // The code span is passed over, so the name inside it is not reported.
  review.summary =
      "This is `drevik hooks check`. Nothing was reviewed; the remarks below are made up.";
  review.comments.push_back(
      {.id = "c1",
       .commits = {},
       .location = {},
       .body = "A remark on two lines, going out for the first time, with a word in it no "
               "dictionary knows: frobnicate.",
       .first_sent = {}});
  review.comments.push_back({.id = "c2",
                             .commits = {},
                             .location = {},
                             .body = "A remark on the commit itself, sent once before.",
                             .first_sent = {}});
  EXPECT_EQ(check_review_spelling(checker, review),
            (std::vector<Misspelling>{
                {.in = "c1", .line = 1, .start = 92, .end = 102, .word = "frobnicate"}}));
}

}  // namespace
}  // namespace drevik::spelling
