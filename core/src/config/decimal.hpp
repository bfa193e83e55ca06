#pragma once

// Numbers of the configuration written as text that reads back to the same value.

#include <string>

namespace drevik::config {

/// The shortest decimal text that reads back to the same double, never with an exponent,
/// without a fraction part when whole; "inf", "-inf" and "NaN" for the values that have no digits.
[[nodiscard]] std::string shortest_decimal(double value);

/// The same for a 32-bit float: shortest digits that read back to the same float (1.25f gives
/// "1.25").
[[nodiscard]] std::string shortest_decimal(float value);

}  // namespace drevik::config
