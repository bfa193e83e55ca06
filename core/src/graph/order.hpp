// The review order of a log's commits.
#pragma once

#include <cstddef>
#include <vector>

#include "model/commit.hpp"

namespace drevik::graph {

/// The log's commits (newest first, as printed) in review order: linked commits together,
/// parents before children.
[[nodiscard]] std::vector<model::Commit> order_commits(std::vector<model::Commit> commits);

/// For each row, whether the commit of the row above is one of its parents (the first row never).
[[nodiscard]] std::vector<bool> graph_links(const std::vector<model::Commit>& commits);

/// The rows, ascending, whose commit is no listed commit's parent: the tips of the range.
[[nodiscard]] std::vector<std::size_t> graph_heads(const std::vector<model::Commit>& commits);

}  // namespace drevik::graph
