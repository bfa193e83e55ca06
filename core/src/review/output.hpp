#pragma once

#include <filesystem>
#include <optional>

#include "base/error.hpp"
#include "review/review.hpp"

namespace drevik::review {

/// How a review is printed: pretty JSON, or Markdown prose.
enum class Format { Json, Md };

/// The review's text in that format.
[[nodiscard]] std::string review_text(const Review& review, Format format);

/// Writes the review's text to the file `output` exactly (created or truncated), or with one
/// newline to standard output. Succeeds only when every byte was accepted.
[[nodiscard]] Result<void> print_review(const Review& review, Format format,
                                        const std::optional<std::filesystem::path>& output);

}  // namespace drevik::review
