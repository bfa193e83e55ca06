#pragma once

// The remark counts the commits and files panels show beside their rows, from one walk over the
// remarks instead of one walk per row.

#include <cstddef>
#include <vector>

#include "review/state.hpp"

namespace drevik::review {

/// The remark counts of one view pass.
struct RemarkBadges {
  /// Per loaded commit: the remarks whose commits include it; empty when no remark names a
  /// commit.
  std::vector<std::size_t> commits;
  /// The remarks on the selected run as a whole: `commit_remark_indices`'s count.
  std::size_t run = 0;
  /// Per listed file: `file_remark_count`; empty when the files are not listed.
  std::vector<std::size_t> files;
  friend bool operator==(const RemarkBadges&, const RemarkBadges&) = default;
};

[[nodiscard]] RemarkBadges remark_badges(const ReviewState& state);

/// The same without the commits' counts (`commits` left empty): a pass that keeps the commit rows
/// of the pass before counts them only when the remarks or the list changed.
[[nodiscard]] RemarkBadges run_and_file_badges(const ReviewState& state);

/// `RemarkBadges::commits` alone.
[[nodiscard]] std::vector<std::size_t> commit_badges(const ReviewState& state);

}  // namespace drevik::review
