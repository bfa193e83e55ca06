#pragma once

#include <expected>

#include <toml++/toml.h>

#include "config/records.hpp"

namespace drevik::config {

/// Reads the merged configuration table strictly into a `Config`; the first fault ends reading.
[[nodiscard]] std::expected<Config, ReaderError> read_config(const toml::table& table);

}  // namespace drevik::config
