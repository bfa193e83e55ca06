#pragma once

#include <future>

#include "window/start.hpp"

namespace drevik::window {

/// Asks the desktop whether it prefers a dark or a light look; exactly one answer arrives.
[[nodiscard]] std::future<AppearanceAnswer> spawn_appearance_reader();

}  // namespace drevik::window
