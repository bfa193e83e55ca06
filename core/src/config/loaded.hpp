#pragma once

// What a configuration load gives the program: the configuration, the layers as listed to the
// person, the warnings and where each key came from. Kept apart from the loader, so that what
// holds a loaded configuration does not read the TOML library.

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/records.hpp"

namespace drevik::config {

/// One loaded layer as listed to the person.
struct ConfigSource {
  std::filesystem::path path;
  /// The file has a top-level `vcs` or `hooks`, judged before any removal.
  bool defines_commands = false;
  bool trusted = false;
  /// A repository's file that sets keys (`binds_keys`), judged before any removal; never the
  /// person's own file.
  bool binds_keys = false;
  /// A repository's file with a top-level `appearance`, `theme_dark`, `theme_light` or
  /// `message_color`, judged before any removal; never the person's own file.
  bool sets_colours = false;
  /// A repository's file with a top-level `ui_scale` or `font_size`, judged before any
  /// removal; never the person's own file.
  bool sets_sizes = false;

  friend bool operator==(const ConfigSource&, const ConfigSource&) = default;
};

/// The result of a load: the configuration, its layers, the warnings, and per top-level key the
/// label of the last layer that held it.
struct LoadedConfig {
  Config config;
  std::vector<ConfigSource> sources;
  std::vector<std::string> warnings;
  std::unordered_map<std::string, std::filesystem::path> origins;
};

}  // namespace drevik::config
