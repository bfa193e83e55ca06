#pragma once

// The settings sheet's file: opened when the sheet or a tab is opened, saved by the controls,
// and the configuration reloaded after every good save.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cache/notebook.hpp"
#include "config/saving.hpp"
#include "window/model/settings_window.hpp"
#include "window/model/state.hpp"

namespace drevik::window {

/// The tab's label: "yours", "this repo, shared", "this repo, yours".
[[nodiscard]] std::string_view settings_file_label(SettingsFile file);

/// The text a file that is not there yet starts with.
[[nodiscard]] std::string fresh_settings_text(SettingsFile file);

/// The root the repository tabs write in: the one the resolved range reported, else the diff
/// session's, else the directory the run was started for.
[[nodiscard]] std::filesystem::path settings_root(const ReviewWindow& window);

/// Reads the selected tab's file into the editor unless its text is already there. A file that
/// cannot be read or is not UTF-8 shows why and is not saved until it reads.
void open_settings_file(ReviewWindow& window);

/// Writes the text under the notebook's lock (when there is a notebook); the error as one line.
[[nodiscard]] std::optional<std::string> save_edited_config(
    const std::shared_ptr<cache::Notebook>& notebook, const std::filesystem::path& path,
    std::string_view text, config::ConfigFileKind kind);

/// Saves the text to the file, refusing when the file could not be read or has changed on disk
/// since it was read or written; true after a good save, which the configuration's reload follows.
[[nodiscard]] bool save_settings_file(ReviewWindow& window);

/// Update's arm for a settings message; true when a good save asks for the configuration to be
/// reloaded.
[[nodiscard]] bool update_settings(ReviewWindow& window, const SettingsMessage& message);

}  // namespace drevik::window
