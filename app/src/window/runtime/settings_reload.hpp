#pragma once

// Reading the configuration again while the window is open, and laying what may change over it.

#include "config/stack.hpp"
#include "window/model/state.hpp"
#include "window/runtime/update.hpp"

namespace drevik::window {

/// What the window keeps of a loaded configuration: the layers described, the warnings as
/// notices, the origins and the effective settings rows.
[[nodiscard]] ConfigSummary config_summary_of(const config::LoadedConfig& loaded);

/// Loads the configuration stack again and applies it: sizes, colours, languages, view, themes,
/// appearance, keys and the summary; settings the command line fixed keep their values. A load
/// error becomes the settings sheet's `Failed` status and changes nothing else.
[[nodiscard]] Tasks reload_config(ReviewWindow& window, Services& services);

}  // namespace drevik::window
