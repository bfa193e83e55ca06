#pragma once

#include <expected>
#include <ostream>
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

/// A configuration's text that the reader must refuse, and the whole message it must give.
struct RefusalCase {
  std::string_view text;
  std::string_view error;
};

/// The case as a test's name shows it: the text on one line, newlines as "\n".
inline void PrintTo(const RefusalCase& c, std::ostream* out) {
  for (const char ch : c.text) {
    *out << (ch == '\n' ? std::string_view("\\n") : std::string_view(&ch, 1));
  }
}

}  // namespace drevik::test
