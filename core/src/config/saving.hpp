#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.hpp"
#include "config/files.hpp"

namespace drevik::cache {
class NotebookLock;
}

namespace drevik::config {

/// Whose file is written: the person's own, or a repository's (which is never written through a
/// symbolic link).
enum class ConfigFileKind { User, Repository };

/// The repository file the settings window edits for a pair of names: the first that is a
/// regular file, else a new file under the first name.
[[nodiscard]] std::filesystem::path settings_file_path(const std::filesystem::path& root,
                                                       const NamePair& names);

/// Refuses a text that is not TOML ("this is not valid TOML") or that would not be read over the
/// built-in configuration ("this would not be read").
[[nodiscard]] Result<void> check_config_text(std::string_view text);

/// Checks the text, creates the missing folders, and replaces the file with the text through a
/// temporary file in the same folder.
[[nodiscard]] Result<void> write_config_file(const std::filesystem::path& path,
                                             std::string_view text, ConfigFileKind kind);

/// The settings window's save: writes the file and moves a trusted file's trust to the new
/// content. `notebook` is the notebook's held lock, or null when there is no store.
[[nodiscard]] Result<void> save_config_file(cache::NotebookLock* notebook,
                                            const std::filesystem::path& path,
                                            std::string_view text, ConfigFileKind kind);

}  // namespace drevik::config
