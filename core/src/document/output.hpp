#pragma once

#include <filesystem>
#include <optional>

#include "base/error.hpp"
#include "base/io.hpp"
#include "document/review.hpp"

namespace drevik::review {

/// How a review is printed: pretty JSON, or Markdown prose.
enum class Format { Json, Md };

/// The review's text in that format.
[[nodiscard]] std::string review_text(const Review& review, Format format);

/// Whether the review can later be written to `output`: its folder exists and takes a new file
/// (a device or a pipe named there is written in place and not tried). "could not write {}".
[[nodiscard]] Result<void> check_output(const std::filesystem::path& output);

/// Writes the review's text to the file `output` exactly, or with one newline to standard
/// output. A file is written beside it under a temporary name, flushed to the disk and renamed
/// into place, so that a reader sees no file or the whole review; a device or a pipe named by
/// `output` is written in place. The write gives up once `deadline` has passed. Succeeds only
/// when every byte was accepted.
[[nodiscard]] Result<void> print_review(const Review& review, Format format,
                                        const std::optional<std::filesystem::path>& output,
                                        const WriteDeadline& deadline = {});

}  // namespace drevik::review
