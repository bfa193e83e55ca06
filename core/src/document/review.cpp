/*
 * Gives the enums their fixed words, as views of string literals that stay valid for the whole
 * run.
 */
#include "document/review.hpp"

namespace drevik::review {

std::string_view decision_word(Decision decision) {
  switch (decision) {
    case Decision::Approve:
      return "approve";
    case Decision::RequestChanges:
      return "request_changes";
    // Leaves the switch for the shared return below.
    case Decision::Comment:
      break;
  }
  return "comment";
}

std::string_view side_word(Side side) { return side == Side::Old ? "old" : "new"; }

}  // namespace drevik::review
