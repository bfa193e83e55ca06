#pragma once

#include <optional>
#include <string>
#include <vector>

namespace drevik::window {

/// The state of the settings sheet: the configuration file it edits and the choices it offers.
struct SettingsWindow {
  /// The file whose text is loaded in the editor; none until the sheet first opens it.
  std::optional<std::string> loaded_file;
  /// The syntaxes the language picker offers, sorted.
  std::vector<std::string> language_names;
  /// The installed dictionaries the dictionary picker offers.
  std::vector<std::string> dictionaries;

  friend bool operator==(const SettingsWindow&, const SettingsWindow&) = default;
};

/// A control of the settings sheet that was used.
struct SettingsMessage {
  friend bool operator==(const SettingsMessage&, const SettingsMessage&) = default;
};

}  // namespace drevik::window
