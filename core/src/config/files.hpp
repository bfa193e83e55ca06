#pragma once

// Reading configuration files: shared by the stack, the check and save, and the trust command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "base/error.hpp"

namespace drevik::config {

/// The repository's shared file names and local file names, each pair in the order tried.
using NamePair = std::array<std::string_view, 2>;
inline constexpr NamePair shared_config_names{".drevik.toml", "drevik.toml"};
inline constexpr NamePair local_config_names{".drevik.local.toml", "drevik.local.toml"};

/// Whether the path's status, following symbolic links, says regular file; a path whose status
/// cannot be read counts as absent.
[[nodiscard]] bool is_regular_path(const std::filesystem::path& path);

/// The first of the two names that is a regular file in `root`, or none.
[[nodiscard]] std::optional<std::filesystem::path> first_regular_file(
    const std::filesystem::path& root, const NamePair& names);

/// The file's bytes; fails with "could not read {}" and the system's error, or with
/// "{} is larger than 4 MiB and is not read" past `max_config_bytes`.
[[nodiscard]] Result<std::string> read_file_bytes(const std::filesystem::path& path);

/// The largest configuration file or text that is read.
inline constexpr std::size_t max_config_bytes = std::size_t{4} << 20;

/// The most parts a key or table header may have, and the deepest that tables and arrays may
/// nest: the TOML library's own bound on nested values. Its parser and the tables it builds
/// recurse once per level, so deeper text would overflow the stack.
inline constexpr std::size_t max_config_depth = 256;

/// Why a text must not be given to the TOML library, and where (line and column from 1; 0 when
/// the fault is the text's size).
struct TomlBoundFault {
  std::string message;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

/// Checks a text before it is parsed: at most `max_config_bytes`, no key or table header of
/// more than `max_config_depth` parts, and no value nested deeper than that.
[[nodiscard]] std::optional<TomlBoundFault> toml_bound_fault(std::string_view text);

/// Parses TOML text after `toml_bound_fault`; the error's message is the fault's or the
/// parser's, with its line and column.
[[nodiscard]] Result<toml::table> parse_toml(std::string_view text);

/// A configuration file read from disk: its bytes and its parsed table.
struct ConfigFile {
  std::string bytes;
  toml::table table;
};

/// Reads, decodes and parses one file: "could not read {}", "{} is not text",
/// "could not parse {}", each with its cause.
[[nodiscard]] Result<ConfigFile> read_config_file(const std::filesystem::path& path);

/// Whether the table says what to run: a top-level `vcs` or `hooks`, whatever its value.
[[nodiscard]] bool defines_commands(const toml::table& table);

/// Whether the table says what the person's keys do: a top-level `keys` that is not an empty
/// table, or a `key_style` or `edit_style`, whatever its value. A repository's file that did could
/// submit a review for the person at the first key pressed.
[[nodiscard]] bool binds_keys(const toml::table& table);

/// Whether the table says what colours the window is drawn in: a top-level `appearance`,
/// `theme_dark`, `theme_light` or `message_color`. A repository's file that did could paint its
/// own commit messages in the page's colour.
[[nodiscard]] bool sets_colours(const toml::table& table);

/// Whether the table says how large the window and the diff are drawn: a top-level `ui_scale`
/// or `font_size`. A repository's file that did could draw the diff a few pixels high. (`view`
/// is not among them: every layout shows every row.)
[[nodiscard]] bool sets_sizes(const toml::table& table);

/// The file a symbolic link in `root` leads to when it lies outside `root` (the link itself when
/// it leads nowhere); none for a path that is no link or stays inside.
[[nodiscard]] std::optional<std::filesystem::path> link_outside(const std::filesystem::path& root,
                                                                const std::filesystem::path& path);

/// The top-level keys a repository's file may set only once it is trusted.
inline constexpr std::string_view trusted_only_keys[] = {
    "vcs",        "hooks",       "keys",          "key_style", "edit_style", "appearance",
    "theme_dark", "theme_light", "message_color", "ui_scale",  "font_size"};

}  // namespace drevik::config
