#include "graph/order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <random>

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

// The placement rule read literally: rescan the component-sorted positions for every pick.
std::vector<std::size_t> placement_by_rescan(const std::vector<model::Commit>& printed) {
  std::vector<model::Commit> commits(printed.rbegin(), printed.rend());
  const std::size_t count = commits.size();
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < count; ++i) {
    index[commits[i].id] = i;
  }
  std::vector<std::vector<std::size_t>> parents(count);
  std::vector<std::size_t> component(count);
  std::iota(component.begin(), component.end(), 0);
  const auto root = [&](std::size_t at) {
    while (component[at] != at) {
      at = component[at];
    }
    return at;
  };
  for (std::size_t i = 0; i < count; ++i) {
    for (const auto& parent : commits[i].parents) {
      if (const auto found = index.find(parent); found != index.end()) {
        parents[i].push_back(found->second);
        const std::size_t a = root(i);
        const std::size_t b = root(found->second);
        component[std::max(a, b)] = std::min(a, b);
      }
    }
  }
  std::vector<std::size_t> sorted(count);
  std::iota(sorted.begin(), sorted.end(), 0);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](std::size_t a, std::size_t b) { return root(a) < root(b); });
  std::vector<bool> placed(count, false);
  std::vector<std::size_t> order;
  while (order.size() < count) {
    std::size_t pick = count;
    for (const std::size_t at : sorted) {
      if (placed[at]) {
        continue;
      }
      if (pick == count) {
        pick = at;
      }
      if (std::all_of(parents[at].begin(), parents[at].end(),
                      [&](std::size_t p) { return placed[p]; })) {
        pick = at;
        break;
      }
    }
    placed[pick] = true;
    order.push_back(count - 1 - pick);
  }
  return order;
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

TEST(CommitOrder, AgreesWithTheRuleOnRandomGraphs) {
  // Merges, parents outside the list, repeated ids, self-parents and cycles, in every mix.
  std::mt19937 random(51);
  for (int round = 0; round < 300; ++round) {
    const std::size_t count = 1 + random() % 40;
    std::vector<model::Commit> printed(count);
    for (std::size_t i = 0; i < count; ++i) {
      printed[i].id = "c" + std::to_string(random() % (count + count / 4 + 1));
      printed[i].subject = std::to_string(i);
      for (std::size_t p = random() % 3; p > 0; --p) {
        printed[i].parents.push_back("c" + std::to_string(random() % (count + 3)));
      }
    }
    std::string expected;
    for (const std::size_t at : placement_by_rescan(printed)) {
      expected += printed[at].subject + " ";
    }
    std::string got;
    for (const auto& commit : order_commits(printed)) {
      got += commit.subject + " ";
    }
    ASSERT_EQ(got, expected) << "round " << round;
  }
}

TEST(CommitOrder, LongHistoriesOrderWithoutRescanning) {
  // A chain printed newest first, beside a second interleaved chain: a rescan per pick walks
  // past every placed commit, which on this many commits takes minutes.
  std::vector<model::Commit> printed;
  constexpr std::size_t count = 200'000;
  for (std::size_t i = count; i-- > 0;) {
    model::Commit commit;
    const std::string chain = i % 2 == 0 ? "a" : "b";
    commit.id = chain + std::to_string(i);
    if (i >= 2) {
      commit.parents.push_back(chain + std::to_string(i - 2));
    }
    printed.push_back(std::move(commit));
  }
  const auto start = std::chrono::steady_clock::now();
  const auto ordered = order_commits(std::move(printed));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(ordered.size(), count);
  EXPECT_EQ(ordered.front().id, "a0");
  EXPECT_EQ(ordered[count / 2].id, "b1");
  EXPECT_LT(took, std::chrono::seconds(10));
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
