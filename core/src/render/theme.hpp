#pragma once

// The syntax themes: their diff colours and the engine's theme, loaded from the program's
// resources.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/file_diff.hpp"

class QString;

namespace drevik::render {

/// The colours the window takes from a theme; each is absent when the theme says nothing.
struct ThemeColours {
  std::optional<model::Rgb> background;
  std::optional<model::Rgb> foreground;
  std::optional<model::Rgb> inserted;
  std::optional<model::Rgb> deleted;
  friend bool operator==(const ThemeColours&, const ThemeColours&) = default;
};

/// The ink of text drawn without highlighting when a theme has no default foreground.
inline constexpr model::Rgb default_plain_ink{0xC0, 0xC5, 0xCE};

/// The highlighting engine's own theme object; private to this module.
struct EngineTheme;

/// One loaded theme: immutable once made and shared between threads.
struct Theme {
  /// The theme's own name; empty for the empty theme.
  std::string name;
  /// Its default background and foreground and its diff colours.
  ThemeColours colours;
  /// Its default foreground, or default_plain_ink when it has none.
  model::Rgb plain_ink = default_plain_ink;
  /// The engine's theme; null for the empty theme.
  std::shared_ptr<const EngineTheme> engine;
};

/// Load one of theme_names(); any other name gives "base16-ocean.dark", silently.
[[nodiscard]] std::shared_ptr<const Theme> load_theme(std::string_view name);

/// The 29 theme names the settings offer, sorted by byte value.
[[nodiscard]] const std::vector<std::string>& theme_names();

/// The engine's name of the theme, empty for the empty theme.
[[nodiscard]] const QString& engine_theme_name(const Theme& theme);

/// Makes the program's themes known to the engine; done before a repository of it is made.
void register_theme_resources();

}  // namespace drevik::render
