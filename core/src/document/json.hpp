#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "document/review.hpp"

namespace drevik::review {

/// The review as a JSON object: every member in order, an absent value as null.
[[nodiscard]] nlohmann::ordered_json review_json(const Review& review);

/// A JSON value in the pretty layout: two blanks per level, non-ASCII as its UTF-8 bytes,
/// invalid UTF-8 as U+FFFD; no newline after it. Never throws.
[[nodiscard]] std::string pretty_json(const nlohmann::ordered_json& value);

/// The same value in the compact form: no blank anywhere between tokens.
[[nodiscard]] std::string compact_json(const nlohmann::ordered_json& value);

}  // namespace drevik::review
