#pragma once

#include <memory>
#include <optional>

#include "base/error.hpp"
#include "review/review.hpp"
#include "session/session.hpp"
#include "window/start.hpp"

namespace drevik::window {

/// The review window: runs until it closes and gives its outcome (see `RunWindow`).
[[nodiscard]] Result<std::optional<review::Review>> run_window(
    std::shared_ptr<session::DiffSession> session, const WindowStart& start);

}  // namespace drevik::window
