#pragma once

// The idents of remarks: "c{n}", each used once among the review's remarks and the store's rows,
// whichever window wrote them.

#include <string>

#include "review/state.hpp"

namespace drevik::review {

/// An ident no remark of the review and no stored row holds, as the store stands now (another
/// window may have filed since this one started): one past the largest number of both.
[[nodiscard]] std::string fresh_remark_ident(ReviewState& state);

}  // namespace drevik::review
