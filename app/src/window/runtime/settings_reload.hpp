#pragma once

// Reading the configuration again while the window is open, and laying what may change over it.

#include "config/loaded.hpp"
#include "window/model/state.hpp"
#include "window/model/tasks.hpp"

namespace drevik::window {

/// What the window keeps of a loaded configuration: the layers described, the warnings as
/// notices, the origins and the effective settings rows.
[[nodiscard]] ConfigSummary config_summary_of(const config::LoadedConfig& loaded);

/// Asks for the configuration stack to be loaded again; its answer goes to `config_loaded`.
[[nodiscard]] Tasks reload_config();

/// Loads the configuration stack as the window's settings name it, under the notebook's lock
/// when there is a notebook.
[[nodiscard]] Result<config::LoadedConfig> load_window_config(const WindowSettings& settings);

/// What applying a loaded configuration asks for: its own tasks, then the review model's effects
/// of the file rendered again.
struct ConfigApplied {
  Tasks tasks;
  std::vector<review::Effect> effects;
};

/// Applies a configuration loaded again: sizes, colours, languages, view, themes, appearance,
/// keys and the summary; settings the command line fixed keep their values. A load error becomes
/// the settings sheet's `Failed` status and changes nothing else.
[[nodiscard]] ConfigApplied config_loaded(ReviewWindow& window,
                                          const Result<config::LoadedConfig>& loaded);

}  // namespace drevik::window
