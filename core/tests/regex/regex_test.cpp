/*
 * Checks the regex wrapper in the order a pattern goes through it: named groups are rewritten, the
 * pattern is compiled under a memory limit, and the result is searched for one match or for all of
 * them. Spans are byte offsets with the end excluded, and captures are kept by group name. Compile
 * faults come back as errors with a message, so a Regex is used only once compiling has succeeded.
 */
#include "regex/regex.hpp"

#include <gtest/gtest.h>

namespace drevik::regex {
namespace {

TEST(Regex, NamedGroupsAreRewrittenOnlyWhereTheyAreGroups) {
  struct Case {
    std::string_view pattern;
    std::string_view rewritten;
  };
  // The cases circle around the places where "(?<" is not a group: after a backslash, inside a
  // bracket class and between \Q and \E. An escaped backslash does not escape the parenthesis
  // after it, and a "]" that comes first in a class is an ordinary member, so the class goes on.
  // "(?<=" is left alone because no name follows.
  const Case cases[] = {
      {"(?<path>.+)", "(?P<path>.+)"},
      {"^(?<a>x)(?<b_2>y)$", "^(?P<a>x)(?P<b_2>y)$"},
      {"(?P<kept>x)", "(?P<kept>x)"},
      {R"(\(?<x>)", R"(\(?<x>)"},
      {R"(\\(?<x>y))", R"(\\(?P<x>y))"},
      {"[(?<x>]", "[(?<x>]"},
      {"[](?<x>](?<y>z)", "[](?<x>](?P<y>z)"},
      {"[^](?<x>]", "[^](?<x>]"},
      {"[[:alpha:](?<x>](?<y>z)", "[[:alpha:](?<x>](?P<y>z)"},
      {R"([\](?<x>])", R"([\](?<x>])"},
      {R"(\Q(?<x>\E(?<y>z))", R"(\Q(?<x>\E(?P<y>z))"},
      {"(?<=x)", "(?<=x)"},
      {"(?<", "(?<"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rewrite_named_groups(c.pattern), c.rewritten) << c.pattern;
  }
}

TEST(Regex, CapturesHoldOnlyTheGroupsThatTookPart) {
  const auto regex = Regex::compile(
      R"((?<status>[RC])\d*\t(?<old_path>[^\t]*)\t(?<path>.*)|(?<status2>\w)(?<empty>x?)(?:\t(?<path2>.+))?)");
  ASSERT_TRUE(regex) << regex.error().one_line();

  const auto rename = regex->find("R100\told\tnew");
  ASSERT_TRUE(rename);
  // The letter R takes the first branch and \d* swallows the 100. The groups of the second branch
  // took no part and are missing from the map.
  EXPECT_EQ(rename->captures, (Captures{{"status", "R"}, {"old_path", "old"}, {"path", "new"}}));

  const auto plain = regex->find("M");
  ASSERT_TRUE(plain);
  // An empty group that took part is present; one that did not is absent.
  EXPECT_EQ(plain->captures, (Captures{{"status2", "M"}, {"empty", ""}}));
  EXPECT_EQ(plain->span, (Span{0, 1}));

  // \w needs at least one character, so empty text gives no match, whether the view points at a
  // literal or at nothing.
  EXPECT_FALSE(regex->find(""));
  EXPECT_FALSE(regex->find(std::string_view{}));
}

TEST(Regex, MatchesAnywhereAndWithTheBuiltInSyntax) {
  // (?s) lets the dot cross the newline, so rest holds both lines. The \x1f here is read by the
  // regex syntax; in the text below it is the byte itself.
  const auto regex = Regex::compile(R"((?s)^(?<id>\d+)\x1f(?<rest>.*)$)");
  ASSERT_TRUE(regex);
  const auto match = regex->find("42\x1fline one\nline two");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->captures.at("rest"), "line one\nline two");

  const auto inner = Regex::compile("b+");
  EXPECT_EQ(inner->find("aabbbc")->span, (Span{2, 5}));
  EXPECT_TRUE(inner->is_match("abc"));
  EXPECT_FALSE(inner->is_match("ac"));
  EXPECT_EQ(inner->pattern(), "b+");
}

TEST(Regex, CompileFaultsAndLimits) {
  for (const std::string_view bad : {"(", "a)", "[z-a]", "x**"}) {
    const auto regex = Regex::compile(bad);
    ASSERT_FALSE(regex) << bad;
    EXPECT_FALSE(regex.error().message.empty()) << bad;
    // A syntax fault must stay distinct from a pattern that is merely too large.
    EXPECT_NE(regex.error().message, too_large_message) << bad;
  }
  EXPECT_EQ(Regex::compile("(").error().message, "missing ): (");
  // A pattern that fits the default limit but not a small one.
  const std::string big = "(?:abc|def|ghi){1,200}";
  EXPECT_TRUE(Regex::compile(big));
  const auto over = Regex::compile(big, {.max_mem = 4096});
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, too_large_message);
}

TEST(Regex, CaseInsensitiveAndLiteralEscape) {
  // Escaping makes the dot, star and parentheses match only themselves, while the case option
  // still applies to the letters.
  const auto regex = Regex::compile(escape("a.b*(c)"), {.case_insensitive = true});
  ASSERT_TRUE(regex);
  EXPECT_TRUE(regex->is_match("xA.B*(C)y"));
  EXPECT_FALSE(regex->is_match("axbb(c)"));
  EXPECT_FALSE(Regex::compile("abc")->is_match("ABC"));
}

TEST(Regex, FindAllStepsOverEmptyMatchesByCharacter) {
  struct Case {
    std::string_view pattern;
    std::string_view text;
    std::vector<Span> spans;
  };
  // After an empty match the search moves on by one character: in "é", two bytes long, from 0 to
  // 2. An empty match that touches the end of the previous match is dropped, so "x*" on "xa" gives
  // {0, 1} and {2, 2} but nothing at 1. In "w ww" the last w is no word start, which holds only if
  // the search still sees the text before it.
  const Case cases[] = {
      {"ab", "ab_ab_a", {{0, 2}, {3, 5}}}, {"x*", "ax", {{0, 0}, {1, 2}}},
      {"x*", "xa", {{0, 1}, {2, 2}}},      {"x*", "", {{0, 0}}},
      {"", "é", {{0, 0}, {2, 2}}},         {"z", "none", {}},
      {"\\bw", "w ww", {{0, 1}, {2, 3}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Regex::compile(c.pattern)->find_all(c.text), c.spans)
        << c.pattern << " in " << c.text;
  }
}

}  // namespace
}  // namespace drevik::regex
