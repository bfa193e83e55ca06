#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <toml++/toml.h>

#include "base/error.hpp"
#include "config/loaded.hpp"
#include "config/records.hpp"

namespace drevik::cache {
class NotebookLock;
}

namespace drevik::config {

/// The label of the built-in layer, in listings and origins.
inline constexpr std::string_view builtin_label = "<built-in>";

/// One loaded layer: its label (the path as opened, or "<built-in>") and its table, without
/// the keys of `trusted_only_keys` when the file was not trusted.
struct ConfigLayer {
  std::filesystem::path label;
  toml::table table;
};

/// The configuration being loaded, lowest layer first; the built-in layer is always first.
struct ConfigStack {
  std::vector<ConfigLayer> layers;
  std::vector<ConfigSource> sources;
  std::vector<std::string> warnings;
};

/// Loads the built-in text, the user's file and the files of the repository at or above
/// `start`. `notebook` is the notebook's held lock, or null when there is no store.
[[nodiscard]] Result<LoadedConfig> load_config(const std::filesystem::path& start,
                                               cache::NotebookLock* notebook,
                                               const std::optional<std::string>& vcs_choice);

/// The stack of the built-in layer and, when it is a regular file, the user's file.
[[nodiscard]] Result<ConfigStack> load_builtin_and_user_config();

/// Reads one file onto the stack; an untrusted file that says what to run, binds keys or sets
/// colours loses those settings and adds a warning. A repository's file (`trusted` false) that
/// cannot be read, decoded or parsed is left out with a warning, unless its bytes are trusted.
[[nodiscard]] Result<void> load_config_layer(ConfigStack& stack, const std::filesystem::path& path,
                                             bool trusted, cache::NotebookLock* notebook);

/// Loads the repository's shared and then its local file, as untrusted layers; a file that is a
/// symbolic link to outside the root is not read, with a warning.
[[nodiscard]] Result<void> find_repo_config_files(ConfigStack& stack,
                                                  const std::filesystem::path& root,
                                                  cache::NotebookLock* notebook);

/// Merges the layers in order and reads the result strictly.
[[nodiscard]] Result<LoadedConfig> merge_config_layers(const ConfigStack& stack);

/// Merges `newer` into `base` in place: tables merge key by key, anything else replaces whole.
void merge_toml(toml::table& base, const toml::table& newer);

/// The identity key of a configuration file: its path (as text) and its content.
[[nodiscard]] std::string trust_key(const std::filesystem::path& path, std::string_view content);

/// The user's configuration file: `$XDG_CONFIG_HOME/drevik/config.toml`, else
/// `$HOME/.config/drevik/config.toml`; an empty or relative variable counts as unset.
[[nodiscard]] std::optional<std::filesystem::path> user_config_path();

/// What a repository's file does that waits for trust, as words: "says what to run" (or
/// `commands_word`), "binds keys", "sets colours", "sets sizes", the last two joined by `last` and
/// the others by ", ".
[[nodiscard]] std::string what_needs_trust(bool commands, bool keys, bool colours, bool sizes,
                                           std::string_view last,
                                           std::string_view commands_word = "says what to run");

/// A source for listings: its path, with "(defines commands)" or
/// "(defines commands — not trusted, ignored)" after it when it says what to run, and likewise
/// "binds keys" when it sets keys, "sets colours" when it sets colours and "sets sizes" when it
/// sets the layout or a size.
[[nodiscard]] std::string describe_config_source(const ConfigSource& source);

}  // namespace drevik::config
