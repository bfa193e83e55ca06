/*
 * Numbers new remarks one past the largest number known and finds a remark's position by a linear
 * search over idents.
 */
#include "review/idents.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "remarks/remarks.hpp"

namespace drevik::review {

std::string fresh_remark_ident(ReviewState& state) {
  std::uint64_t largest = state.last_remark_number;
  for (const records::Remark& remark : state.remarks) {
    // An ident that yields no number counts as 0; with 4 remembered and c7 listed, the next is c8.
    largest = std::max(largest, remarks::remark_number(remark.ident).value_or(0));
  }
  state.last_remark_number = largest + 1;
  return fmt::format("c{}", state.last_remark_number);
}

std::optional<std::size_t> remark_with_ident(const ReviewState& state, std::string_view ident) {
  for (std::size_t i = 0; i < state.remarks.size(); ++i) {
    if (state.remarks[i].ident == ident) {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace drevik::review
