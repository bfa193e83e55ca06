#include "graph/order.hpp"

#include <gtest/gtest.h>

namespace drevik::graph {
namespace {

// Commits written "id:parent,parent", in the order the log printed them.
std::vector<model::Commit> commits_of(std::initializer_list<std::string_view> entries) {
  std::vector<model::Commit> commits;
  for (const std::string_view entry : entries) {
    model::Commit commit;
    const std::size_t colon = entry.find(':');
    commit.id = std::string(entry.substr(0, colon));
    if (colon != std::string_view::npos) {
      std::string_view rest = entry.substr(colon + 1);
      while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        commit.parents.emplace_back(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    }
    commits.push_back(std::move(commit));
  }
  return commits;
}

std::string ids(const std::vector<model::Commit>& commits) {
  std::string text;
  for (const auto& commit : commits) {
    text += (text.empty() ? "" : " ") + commit.id;
  }
  return text;
}

TEST(CommitOrder, ParentsFirstAndLinkedCommitsTogether) {
  struct Case {
    std::vector<model::Commit> printed;
    std::string ordered;
  };
  const Case cases[] = {
      {{}, ""},
      {commits_of({"a:out"}), "a"},
      {commits_of({"c:b", "b:a", "a:out"}), "a b c"},
      // The worked example: parents outside the list are ignored.
      {commits_of({"B:A", "D:E", "C:x", "A:C", "E:y"}), "E D C A B"},
      // A child dated before its parent, printed after it.
      {commits_of({"p:out", "c:p"}), "p c"},
      // Two stacks interleaved: the block of the commit printed last comes first.
      {commits_of({"x2:x1", "y2:y1", "x1:o", "y1:o2"}), "y1 y2 x1 x2"},
      // A merge after both of its parents.
      {commits_of({"m:l,r", "l:base", "r:base", "base"}), "base r l m"},
      // A commit naming itself cannot be placed by the rule; the fallback places it.
      {commits_of({"s:s", "t:out"}), "t s"},
      // A cycle: nothing is ever ready, so the first unplaced goes each time.
      {commits_of({"u:v", "v:u"}), "v u"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ids(order_commits(c.printed)), c.ordered) << ids(c.printed);
  }
}

TEST(CommitOrder, RepeatedIdsKeepBothAndTheChildFollowsTheOneShownFirst) {
  auto printed = commits_of({"d:out", "k:d", "d:out2"});
  printed[0].subject = "printed first";
  printed[2].subject = "printed last";
  const auto ordered = order_commits(printed);
  ASSERT_EQ(ordered.size(), 3u);
  // Reversed: d(last) k d(first); the index points at d(first), so k waits for it.
  EXPECT_EQ(ordered[0].subject, "printed last");
  EXPECT_EQ(ordered[1].subject, "printed first");
  EXPECT_EQ(ordered[2].id, "k");
}

TEST(CommitOrder, LinksAndHeads) {
  const auto ordered = order_commits(commits_of({"B:A", "D:E", "C:x", "A:C", "E:y"}));
  EXPECT_EQ(graph_links(ordered), (std::vector<bool>{false, true, false, true, true}));
  EXPECT_EQ(graph_heads(ordered), (std::vector<std::size_t>{1, 4}));

  EXPECT_TRUE(graph_links({}).empty());
  EXPECT_TRUE(graph_heads({}).empty());
  // A parent named by a short form does not link; unrelated commits are all heads.
  const auto loose = commits_of({"abcdef", "123456:abc"});
  EXPECT_EQ(graph_links(loose), (std::vector<bool>{false, false}));
  EXPECT_EQ(graph_heads(loose), (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace drevik::graph
