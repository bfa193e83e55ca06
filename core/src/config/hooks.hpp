#pragma once

#include <expected>
#include <vector>

#include <toml++/toml.h>

#include "config/records.hpp"

namespace drevik::config {

/// Reads the value of the top-level key `hooks` into hooks ordered by name.
/// The error's path starts below `hooks` (the configuration reader puts `hooks` in front).
[[nodiscard]] std::expected<Hooks, ReaderError> read_hooks(const toml::node& value);

/// Reads the value of a hook's `on` into its events, in the order written.
[[nodiscard]] std::expected<std::vector<HookEvent>, ReaderError> read_hook_events(
    const toml::node& value);

}  // namespace drevik::config
