/*
 * Supplies the basic value readers and the error messages they share with the larger readers. A
 * reader that meets a wrong kind calls `invalid_type`, which words the value through
 * `describe_value` and wraps the message with `refuse`. The error starts with an empty path, and
 * callers that know the key add it with `under` as the error passes outwards.
 */
#include "config/reading.hpp"

#include <cmath>
#include <sstream>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/utf8.hpp"
#include "config/decimal.hpp"

namespace drevik::config {

namespace {

// The text in double quotes with quotes, backslashes and control characters escaped, cut as
// `preview_text` cuts: a value may be megabytes long, and the message is one line to read.
std::string quoted_text(std::string_view whole) {
  constexpr std::size_t shown = 90;
  std::size_t end = 0;
  // Takes up to 91 code points, one more than is shown, so that a longer text still reaches
  // `cut_chars` over the limit. Stopping there also keeps the work small however long the value
  // is.
  for (std::size_t i = 0; i <= shown && end < whole.size(); ++i) {
    (void)next_code_point(whole, end);
  }
  const std::string_view text = whole.substr(0, end);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
          // The C1 control characters U+0080 to U+009F.
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[i + 1]));
          ++i;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  // The cut counts characters after escaping, so a text full of escapes shows less of its source.
  // The quotes are added afterwards and are not lost to the cut.
  return "\"" + cut_chars(out, shown) + "\"";
}

template <class T>
std::string rendered(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// A date-time's TOML text, or none for any other value.
std::optional<std::string> date_time_text(const toml::node& value) {
  if (const auto* v = value.as_date()) {
    return rendered(v->get());
  }
  if (const auto* v = value.as_time()) {
    return rendered(v->get());
  }
  if (const auto* v = value.as_date_time()) {
    return rendered(v->get());
  }
  return std::nullopt;
}

}  // namespace

std::unexpected<ReaderError> refuse(std::string message) {
  return std::unexpected(ReaderError{std::move(message), {}});
}

ReaderError under(ReaderError error, std::string_view key) {
  // Errors travel from the inside out, so the key added last is the outermost and belongs in
  // front.
  error.path.insert(error.path.begin(), std::string(key));
  return error;
}

std::string describe_value(const toml::node& value) {
  if (const auto* v = value.as_boolean()) {
    return fmt::format("boolean `{}`", v->get() ? "true" : "false");
  }
  if (const auto* v = value.as_integer()) {
    return fmt::format("integer `{}`", v->get());
  }
  if (const auto* v = value.as_floating_point()) {
    std::string digits = shortest_decimal(v->get());
    // Keeps a float distinct from an integer in the message: 2 becomes 2.0. Infinities and NaN
    // have no decimals to add.
    if (std::isfinite(v->get()) && digits.find('.') == std::string::npos) {
      digits += ".0";
    }
    return fmt::format("floating point `{}`", digits);
  }
  if (const auto* v = value.as_string()) {
    return "string " + quoted_text(v->get());
  }
  // Named as a string because `read_text` accepts date-times as text.
  if (auto text = date_time_text(value)) {
    return "string " + quoted_text(*text);
  }
  if (value.is_array()) {
    return "sequence";
  }
  // The other TOML kinds were ruled out above, so this is a table.
  return "map";
}

std::unexpected<ReaderError> invalid_type(const toml::node& value, std::string_view expected) {
  return refuse(fmt::format("invalid type: {}, expected {}", describe_value(value), expected));
}

std::string name_list(std::span<const std::string_view> names) {
  if (names.size() == 1) {
    return fmt::format("`{}`", names[0]);
  }
  if (names.size() == 2) {
    return fmt::format("`{}` or `{}`", names[0], names[1]);
  }
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      out += ", ";
    }
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

Read<std::string> read_text(const toml::node& value) {
  if (const auto* v = value.as_string()) {
    return v->get();
  }
  if (auto text = date_time_text(value)) {
    return std::move(*text);
  }
  return invalid_type(value, "a string");
}

// An empty array gives an empty list. One bad element refuses the whole list, and the error does
// not tell its position.
Read<std::vector<std::string>> read_string_list(const toml::node& value) {
  const auto* array = value.as_array();
  if (array == nullptr) {
    return invalid_type(value, "a sequence");
  }
  std::vector<std::string> texts;
  texts.reserve(array->size());
  for (const auto& element : *array) {
    auto text = read_text(element);
    if (!text) {
      return std::unexpected(std::move(text.error()));
    }
    texts.push_back(std::move(*text));
  }
  return texts;
}

}  // namespace drevik::config
