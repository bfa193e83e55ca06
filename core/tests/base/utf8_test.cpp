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

TEST(NextCodePoint, DecodesStrictlyWithOneReplacementPerInvalidByte) {
  struct Case {
    std::string input;
    std::u32string points;
  };
  const char32_t r = 0xFFFD;
  const Case cases[] = {
      {"a\xC3\xA9", {U'a', 0xE9}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xED\x9F\xBF\xEE\x80\x80", {0xD7FF, 0xE000}},  // either side of the surrogates
      {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"\xC0\xAF", {r, r}},                // overlong two-byte
      {"\xE0\x80\xAF", {r, r, r}},         // overlong three-byte
      {"\xF0\x80\x80\xAF", {r, r, r, r}},  // overlong four-byte
      {"\xED\xA0\x80", {r, r, r}},         // a surrogate
      {"\xF4\x90\x80\x80", {r, r, r, r}},  // past U+10FFFF
      {"\xF5\x80\x80\x80", {r, r, r, r}},  // a lead that starts nothing
      {"\xE2\x82", {r, r}},                // truncated at the end
      {"\xF0\x9F\x98x", {r, r, r, U'x'}},  // truncated before a character
      {"\x80\xBF", {r, r}},                // stray continuation bytes
  };
  for (const auto& c : cases) {
    std::u32string points;
    for (std::size_t at = 0; at < c.input.size();) {
      const Decoded decoded = decode_utf8(c.input, at);
      EXPECT_EQ(decoded.valid, decoded.code_point != r) << ::testing::PrintToString(c.input);
      const std::size_t before = at;
      points += next_code_point(c.input, at);
      EXPECT_EQ(at - before, decoded.length);
    }
    EXPECT_EQ(points, c.points) << ::testing::PrintToString(c.input);
  }
}

}  // namespace
}  // namespace drevik
