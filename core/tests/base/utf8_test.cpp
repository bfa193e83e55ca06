#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace drevik {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";

TEST(LossyUtf8, OneReplacementPerMaximalInvalidSequence) {
  struct Case {
    std::string input;
    std::string output;
  };
  const std::string r = R;
  const Case cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\x80\x80", r + r},  // lone continuation bytes, one each
      {"\xC0\xAF", r + r},  // overlong lead is invalid on its own
      {"\xE2\x82", r},      // truncated three-byte sequence: one
      {"\xE2\x82"
       "x",
       r + "x"},
      {"\xF0\x9F\x98", r},                  // truncated four-byte sequence: one
      {"\xED\xA0\x80", r + r + r},          // surrogate: ED then two strays
      {"\xE0\x80\x80", r + r + r},          // overlong three-byte
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\xF5\x80", r + r},
      {"\xE2\x82\xAC\xE2", "\xE2\x82\xAC" + r},  // euro sign then a cut lead
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lossy_utf8(c.input), c.output) << ::testing::PrintToString(c.input);
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.output) << ::testing::PrintToString(c.input);
  }
}

TEST(LossyUtf8, PathsAreShownLossily) {
  EXPECT_EQ(path_text(std::filesystem::path("dir/\xFFname")), std::string("dir/") + R + "name");
}

}  // namespace
}  // namespace drevik
