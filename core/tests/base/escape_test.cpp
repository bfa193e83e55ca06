#include "base/escape.hpp"

#include <gtest/gtest.h>

namespace drevik {
namespace {

std::string shown(const std::vector<ShownPart>& parts) {
  std::string out;
  for (const ShownPart& part : parts) {
    out += part.text;
  }
  return out;
}

TEST(Lookalikes, MarksMixedWordsAndSpaceLikeCharactersOnly) {
  struct Case {
    std::string text;
    std::string drawn;
    std::vector<char32_t> lookalikes;
  };
  const Case cases[] = {
      // A Cyrillic or Greek letter in a word of Latin letters, wherever it stands in the word.
      {"is_\u0430dmin = True", "is_<U+0430>dmin = True", {0x0430}},
      {"\u0441lass", "<U+0441>lass", {0x0441}},
      {"pa\u03bfs(x)", "pa<U+03BF>s(x)", {0x03BF}},
      {"src/\u0435vil.py", "src/<U+0435>vil.py", {0x0435}},
      // Accented Latin letters are Latin.
      {"\u00e9t\u0430t", "\u00e9t<U+0430>t", {0x0430}},
      // Words wholly in one script, beside Latin words or digits, are not marked.
      {"# \u043f\u0440\u0438\u0432\u0435\u0442 world",
       "# \u043f\u0440\u0438\u0432\u0435\u0442 world",
       {}},
      {"s = \"\u03b1\u03b2\u03b3\" + x1", "s = \"\u03b1\u03b2\u03b3\" + x1", {}},
      {"\u0430_1", "\u0430_1", {}},
      {"x.\u0444\u0443", "x.\u0444\u0443", {}},
      // Each space-like character, alone or inside a word.
      {"a\u00a0b", "a<U+00A0>b", {0x00A0}},
      {"\u2000\u2005\u200a", "<U+2000><U+2005><U+200A>", {0x2000, 0x2005, 0x200A}},
      {"x\u202fy\u205fz\u3000", "x<U+202F>y<U+205F>z<U+3000>", {0x202F, 0x205F, 0x3000}},
      // Plain ASCII, CJK (beside Latin too) and emoji draw as they are.
      {"if (a == b) { return; }", "if (a == b) { return; }", {}},
      {"\u7528\u6237admin \u6f22\u5b57", "\u7528\u6237admin \u6f22\u5b57", {}},
      {"ok \U0001F600\u2764\ufe0f", "ok \U0001F600\u2764\ufe0f", {}},
      // Each character once; invisible ones keep their own notice.
      {"\u0430a \u0430b\u200b", "<U+0430>a <U+0430>b<U+200B>", {0x0430}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(shown_parts(c.text)), c.drawn) << c.text;
    EXPECT_EQ(lookalike_chars(c.text), c.lookalikes) << c.text;
  }
}

TEST(Lookalikes, ReadsTheWholeWordOfAPieceCutOutOfALine) {
  // A style or a match cuts the Cyrillic letter out on its own: it is still one of `is_admin`.
  const std::string line = "x = is_\u0430dmin";
  const std::size_t at = line.find("\u0430");
  const auto parts = shown_parts(line, at, at + 2);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0], (ShownPart{"<U+0430>", 2, true}));
  EXPECT_EQ(shown(shown_parts(line, 0, at)), "x = is_");
  // Alone, a Cyrillic letter is a word of its own script.
  EXPECT_EQ(shown(shown_parts("\u0430")), "\u0430");
  EXPECT_EQ(describe_lookalikes({0x0430, 0x00A0, 0x03BF, 0x0441}),
            "U+0430 Cyrillic, U+00A0 space-like, U+03BF Greek, \u2026");
}

}  // namespace
}  // namespace drevik
