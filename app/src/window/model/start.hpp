#pragma once

// What the window starts with: the toolkit theme, its settings and the start record.

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "cache/notebook.hpp"
#include "config/records.hpp"
#include "document/review.hpp"
#include "keymap/keymap.hpp"
#include "spelling/checker.hpp"

namespace drevik::session {
struct DiffSession;
}

namespace drevik::window {

/// The toolkit's built-in themes the window starts with.
enum class ToolkitTheme { Light, Dark };

/// What the window keeps of the loaded configuration.
struct ConfigSummary {
  /// One description per applied layer, lowest first.
  std::vector<std::string> layers;
  /// The configuration's warnings, then what the window reports without ending.
  std::vector<std::string> notices;
  /// Top-level key to the label of the layer that last set it.
  std::map<std::string, std::string> origins;
  /// Setting key to its effective value as text.
  std::map<std::string, std::string> rows;

  friend bool operator==(const ConfigSummary&, const ConfigSummary&) = default;
};

/// Which settings the command line fixed, so that a reload leaves them alone.
struct FixedSettings {
  bool appearance = false;
  bool view = false;
  bool font_size = false;
  bool theme_dark = false;
  bool theme_light = false;
  bool ui_scale = false;

  friend bool operator==(const FixedSettings&, const FixedSettings&) = default;
};

/// The settings the window works with.
struct WindowSettings {
  std::string theme_dark;
  std::string theme_light;
  std::string message_color;
  ConfigSummary config_summary;
  /// The repository directory the run was started for, as given.
  std::filesystem::path repo_dir;
  /// The `--vcs` choice.
  std::optional<std::string> vcs;
  config::LanguageMap languages;
  /// Null when the progress store could not be opened.
  std::shared_ptr<cache::Notebook> notebook;
  float font_size = 13.0F;
  float ui_scale = 1.0F;
  FixedSettings fixed;
  config::Appearance appearance = config::Appearance::System;
  config::View view = config::View::Auto;
};

/// The UI scale and font size brought into their ranges, [0.5, 4] and [4, 256]; not a number
/// gives 1 and 13.
[[nodiscard]] float clamp_ui_scale(float scale);
[[nodiscard]] float clamp_font_size(float size);

/// What the program hands the window beside the diff session.
struct WindowStart {
  ToolkitTheme theme = ToolkitTheme::Dark;
  /// The key map built from the configuration.
  keymap::KeyMap key_map;
  WindowSettings settings;
  /// The installed dictionary tags, for the settings window.
  std::vector<std::string> dictionaries;
  /// The revset asked for, or none for the profile's default.
  std::optional<std::string> revset;
  std::shared_ptr<spelling::SpellChecker> speller;
  /// A second handle to the progress store, for the review model; null without one.
  std::shared_ptr<cache::Notebook> review_notebook;
};

/// The desktop's preference: a built-in theme, or none when it cannot tell.
using AppearanceAnswer = std::optional<ToolkitTheme>;

/// A review the person submitted, and where the store keeps what was written for it: the
/// program forgets those only once the review was delivered whole.
struct Submission {
  review::Review review;
  /// The scopes whose kept summary, decision and drafts belong to this review.
  std::vector<std::string> kept_scopes;
};

/// Runs the window until it closes: the submitted review, none when it was closed undecided,
/// or why it could not open or go on. The session is shared because the window's jobs may
/// outlive the call.
using RunWindow = std::function<Result<std::optional<Submission>>(
    std::shared_ptr<session::DiffSession> session, const WindowStart& start)>;

/// Starts asking the desktop for its appearance on a thread of its own; one answer arrives.
/// Dropping the future must not wait for the thread (so no `std::async`): a late answer is lost.
using SpawnAppearanceReader = std::function<std::future<AppearanceAnswer>()>;

/// "could not open the review window: {toolkit_error}".
[[nodiscard]] Error window_open_error(std::string_view toolkit_error);

}  // namespace drevik::window
