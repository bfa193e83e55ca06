#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.hpp"

namespace drevik::config {

/// A value to write into a TOML document: a string, an integer, a float, a boolean or an array.
/// A `float` is written in its shortest form as a 32-bit number, a `double` as a 64-bit one.
struct TomlValue {
  using Array = std::vector<TomlValue>;
  std::variant<std::string, std::int64_t, double, float, bool, Array> data;

  TomlValue(std::string text) : data(std::move(text)) {}
  TomlValue(std::string_view text) : data(std::string(text)) {}
  TomlValue(const char* text) : data(std::string(text)) {}
  TomlValue(std::int64_t number) : data(number) {}
  TomlValue(int number) : data(std::int64_t{number}) {}
  TomlValue(double number) : data(number) {}
  TomlValue(float number) : data(number) {}
  TomlValue(bool flag) : data(flag) {}
  TomlValue(Array elements) : data(std::move(elements)) {}
};

/// Why a text is not a TOML document: the reader's description and where it stopped (from 1).
struct TomlParseError {
  std::string message;
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  /// "{message} at line {line}, column {column}".
  [[nodiscard]] std::string text() const;
};

/// An editable TOML document: the text it was parsed from, changed only where an edit touches it,
/// so that comments, blank lines, spacing, quoting and key order stay as they were elsewhere.
class TomlDocument {
 public:
  /// An empty document.
  TomlDocument() = default;

  /// Parses a text into a document; fails when it is not valid TOML.
  [[nodiscard]] static std::expected<TomlDocument, TomlParseError> parse(std::string_view text);

  /// The document as text.
  [[nodiscard]] const std::string& text() const { return text_; }

  friend bool operator==(const TomlDocument&, const TomlDocument&) = default;

 private:
  friend struct DocumentEditor;
  std::string text_;
};

/// Sets the top-level key to the value: a replaced value keeps its place, its spacing and its
/// trailing comment; a table under the key is replaced by the value; a new key is appended.
void edit_config_value(TomlDocument& document, std::string_view key, const TomlValue& value);

/// Takes the top-level key out, with the comments written directly above it; nothing when absent.
void remove_root_key(TomlDocument& document, std::string_view key);

/// Sets the top-level key to a string.
void set_root_string(TomlDocument& document, std::string_view key, std::string_view text);

/// Sets the top-level key to an array of strings laid out on one line.
void set_root_string_list(TomlDocument& document, std::string_view key,
                          const std::vector<std::string>& texts);

/// The text of the top-level key when its value is a string.
[[nodiscard]] std::optional<std::string> root_string(const TomlDocument& document,
                                                     std::string_view key);

/// The strings of the top-level array at the key, in order, other elements skipped.
[[nodiscard]] std::vector<std::string> root_string_list(const TomlDocument& document,
                                                        std::string_view key);

/// Sets key = text inside the top-level table, adding the table when it is absent; does nothing
/// when the name holds a value, an inline table or an array of tables.
void set_table_string(TomlDocument& document, std::string_view table, std::string_view key,
                      std::string_view text);

/// The (key, text) pairs of the top-level table whose values are strings, in document order.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> table_string_pairs(
    const TomlDocument& document, std::string_view table);

/// Removes the key from the top-level table; nothing when the table or the key is absent.
void remove_table_key(TomlDocument& document, std::string_view table, std::string_view key);

/// The document as text.
[[nodiscard]] std::string document_text(const TomlDocument& document);

/// The error shown for a text that cannot be parsed: "this is not valid TOML", caused by `error`.
[[nodiscard]] Error invalid_toml_error(const TomlParseError& error);

/// The key as written in a document: bare when it may be, else a quoted and escaped string.
[[nodiscard]] std::string toml_key_text(std::string_view key);

/// The text as a quoted and escaped TOML string.
[[nodiscard]] std::string toml_string_text(std::string_view text);

}  // namespace drevik::config
