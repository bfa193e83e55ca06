#pragma once

// The settings sheet's file: opened when the sheet or a tab is opened, saved by the controls,
// and the configuration reloaded after every good save; the reads and writes are tasks the
// runtime carries out.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cache/notebook.hpp"
#include "config/saving.hpp"
#include "window/model/settings_window.hpp"
#include "window/model/state.hpp"
#include "window/model/tasks.hpp"

namespace drevik::window {

/// The tab's label: "yours", "this repo, shared", "this repo, yours".
[[nodiscard]] std::string_view settings_file_label(SettingsFile file);

/// The text a file that is not there yet starts with.
[[nodiscard]] std::string fresh_settings_text(SettingsFile file);

/// The root the repository tabs write in: the one the resolved range reported, else the diff
/// session's, else the directory the run was started for.
[[nodiscard]] std::filesystem::path settings_root(const ReviewWindow& window);

/// Asks for the selected tab's file to be read into the editor unless its text is already there;
/// its answer goes to `settings_file_read`.
[[nodiscard]] Tasks open_settings_file(ReviewWindow& window);

/// Asks for the file to be read again before a save, so that a change made outside since it was
/// read or written is not written over; refuses at once when the file could not be read.
[[nodiscard]] Tasks save_settings_file(ReviewWindow& window);

/// A read for the sheet: on opening, the text goes into the editor (a file that cannot be read or
/// is not UTF-8 shows why and is not saved until it reads); before a save, the text is written
/// unless the file changed on disk.
[[nodiscard]] Tasks settings_file_read(ReviewWindow& window, const Message::ConfigRead& read);

/// A save for the sheet: the status says how it went, and a good save reloads the configuration.
[[nodiscard]] Tasks settings_file_saved(ReviewWindow& window, const Message::ConfigSaved& saved);

/// A configuration file as the read's purpose has it: for the sheet, no bytes when it is not a
/// regular file, an error when it cannot be read or is not text; for a language pick, no bytes
/// when nothing is there, an error when what is there cannot be read.
[[nodiscard]] Result<FileOnDisk> read_config_file(const std::filesystem::path& path,
                                                  const ConfigPurpose& purpose);

/// Writes the text under the notebook's lock (when there is a notebook); the error as one line.
[[nodiscard]] std::optional<std::string> save_edited_config(
    const std::shared_ptr<cache::Notebook>& notebook, const std::filesystem::path& path,
    std::string_view text, config::ConfigFileKind kind);

/// Update's arm for a settings message.
[[nodiscard]] Tasks update_settings(ReviewWindow& window, const SettingsMessage& message);

}  // namespace drevik::window
