/*
 * Checks the character properties and the full lower-case mapping in two ways: on a few code
 * points chosen where the categories part, and on the whole code space against a reference. For
 * the second, a Perl script runs as a child process and prints its lines, which are loaded into
 * one flag per code point and a map of mappings before both are compared with the functions.
 */
#include "base/unicode.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "process/process.hpp"
#include "support/paths.hpp"

namespace drevik {
namespace {

TEST(UnicodeProperties, FollowTheTables) {
  const struct {
    char32_t c;
    bool alphabetic, numeric, uppercase;
    const char* what;
  } cases[] = {
      {U'a', true, false, false, "ASCII small letter"},
      {U'Z', true, false, true, "ASCII capital"},
      {U'7', false, true, false, "ASCII digit"},
      {U'_', false, false, false, "low line"},
      {0xE9, true, false, false, "e with acute"},
      {0x0345, true, false, false, "combining ypogegrammeni is Alphabetic"},
      {0x0301, false, false, false, "combining acute is none of them"},
      {0xB2, false, true, false, "superscript two (No)"},
      {0x0663, false, true, false, "Arabic-Indic three (Nd)"},
      {0x2160, true, true, true, "Roman numeral one: Nl, Alphabetic and Uppercase"},
      {0x24B6, true, false, true, "circled capital A: Uppercase beyond Lu"},
      {0x1D400, true, false, true, "mathematical bold capital A, above the BMP"},
      {0x2019, false, false, false, "right single quotation mark"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_alphabetic(c.c), c.alphabetic) << c.what;
    EXPECT_EQ(is_numeric(c.c), c.numeric) << c.what;
    EXPECT_EQ(is_uppercase(c.c), c.uppercase) << c.what;
    EXPECT_EQ(is_word_character(c.c), c.alphabetic || c.numeric || c.c == U'_') << c.what;
  }
}

TEST(UnicodeProperties, LowerCaseMappingIsTheFullOne) {
  EXPECT_EQ(lower_case_mapping(U'A'), U"a");
  // An empty mapping means that the character stays as it is, not that it vanishes.
  EXPECT_EQ(lower_case_mapping(U'a'), U"");
  EXPECT_EQ(lower_case_mapping(0x130), U"i\u0307");  // capital I with dot above
  EXPECT_EQ(lower_case_mapping(0x1E9E), U"\u00DF");  // capital sharp s
  EXPECT_EQ(lower_case_mapping(0x10FFFF), U"");
}

std::uint32_t hex(const std::string& text) {
  // The value stays 0 when the text starts with no hex digit or does not fit in 32 bits; parsing
  // stops at the first other character.
  std::uint32_t value = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return value;
}

// ICU against the Unicode database the tables were made from, over every code point: the
// generator's reference of the Uppercase ranges and the full lower-case mappings.
TEST(UnicodeProperties, UppercaseAndLowerCaseAreTheDatabasesOnEveryCodePoint) {
  const auto outcome = process::run(
      {.argv = {"perl", test::source_dir() + "/core/src/base/generate_tables.pl", "--reference"}});
  ASSERT_TRUE(outcome && outcome->success());
  // One flag for each code point from 0 to U+10FFFF, so a code point is its own index.
  std::vector<bool> upper(0x110000, false);
  std::map<char32_t, std::u32string> lower;
  std::istringstream lines(outcome->stdout_bytes);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind;
    std::string word;
    words >> kind;
    std::vector<std::uint32_t> values;
    while (words >> word) values.push_back(hex(word));
    // A U line holds the first and last code point of a range, both included: "U 41 5A" would set
    // 0x41 to 0x5A. An L line holds a code point and then its mapping, which may be several long.
    // Other lines are passed over.
    if (kind == "U" && values.size() == 2) {
      for (std::uint32_t c = values[0]; c <= values[1]; ++c) upper[c] = true;
    } else if (kind == "L" && values.size() >= 2) {
      lower[values[0]] = std::u32string(values.begin() + 1, values.end());
    }
  }
  // Without this check, output that was not understood would surface only as a run of confusing
  // mismatches below.
  ASSERT_GT(lower.size(), 1000u);
  std::size_t wrong = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    const auto mapped = lower.find(c);
    const std::u32string expected = mapped == lower.end() ? U"" : mapped->second;
    if (is_uppercase(c) != upper[c] || lower_case_mapping(c) != expected) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
      // Ten reports are enough to show a pattern; a wrong table could otherwise print thousands.
      if (++wrong == 10) break;
    }
  }
}

}  // namespace
}  // namespace drevik
