#pragma once

#include <expected>
#include <string_view>

#include <toml++/toml.h>

#include "config/builtin.hpp"
#include "config/reader.hpp"
#include "config/stack.hpp"

namespace drevik::test {

/// Reads the built-in configuration with `text` (a TOML document) merged over it.
inline std::expected<config::Config, config::ReaderError> read_over_builtin(std::string_view text) {
  toml::table merged = toml::parse(config::builtin_config_text());
  config::merge_toml(merged, toml::parse(text));
  return config::read_config(merged);
}

/// The text of the error the read ends with, or "read" when it succeeds.
inline std::string read_outcome(std::string_view text) {
  auto read = read_over_builtin(text);
  return read ? std::string("read") : read.error().text();
}

}  // namespace drevik::test
