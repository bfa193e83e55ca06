/*
 * Pins down what the find bar says: a table of searches and match positions goes through
 * find_counter, whose text and error flag are compared as one value, and find_hint is tried with
 * and without a bound chord.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/diff/find_bar.hpp"

namespace drevik::window {
namespace {

TEST(FindBar, CounterAndHint) {
  const auto search = [](std::string text, std::optional<std::string> error = std::nullopt) {
    records::SearchState s;
    s.text = std::move(text);
    s.error = std::move(error);
    s.open = true;
    return s;
  };
  struct Case {
    const char* name;
    records::SearchState search;
    std::pair<std::size_t, std::size_t> position;
    FindCounter want;
  };
  // A position is the current match, counted from 1, and the total. A 0 before a total of 3 shows
  // as a dash, while 0 of 0 reads "no match" unless the text is empty.
  const std::vector<Case> cases{
      {"on the first of three", search("x"), {1, 3}, {"1/3", false}},
      {"off the matches", search("x"), {0, 3}, {"–/3", false}},
      {"none", search("x"), {0, 0}, {"no match", false}},
      {"the pattern's error wins", search("(", "missing )"), {0, 0}, {"missing )", true}},
      {"empty text", search(""), {0, 0}, {"", false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(find_counter(c.search, c.position), c.want) << c.name;
  }
  EXPECT_EQ(find_hint(std::nullopt), "Enter next");
  EXPECT_EQ(find_hint(keymap::parse_chord("g e")), "Enter, g e next");
}

}  // namespace
}  // namespace drevik::window
