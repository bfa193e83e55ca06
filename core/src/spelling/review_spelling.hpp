#pragma once

// The misspelled words of a submitted review, as the hooks are told of them.

#include <cstdint>
#include <string>
#include <vector>

#include "document/review.hpp"
#include "spelling/checker.hpp"

namespace drevik::spelling {

/// One misspelled word of a submitted review; the order of the hook document's keys.
struct Misspelling {
  /// "summary", or the remark's ident.
  std::string in;
  /// The line within that text, from 1.
  std::uint64_t line = 0;
  /// The word's first column and the column after it, in characters from 0.
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string word;

  friend bool operator==(const Misspelling&, const Misspelling&) = default;
};

/// The misspelled words of the review's summary, then of each remark's body, in order.
[[nodiscard]] std::vector<Misspelling> check_review_spelling(SpellChecker& checker,
                                                             const review::Review& review);

}  // namespace drevik::spelling
