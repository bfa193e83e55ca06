#pragma once

// The command line: its subcommands and options, parsed into plain records.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "config/records.hpp"
#include "document/output.hpp"

namespace drevik::cli {

/// How the review is printed.
using Format = review::Format;

/// The subcommands of `vcs`: only `check`, which exercises the VCS profile.
enum class VcsCommand { Check };

/// The arguments of `hooks check`: the hooks to run, by name, in the order given (empty: all).
struct Check {
  std::vector<std::string> names;

  friend bool operator==(const Check&, const Check&) = default;
};

/// The subcommands of `hooks`: only `check`.
struct HooksCommand {
  Check check;

  friend bool operator==(const HooksCommand&, const HooksCommand&) = default;
};

/// The arguments of `trust`.
struct Trust {
  bool revoke = false;

  friend bool operator==(const Trust&, const Trust&) = default;
};

/// The subcommand given on the command line.
using CliCommand = std::variant<VcsCommand, HooksCommand, Trust>;

/// What a command line that stops before the program runs leaves behind: help, the version
/// or a usage error, with the texts for standard output and standard error and the status.
struct ParseExit {
  int status = 0;
  std::string out;
  std::string err;
};

/// The parsed command line.
struct Cli {
  std::optional<std::string> revisions;
  std::optional<std::string> branch;
  std::optional<std::string> vcs;
  std::optional<std::filesystem::path> repo;
  std::optional<config::Appearance> appearance;
  std::optional<config::View> view;
  std::optional<std::string> theme_dark;
  std::optional<std::string> theme_light;
  std::optional<float> font_size;
  std::optional<float> ui_scale;
  Format format = Format::Md;
  std::optional<std::filesystem::path> output;
  std::optional<std::filesystem::path> log;
  bool print_default_config = false;
  std::optional<CliCommand> command;

  /// Parses the process arguments. Help and version are written to standard output and end
  /// the process with status 0; a usage error is written to standard error and ends it with
  /// status 2.
  [[nodiscard]] static Cli parse(int argc, char** argv);

  friend bool operator==(const Cli&, const Cli&) = default;
};

/// Matches the arguments (without the program's name) against the command line.
[[nodiscard]] std::variant<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args);

/// Each word with the value it names, in the order of the values.
template <class T, std::size_t N>
constexpr std::array<std::pair<std::string_view, T>, N> word_values(
    const std::array<std::string_view, N>& words) {
  std::array<std::pair<std::string_view, T>, N> values{};
  for (std::size_t i = 0; i < N; ++i) {
    values[i] = {words[i], static_cast<T>(i)};
  }
  return values;
}

/// The words of the value lists, in the order the help and the errors list them; the
/// configuration's own words where the option sets a configuration key.
inline constexpr auto appearance_values = word_values<config::Appearance>(config::appearance_words);
inline constexpr auto view_values = word_values<config::View>(config::view_words);
inline constexpr std::array<std::pair<std::string_view, Format>, 2> format_values{{
    {"json", Format::Json},
    {"md", Format::Md},
}};

/// The text `--format` defaults to.
inline constexpr std::string_view default_format = "md";

/// The program's name and version as the log and `--version` show them.
inline constexpr std::string_view program_version = "drevik " DREVIK_VERSION;

}  // namespace drevik::cli
