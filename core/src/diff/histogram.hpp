#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace drevik::diff {

/// One changed run: old tokens [old_begin, old_end) stand where new tokens [new_begin, new_end) do.
struct ChangedRun {
  std::uint32_t old_begin = 0;
  std::uint32_t old_end = 0;
  std::uint32_t new_begin = 0;
  std::uint32_t new_end = 0;

  friend bool operator==(const ChangedRun&, const ChangedRun&) = default;
};

/// Which tokens of two sequences of interned numbers changed, one flag per token.
struct TokenChanges {
  std::vector<char> old_changed;
  std::vector<char> new_changed;
};

/// Diffs two token sequences with the histogram algorithm. A region whose common tokens all
/// occur too often for it is diffed with the classic O(ND) algorithm instead.
[[nodiscard]] TokenChanges histogram_diff(std::span<const std::uint32_t> old_tokens,
                                          std::span<const std::uint32_t> new_tokens);

/// The maximal changed runs in order; between two runs lies at least one unchanged token.
[[nodiscard]] std::vector<ChangedRun> changed_runs(const TokenChanges& changes);

}  // namespace drevik::diff
