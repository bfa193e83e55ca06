#pragma once

// The idents of remarks: "c{n}", each used once among the review's remarks and the store's rows,
// whichever window wrote them. The review numbers its own; a write of the store that meets an
// ident another window stored meanwhile gives the remark a fresh one (`progress::StoreCarrier`).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "review/state.hpp"

namespace drevik::review {

/// An ident no remark of the review holds and no stored row held when the store last answered:
/// one past the largest number of both.
[[nodiscard]] std::string fresh_remark_ident(ReviewState& state);

/// The position of the remark that holds the ident.
[[nodiscard]] std::optional<std::size_t> remark_with_ident(const ReviewState& state,
                                                           std::string_view ident);

}  // namespace drevik::review
