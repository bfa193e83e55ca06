#pragma once

#include <chrono>

namespace drevik::test {

/// How many times slower than usual the programs under test run: DREVIK_TEST_TIME_SCALE (the
/// sanitized run sets it), or 1 when it is unset or not a number of at least 1.
[[nodiscard]] double time_scale();

/// `allowance` stretched by time_scale(): the part of a timing test's upper bound that is the
/// program's own work, not a wait it was told to make.
[[nodiscard]] std::chrono::milliseconds scaled(std::chrono::milliseconds allowance);

}  // namespace drevik::test
