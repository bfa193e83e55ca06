#pragma once

// Making text from outside (a repository, a configuration file) safe to show on one line.

#include <string>
#include <string_view>

namespace drevik {

/// One character made visible: "\t", "\n", "\xNN" for other control characters (below 32 and
/// 127 to 159), else itself.
[[nodiscard]] std::string escape_char(char32_t c);

/// The text with every character passed through `escape_char`.
[[nodiscard]] std::string escape_control(std::string_view text);

/// `escape_control`, cut to 90 characters and "…".
[[nodiscard]] std::string preview_text(std::string_view text);

/// The first `count` characters of the text, followed by "…" when anything was cut.
[[nodiscard]] std::string cut_chars(std::string_view text, std::size_t count);

}  // namespace drevik
