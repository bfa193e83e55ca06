#pragma once

#include <cstdint>

namespace drevik {

/// The wall clock as whole Unix seconds; 0 when it reads before 1970.
[[nodiscard]] std::int64_t unix_now() noexcept;

}  // namespace drevik
