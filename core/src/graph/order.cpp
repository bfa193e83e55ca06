#include "graph/order.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace drevik::graph {

std::vector<model::Commit> order_commits(std::vector<model::Commit> commits) {
  std::reverse(commits.begin(), commits.end());
  const std::size_t count = commits.size();

  // A repeated id (a divergent change) points at its later position. The keys are the commits'
  // own ids, which stay where they are until the placement below.
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    index[commits[i].id] = i;
  }
  std::vector<std::vector<std::size_t>> parents(count);
  std::vector<std::vector<std::size_t>> neighbours(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (const auto& parent : commits[i].parents) {
      const auto found = index.find(parent);
      if (found != index.end()) {
        parents[i].push_back(found->second);
        neighbours[i].push_back(found->second);
        neighbours[found->second].push_back(i);
      }
    }
  }

  constexpr std::size_t none = static_cast<std::size_t>(-1);
  std::vector<std::size_t> component(count, none);
  std::size_t components = 0;
  for (std::size_t start = 0; start < count; ++start) {
    if (component[start] != none) {
      continue;
    }
    std::vector<std::size_t> stack{start};
    component[start] = components;
    while (!stack.empty()) {
      const std::size_t at = stack.back();
      stack.pop_back();
      for (const std::size_t next : neighbours[at]) {
        if (component[next] == none) {
          component[next] = components;
          stack.push_back(next);
        }
      }
    }
    ++components;
  }

  std::vector<std::size_t> sorted(count);
  std::iota(sorted.begin(), sorted.end(), 0);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](std::size_t a, std::size_t b) { return component[a] < component[b]; });

  // Placement takes, each time, the first commit in sorted order whose parents are all placed,
  // or the first unplaced one when none is ready (only a cycle does that). The ready commits wait
  // in a heap keyed by their sorted rank, so each pick costs a logarithm instead of a scan.
  std::vector<std::size_t> rank(count);
  for (std::size_t r = 0; r < count; ++r) {
    rank[sorted[r]] = r;
  }
  std::vector<std::vector<std::size_t>> children(count);
  std::vector<std::size_t> waiting(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    waiting[i] = parents[i].size();
    for (const std::size_t parent : parents[i]) {
      children[parent].push_back(i);
    }
  }
  std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> ready;
  for (std::size_t i = 0; i < count; ++i) {
    if (waiting[i] == 0) {
      ready.push(rank[i]);
    }
  }
  std::vector<bool> placed(count, false);
  std::size_t first_unplaced = 0;
  std::vector<std::size_t> order;
  order.reserve(count);
  for (std::size_t round = 0; round < count; ++round) {
    std::size_t pick = none;
    while (!ready.empty() && pick == none) {
      const std::size_t candidate = sorted[ready.top()];
      ready.pop();
      if (!placed[candidate]) {
        pick = candidate;
      }
    }
    if (pick == none) {
      while (placed[sorted[first_unplaced]]) {
        ++first_unplaced;
      }
      pick = sorted[first_unplaced];
    }
    placed[pick] = true;
    for (const std::size_t child : children[pick]) {
      if (--waiting[child] == 0 && !placed[child]) {
        ready.push(rank[child]);
      }
    }
    order.push_back(pick);
  }
  // The commits moved to their places where they are, following each cycle of the order: a
  // long history is not held twice.
  std::vector<bool> moved(count, false);
  for (std::size_t start = 0; start < count; ++start) {
    if (moved[start] || order[start] == start) {
      continue;
    }
    model::Commit held = std::move(commits[start]);
    std::size_t at = start;
    while (order[at] != start) {
      commits[at] = std::move(commits[order[at]]);
      moved[at] = true;
      at = order[at];
    }
    commits[at] = std::move(held);
    moved[at] = true;
  }
  return commits;
}

std::vector<bool> graph_links(const std::vector<model::Commit>& commits) {
  std::vector<bool> links(commits.size(), false);
  for (std::size_t i = 1; i < commits.size(); ++i) {
    const auto& parents = commits[i].parents;
    links[i] = std::find(parents.begin(), parents.end(), commits[i - 1].id) != parents.end();
  }
  return links;
}

std::vector<std::size_t> graph_heads(const std::vector<model::Commit>& commits) {
  // Views of the commits' own ids: a long history's list is taken in without a copy of each.
  std::unordered_set<std::string_view> parents;
  parents.reserve(commits.size() + commits.size() / 4);
  for (const auto& commit : commits) {
    parents.insert(commit.parents.begin(), commit.parents.end());
  }
  std::vector<std::size_t> heads;
  for (std::size_t i = 0; i < commits.size(); ++i) {
    if (!parents.contains(commits[i].id)) {
      heads.push_back(i);
    }
  }
  return heads;
}

}  // namespace drevik::graph
