#include "review/idents.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "remarks/remarks.hpp"

namespace drevik::review {

std::string fresh_remark_ident(ReviewState& state) {
  std::uint64_t largest = state.last_remark_number;
  for (const records::Remark& remark : state.remarks) {
    largest = std::max(largest, remarks::remark_number(remark.ident).value_or(0));
  }
  state.last_remark_number = largest + 1;
  return fmt::format("c{}", state.last_remark_number);
}

}  // namespace drevik::review
