#pragma once

#include <string_view>

namespace drevik::config {

/// The commented TOML text the program ships with: the bottom layer of every configuration.
[[nodiscard]] std::string_view builtin_config_text();

/// The highlighting themes the built-in configuration names for each appearance.
inline constexpr std::string_view builtin_theme_dark = "base16-ocean.dark";
inline constexpr std::string_view builtin_theme_light = "InspiredGitHub";

}  // namespace drevik::config
