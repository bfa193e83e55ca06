#include "base/unicode.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(lower_case_mapping(U'a'), U"");
  EXPECT_EQ(lower_case_mapping(0x130), U"i\u0307");  // capital I with dot above
  EXPECT_EQ(lower_case_mapping(0x1E9E), U"\u00DF");  // capital sharp s
  EXPECT_EQ(lower_case_mapping(0x10FFFF), U"");
}

}  // namespace
}  // namespace drevik
