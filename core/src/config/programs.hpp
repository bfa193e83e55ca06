#pragma once

// What a repository's configuration file lets run, and the files of the repository those
// commands name: a trust given to the file covers them too.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace drevik::config {

/// One command a configuration file says to run.
struct NamedCommand {
  /// "hook NAME" or "vcs NAME COMMAND".
  std::string label;
  std::vector<std::string> argv;
  /// The files of the repository it runs or hands to its program: the program when it is a path
  /// inside the repository, and each argument that names a file there.
  std::vector<std::filesystem::path> repository_files;

  friend bool operator==(const NamedCommand&, const NamedCommand&) = default;
};

/// The commands of the table's `hooks` and `vcs`, in key order, with the files of the repository
/// at `root` that each names ("{repo_root}" read as the root, a relative path from it).
[[nodiscard]] std::vector<NamedCommand> named_commands(const toml::table& table,
                                                       const std::filesystem::path& root);

/// The identity key of a repository's configuration file and of the repository files its
/// commands name: an edit of any of them ends the trust. For a file that names none it is
/// `trust_key`, so that the trust rows kept from before still match.
[[nodiscard]] std::string covering_trust_key(const std::filesystem::path& path,
                                             std::string_view content, const toml::table& table);

}  // namespace drevik::config
