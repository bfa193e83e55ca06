#include "base/text.hpp"

#include <gtest/gtest.h>

namespace drevik {
namespace {

TEST(Text, TrimsSplitsAndCountsByUnicodeWhiteSpace) {
  struct Case {
    std::string text;
    std::string trimmed;
    std::string trimmed_end;
    std::vector<std::string> pieces;
  };
  const std::string ideographic = "\xE3\x80\x80";  // U+3000
  const std::string nel = "\xC2\x85";              // U+0085
  const std::string bad = "\xC0\xA0";              // an overlong space is no space
  const Case cases[] = {
      {"", "", "", {}},
      {" \t\n", "", "", {}},
      {" a b ", "a b", " a b", {"a", "b"}},
      {ideographic + "x" + nel + "y" + ideographic,
       "x" + nel + "y",
       ideographic + "x" + nel + "y",
       {"x", "y"}},
      {bad + " " + bad, bad + " " + bad, bad + " " + bad, {bad, bad}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << ::testing::PrintToString(c.text);
    EXPECT_EQ(trim_white_space_end(c.text), c.trimmed_end) << ::testing::PrintToString(c.text);
    EXPECT_EQ(split_on_space(c.text), c.pieces) << ::testing::PrintToString(c.text);
  }
  // Counting and cutting go by code points; an invalid byte is one of its own.
  EXPECT_EQ(char_count("a\xC3\xA9" + bad), 4u);
  EXPECT_EQ(first_chars("\xC3\xA9\xE2\x82\xAC!", 2), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(first_chars("ab", 5), "ab");
}

}  // namespace
}  // namespace drevik
