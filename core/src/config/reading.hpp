#pragma once

// Pieces shared by the configuration readers: how a value is described in a message, the
// message forms, and the text reader.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <toml++/toml.h>

#include "config/records.hpp"

namespace drevik::config {

/// A reader's result.
template <class T>
using Read = std::expected<T, ReaderError>;

/// A failed read with a message and an empty path.
[[nodiscard]] std::unexpected<ReaderError> refuse(std::string message);

/// The error with `key` put in front of its path.
[[nodiscard]] ReaderError under(ReaderError error, std::string_view key);

/// How a value is named in a message: "boolean `true`", "integer `5`", "floating point `2.0`",
/// "string \"…\"" (date-times too, as their TOML text), "sequence" or "map".
[[nodiscard]] std::string describe_value(const toml::node& value);

/// "invalid type: {what was found}, expected {expected}".
[[nodiscard]] std::unexpected<ReaderError> invalid_type(const toml::node& value,
                                                        std::string_view expected);

/// Names written as a list: `a`; `a` or `b`; one of `a`, `b`, `c`.
[[nodiscard]] std::string name_list(std::span<const std::string_view> names);

/// A text: a TOML string as it is, a date-time as its TOML text; else a wrong kind ("a string").
[[nodiscard]] Read<std::string> read_text(const toml::node& value);

/// A list of texts; anything but an array is a wrong kind ("a sequence").
[[nodiscard]] Read<std::vector<std::string>> read_string_list(const toml::node& value);

/// Stores a successful read into `out`; returns the error otherwise.
template <class T, class U>
[[nodiscard]] std::optional<ReaderError> store(T& out, Read<U> result) {
  if (!result) {
    return std::move(result.error());
  }
  out = std::move(*result);
  return std::nullopt;
}

}  // namespace drevik::config
