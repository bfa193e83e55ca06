#pragma once

#include <expected>
#include <string>

#include <toml++/toml.h>

#include "config/records.hpp"

namespace drevik::config {

/// Reads the merged configuration table strictly into a `Config`; the first fault ends reading.
[[nodiscard]] std::expected<Config, ReaderError> read_config(const toml::table& table);

/// The shortest decimal text that reads back to the same double, never with an exponent,
/// without a fraction part when whole; "inf", "-inf" and "NaN" for the values that have no digits.
[[nodiscard]] std::string shortest_decimal(double value);

/// The same for a 32-bit float: shortest digits that read back to the same float (1.25f gives
/// "1.25").
[[nodiscard]] std::string shortest_decimal(float value);

}  // namespace drevik::config
