#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/programs.hpp"

namespace drevik::cache {
class Notebook;
class NotebookLock;
}  // namespace drevik::cache

namespace drevik::commands {

/// One repository configuration file as the trust command sees it.
struct RepoConfigFile {
  std::filesystem::path path;
  /// The trust key over the path and the content as read now, and over the repository's files
  /// that its commands name.
  std::string key;
  /// It says what to run or binds keys, so it needs a trust row to be honoured.
  bool defines_commands = false;
  /// What it lets run.
  std::vector<config::NamedCommand> commands;
};

/// `drevik trust`: records (or with `revoke` removes) the trust rows of the configuration files
/// of the repository at or above `start`, reporting each file on `output`.
[[nodiscard]] Result<void> trust_command(const std::filesystem::path& start,
                                         cache::Notebook* notebook, bool revoke,
                                         std::ostream& output);

/// The repository's shared and local configuration files, shared first; fails when a file
/// cannot be read or parsed, is a symbolic link out of the repository (which the load does not
/// read), or when there is none.
[[nodiscard]] Result<std::vector<RepoConfigFile>> repo_config_files(
    const std::filesystem::path& root);

/// Inserts or refreshes (grant) or deletes (revoke) the trust row of `key`.
[[nodiscard]] Result<void> record_trust_row(cache::NotebookLock& held, std::string_view key,
                                            std::string_view path, std::string_view repo,
                                            bool grant);

}  // namespace drevik::commands
