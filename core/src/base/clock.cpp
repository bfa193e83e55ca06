/*
 * Truncates the system clock's time since the epoch to whole seconds and raises a negative count
 * to zero.
 */
#include "base/clock.hpp"

#include <chrono>

namespace drevik {

std::int64_t unix_now() noexcept {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

}  // namespace drevik
