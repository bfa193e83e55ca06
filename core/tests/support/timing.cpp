/*
 * Reads a slowdown factor from the environment and stretches time allowances by it.
 */
#include "support/timing.hpp"

#include <cmath>
#include <cstdlib>

namespace drevik::test {

double time_scale() {
  const char* text = std::getenv("DREVIK_TEST_TIME_SCALE");
  if (text == nullptr) {
    return 1.0;
  }
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  // The whole text must be a number: "2.5" gives 2.5, while "", "2x", "inf" and "0.5" give 1.
  return end != text && *end == '\0' && std::isfinite(scale) && scale >= 1.0 ? scale : 1.0;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds allowance) {
  return std::chrono::milliseconds(
      std::llround(static_cast<double>(allowance.count()) * time_scale()));
}

}  // namespace drevik::test
