#include "spelling/enchant.hpp"

#include <gtest/gtest.h>

#include "support/enchant.hpp"

namespace drevik::spelling {
namespace {

using Paths = std::vector<std::filesystem::path>;
using Texts = std::vector<std::string>;
using Kind = EnchantLoadError::Kind;

Paths in(const std::string& folder) {
  Paths out;
  for (const auto name : enchant_file_names) out.push_back(std::filesystem::path(folder) / name);
  return out;
}

// The expected search order: all bare names first, left to the loader, then all names in the first
// folder, then the next.
Paths bare_then(std::initializer_list<std::string> folders) {
  Paths out(enchant_file_names.begin(), enchant_file_names.end());
  for (const auto& folder : folders) {
    const auto more = in(folder);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

TEST(EnchantCandidates, BareNamesThenTheLibFolderBesideEachShareFolder) {
  // An entry counts when it is absolute and, once "." and ".." are resolved, ends in a folder
  // named exactly "share"; its neighbour "lib" is then searched. Empty and relative entries are
  // skipped. Repeats are dropped after resolving, keeping the first place: "/x/share/." and
  // "/x/./share" give one "/x/lib", while "/z/share/.." is just "/z" and gives nothing. The order
  // of the variable is kept, so "/b/lib" stays before "/a/lib".
  const struct {
    std::optional<std::string_view> xdg;
    Paths candidates;
  } cases[] = {
      {std::nullopt, bare_then({})},
      {"/usr/local/share:/usr/share::/usr/share/:share:/opt/data",
       bare_then({"/usr/local/lib", "/usr/lib"})},
      {"/share", bare_then({"/lib"})},
      {"//usr//share:/usr/share/:/usr/share//", bare_then({"/usr/lib"})},
      {"/x/share/.:/x/./share:/y/lib/../share:/z/share/..", bare_then({"/x/lib", "/y/lib"})},
      {"/opt/share/x:/a/shared:relative/share:", bare_then({})},
      {"/b/share:/a/share:/b/share", bare_then({"/b/lib", "/a/lib"})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(enchant_candidates(c.xdg), c.candidates) << c.xdg.value_or("(unset)");
  }
}

TEST(LoadEnchant, ErrorsNameTheFileAndStopAtABrokerThatFails) {
  test::TempDir dir;
  test::FakeEnchantLog log;
  // A copy under another of the four names, to see which missing-function record is kept.
  std::filesystem::copy_file(test::fake_enchant("no_suggest"), dir.path() / "libenchant.so.1");
  const auto nowhere = dir.path() / "nothing" / "libenchant-2.so.2";
  Paths beside_xdg = enchant_candidates((test::fake_enchant_root("no_suggest") / "share").string());
  // Left in, the bare names could make the loader open a real enchant installed on the machine,
  // and the case would no longer test the folder.
  beside_xdg.erase(beside_xdg.begin(), beside_xdg.begin() + 4);  // past the bare names
  const auto missing_suggest =
      EnchantLoadError{Kind::MissingSymbol, "libenchant-2.so.2", "enchant_dict_suggest"};
  // A file that cannot be opened leaves the error as it was, while one lacking a function records
  // its name without the folder. Such a file does not end the search; a library that opens but
  // makes no broker does, even with a usable one after it.
  const struct {
    const char* what;
    Paths candidates;
    EnchantLoadError error;
    std::string text;
  } cases[] = {
      {"nothing opens",
       {nowhere, "libenchant-does-not-exist.so"},
       {},
       "no enchant on this machine, under any of libenchant-2.so.2, libenchant-2.so, "
       "libenchant.so.1, "
       "libenchant.so, on the loader's path or beside any of XDG_DATA_DIRS"},
      {"a function is missing",
       {test::fake_enchant("no_suggest")},
       missing_suggest,
       "libenchant-2.so.2 carries no enchant_dict_suggest"},
      {"a later candidate that cannot open keeps the record",
       {test::fake_enchant("no_suggest"), nowhere},
       missing_suggest,
       "libenchant-2.so.2 carries no enchant_dict_suggest"},
      {"a later record replaces an earlier one",
       {test::fake_enchant("no_suggest"), dir.path() / "libenchant.so.1"},
       {Kind::MissingSymbol, "libenchant.so.1", "enchant_dict_suggest"},
       "libenchant.so.1 carries no enchant_dict_suggest"},
      {"found beside XDG_DATA_DIRS", beside_xdg, missing_suggest,
       "libenchant-2.so.2 carries no enchant_dict_suggest"},
      {"no broker ends the search",
       {nowhere, test::fake_enchant("no_broker"), test::fake_enchant("scripted")},
       {Kind::NoBroker, {}, {}},
       "enchant opened and would not make a broker"},
  };
  for (const auto& c : cases) {
    const auto session = load_enchant({"en_US"}, c.candidates);
    ASSERT_FALSE(session.has_value()) << c.what;
    EXPECT_EQ(session.error(), c.error) << c.what;
    EXPECT_EQ(enchant_error(session.error()), c.text) << c.what;
  }
  // The five candidates lacking a function were closed; only the broker-less one got as far as its
  // broker, was closed too, and the scripted one after it never opened.
  EXPECT_EQ(log.take(), "unload\nunload\nunload\nunload\nunload\ninit\nunload\n");
}

TEST(EnchantSession, AsksEveryDictionaryInOrderAndNeverPassesANul) {
  test::FakeEnchantLog log;
  {
    // The length is given for the tag holding NUL because a plain literal would be cut at "de". Of
    // the five tags three are requested, and two of those have a dictionary.
    auto loaded = load_enchant({"en_US", "xx_YY", "", std::string("de\0DE", 5), "de_DE"},
                               {test::fake_enchant("scripted")});
    ASSERT_TRUE(loaded.has_value());
    // Moving leaves the emptied session alive in loaded until the end of the scope, so the release
    // log at the end would show a double free.
    EnchantSession session = std::move(*loaded);
    ASSERT_EQ(session.dictionaries().size(), 2u);
    EXPECT_EQ(session.dictionaries()[0].tag, "en_US");
    EXPECT_EQ(session.dictionaries()[1].tag, "de_DE");
    // The empty tag and the one holding NUL never reach enchant.
    EXPECT_EQ(log.take(), "init\nrequest en_US\nrequest xx_YY\nrequest de_DE\n");
    // The result follows the tags asked about, not the session's: order and repeats are kept, so
    // "xx_YY" comes back twice.
    EXPECT_EQ(missing_tags(session, {"xx_YY", "en_US", "xx_YY", "de_DE", ""}),
              (Texts{"xx_YY", "xx_YY", ""}));

    // Asking stops at the first dictionary that does not reject the word: "alpha" never reaches
    // de_DE, "beta" does. An empty word or one with a NUL counts as known without a call, so it is
    // not reported as misspelt.
    const struct {
      std::string word;
      bool known;
      std::string asked;
    } checks[] = {
        {"alpha", true, "check en_US alpha\n"},
        {"beta", true, "check en_US beta\ncheck de_DE beta\n"},
        {"gamma", false, "check en_US gamma\ncheck de_DE gamma\n"},
        {"broken", true, "check en_US broken\n"},  // an error result counts as known
        {"", true, ""},
        {std::string("al\0pha", 6), true, ""},
    };
    for (const auto& c : checks) {
      EXPECT_EQ(enchant_check(session, c.word), c.known) << c.word;
      EXPECT_EQ(log.take(), c.asked) << c.word;
    }

    // en_US offers "one", "two" and de_DE "two", "three"; the repeat is dropped and first places
    // are kept.
    EXPECT_EQ(enchant_suggest(session, "gamma"), (Texts{"one", "two", "three"}));
    EXPECT_EQ(log.take(),
              "suggest en_US gamma\nfree_list en_US\nsuggest de_DE gamma\nfree_list de_DE\n");
    EXPECT_EQ(enchant_suggest(session, "none"), Texts{});
    EXPECT_EQ(log.take(), "suggest en_US none\nsuggest de_DE none\n");
    EXPECT_EQ(enchant_suggest(session, ""), Texts{});
    EXPECT_EQ(enchant_suggest(session, std::string("a\0b", 3)), Texts{});
    EXPECT_EQ(log.take(), "");

    EXPECT_EQ(list_dictionaries(session), (Texts{"de_DE", "en_US"}));
  }
  // Dictionaries in order, then the broker, then the library; the moved-from session frees nothing.
  EXPECT_EQ(log.take(), "free_dict en_US\nfree_dict de_DE\nfree_broker\nunload\n");
}

TEST(EnchantSession, WithoutDictionariesKnowsNothing) {
  test::FakeEnchantLog log;
  auto session = load_enchant({}, {test::fake_enchant("scripted")});
  ASSERT_TRUE(session.has_value());
  // With no dictionary to accept it, a usable word is unknown, unlike the empty word above.
  EXPECT_FALSE(enchant_check(*session, "alpha"));
  EXPECT_EQ(enchant_suggest(*session, "alpha"), Texts{});
  EXPECT_EQ(list_dictionaries(*session), (Texts{"de_DE", "en_US"}));
  EXPECT_EQ(log.take(), "init\n");
}

TEST(EnchantSession, RealEnglishDictionary) {
  ASSERT_EQ(test::real_en_us_missing(), "");
  auto session = load_enchant({"en_US", "xx_YY"});
  ASSERT_TRUE(session.has_value());
  EXPECT_TRUE(enchant_check(*session, "review"));
  EXPECT_FALSE(enchant_check(*session, "frobnicate"));
  const auto suggestions = enchant_suggest(*session, "reveiw");
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "review"), suggestions.end());
  EXPECT_EQ(missing_tags(*session, {"en_US", "xx_YY"}), Texts{"xx_YY"});
  const auto tags = list_dictionaries(*session);
  EXPECT_NE(std::find(tags.begin(), tags.end(), "en_US"), tags.end());
  EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));
  // Looking at neighbours is enough to rule out repeats because the list is sorted.
  EXPECT_EQ(std::adjacent_find(tags.begin(), tags.end()), tags.end());
}

}  // namespace
}  // namespace drevik::spelling
