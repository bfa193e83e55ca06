#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/escape.hpp"
#include "vcs/backend.hpp"

namespace drevik::vcs {

/// Placeholder texts (with their braces) and their values, applied in this order.
using Placeholders = std::vector<std::pair<std::string, std::string>>;

/// What a command printed and how it ended.
struct CommandOutput {
  /// None when a signal ended the command.
  std::optional<std::int32_t> exit_code;
  std::string stdout_bytes;
  std::string stderr_bytes;
};

/// The records of an output: the captures of each matched record, as text and as the bytes
/// they were read from (the same unless the output was not UTF-8), and the unmatched records
/// trimmed.
struct RecordsRead {
  std::vector<regex::Captures> matched;
  /// One per matched record, in the same order.
  std::vector<regex::Captures> matched_bytes;
  std::vector<std::string> unrecognised;
};

/// Each argument with every placeholder replaced by its value, pair after pair; never split or
/// joined.
[[nodiscard]] std::vector<std::string> substitute_placeholders(
    const std::vector<std::string>& command_template, const Placeholders& placeholders);

/// The variables every profile command runs with, over the inherited environment: git then
/// reads objects as they are stored, with no replace refs and no grafts, and fetches no object
/// that is missing, whatever the repository's own settings say (grafts have no option, and the
/// repository's protocol.*.allow would widen protocol.allow=never).
[[nodiscard]] const std::vector<std::pair<std::string, std::string>>& object_reading_environment();

/// The beginning of the names of the caller's variables that no profile command inherits: git
/// reads them as settings (GIT_DIR, GIT_CONFIG_COUNT, GIT_OBJECT_DIRECTORY…), and the caller
/// is the party under review. A profile that needs one names it in its own command line.
inline constexpr std::string_view dropped_variable_prefix = "GIT_";

/// The names of the caller's variables that the profile commands do not inherit, sorted.
[[nodiscard]] std::vector<std::string> dropped_variables();

/// Runs the substituted command in the repository root without a shell, standard input empty,
/// without the caller's `dropped_variable_prefix` variables and with
/// `object_reading_environment`. A status other than success is no error here.
[[nodiscard]] Result<CommandOutput> run_command_template(
    const VcsBackend& backend, const std::vector<std::string>& command_template,
    const Placeholders& placeholders);

/// Runs a parsed command, records the run, and returns its records; a command that does not
/// exit with 0 is an error after it has been recorded.
[[nodiscard]] Result<RecordsRead> run_and_read_records(const VcsBackend& backend,
                                                       std::string_view name,
                                                       const CommandReader& reader,
                                                       const Placeholders& placeholders);

/// Fails naming the first record that no pattern matched, if there is one: a listing with a
/// record left out would show a review with a commit or a file missing.
[[nodiscard]] Result<void> refuse_unrecognised(const VcsBackend& backend, std::string_view name,
                                               const std::vector<std::string>& unrecognised);

/// Decodes the output (bytes that are not UTF-8 read as U+FFFD), cuts it into records by the
/// reader's separator and reads each with its first matching pattern. Without a separator the
/// patterns cut the records: each is tried at the start of what is left, the first that matches
/// takes a record, and where none matches the rest is one unrecognised record.
[[nodiscard]] RecordsRead read_records(const CommandReader& reader, std::string_view output);

/// Keeps a run in the backend's log of recent runs.
void record_run(const VcsBackend& backend, CommandRun run);

/// Copies of the recent runs, grouped by command name in `order_commands` order, oldest first.
[[nodiscard]] std::vector<CommandRun> profile_commands(const VcsBackend& backend);

/// The recent runs as `profile_commands` orders them, shared rather than copied.
[[nodiscard]] std::vector<std::shared_ptr<const CommandRun>> profile_runs(
    const VcsBackend& backend);

/// A text of more than 4096 characters cut to 4096 and "…".
[[nodiscard]] std::string cut_text(std::string_view text);

// The escapes of the displays are shared with the configuration's listings and messages.
using drevik::escape_char;
using drevik::escape_control;
using drevik::preview_text;

/// An argument vector for reading: plain arguments bare, the others escaped and single-quoted.
[[nodiscard]] std::string shell_quote_argv(const std::vector<std::string>& argv);

}  // namespace drevik::vcs
