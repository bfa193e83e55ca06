#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text helpers shared by the readers of this module; not used outside it.
namespace drevik::vcs::text {

/// The number of code points in the text.
[[nodiscard]] std::size_t char_count(std::string_view text);

/// The first `count` code points of the text.
[[nodiscard]] std::string_view first_chars(std::string_view text, std::size_t count);

/// The pieces between runs of Unicode white space, none empty.
[[nodiscard]] std::vector<std::string> split_on_space(std::string_view text);

}  // namespace drevik::vcs::text
