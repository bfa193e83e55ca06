#pragma once

#include <string>

#include "document/review.hpp"

namespace drevik::review {

/// The review as Markdown prose for the agent: the decision, what was reviewed, the summary,
/// then every remark under headings of its commits, file and lines. Ends with a newline.
[[nodiscard]] std::string review_markdown(const Review& review);

}  // namespace drevik::review
