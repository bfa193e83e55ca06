#pragma once

#include <string_view>
#include <vector>

namespace drevik::diff {

/// The lines of a text: cut at "\n", one "\r" before it dropped, no empty line after a final
/// newline, none at all for an empty text. Every line index of the diffs counts these lines.
[[nodiscard]] std::vector<std::string_view> line_texts(std::string_view text);

/// The line tokens of a text: each piece up to and including its "\n", and the rest after the
/// last "\n" when not empty. A side has as many tokens as line texts.
[[nodiscard]] std::vector<std::string_view> line_tokens(std::string_view text);

}  // namespace drevik::diff
