#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace drevik::diff {

/// The text with the full Unicode lower-case mapping applied; invalid bytes are kept as they are.
[[nodiscard]] std::string to_lower(std::string_view text);

}  // namespace drevik::diff
