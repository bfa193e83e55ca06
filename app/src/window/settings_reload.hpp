#pragma once

// Reading the configuration again while the window is open, and laying what may change over it.

#include "window/state.hpp"
#include "window/update.hpp"

namespace drevik::window {

/// Loads the configuration stack again and applies it: sizes, colours, languages, view, themes,
/// appearance, keys and the summary; settings the command line fixed keep their values. A load
/// error becomes the settings sheet's `Failed` status and changes nothing else.
[[nodiscard]] Tasks reload_config(ReviewWindow& window, Services& services);

}  // namespace drevik::window
