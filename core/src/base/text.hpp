#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Counting, cutting, trimming and splitting UTF-8 text by code points and Unicode white space.
namespace drevik {

/// The number of code points in the text.
[[nodiscard]] std::size_t char_count(std::string_view text);

/// The first `count` code points of the text.
[[nodiscard]] std::string_view first_chars(std::string_view text, std::size_t count);

/// The text without Unicode white space at either end.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

/// The text without Unicode white space at its end.
[[nodiscard]] std::string_view trim_white_space_end(std::string_view text);

/// The pieces between runs of Unicode white space, none empty.
[[nodiscard]] std::vector<std::string> split_on_space(std::string_view text);

}  // namespace drevik
