#pragma once

// The version control profile made runnable: its commands run and their output cut into
// commits and file changes.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "config/discovery.hpp"
#include "config/records.hpp"
#include "regex/regex.hpp"

namespace drevik::vcs {

/// One recorded run of a profile command.
struct CommandRun {
  /// How many matched records a run keeps: more than any listing of a run shows.
  static constexpr std::size_t kept_records = 8;

  /// "log", "files", "files_between" or "show".
  std::string name;
  /// The argument vector after substitution, the program first.
  std::vector<std::string> argv;
  /// None when a signal ended the command.
  std::optional<std::int32_t> exit_code;
  std::uint64_t stdout_bytes = 0;
  /// Monotonic milliseconds from before the substitution to after the records were read.
  std::uint64_t elapsed_ms = 0;
  /// Standard output as text, cut.
  std::string stdout_text;
  /// Standard error as text, trimmed, cut.
  std::string stderr_text;
  /// The named captures of the first `kept_records` matched records, in output order.
  std::vector<regex::Captures> records;
  /// How many records matched.
  std::size_t record_count = 0;
  /// Whether a record's `refs` capture is a placeholder the program did not expand.
  bool refs_unexpanded = false;
  /// Each record that no pattern matched, trimmed, in output order.
  std::vector<std::string> unrecognised;

  friend bool operator==(const CommandRun&, const CommandRun&) = default;
};

/// 0 for "log", 1 "files", 2 "files_between", 3 "show", 4 for any other name.
[[nodiscard]] int command_order_key(std::string_view name);

/// Whether name a sorts before name b: by `command_order_key`, then byte-wise.
[[nodiscard]] bool order_commands(std::string_view a, std::string_view b);

/// The last runs of each command name, behind one lock held only to append or copy.
class CommandRunLog {
 public:
  /// How many runs of one command name are kept.
  static constexpr std::size_t kept_per_name = 5;

  /// Appends a run, dropping the oldest of its name past the limit.
  void record(CommandRun run);

  /// Copies of every run: names in `order_commands` order, oldest first within a name.
  [[nodiscard]] std::vector<CommandRun> copy() const;

  /// The same runs, shared rather than copied: a log run holds every record it read, and the
  /// window looks at the runs on every pass.
  [[nodiscard]] std::vector<std::shared_ptr<const CommandRun>> shared() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::deque<std::shared_ptr<const CommandRun>>> runs_;
};

/// The first parent of each commit as the log records named it, noted as the logs are read, so
/// that a commit's old side can be named by it (a merge's first parent, as git reads merges).
class FirstParents {
 public:
  void note(const std::string& id, const std::string& parent);

  /// The noted first parent of `id`; none when no log read named one.
  [[nodiscard]] std::optional<std::string> find(const std::string& id) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::string> parents_;
};

/// One command ready to run and read: its record and its patterns compiled in order.
struct CommandReader {
  config::CommandSpec command_spec;
  std::vector<regex::Regex> patterns;
};

/// The chosen VCS profile made runnable in its repository.
struct VcsBackend {
  /// The profile's name (its key under `vcs`).
  std::string name;
  config::VcsProfile profile;
  /// The directory in which the marker was found.
  std::filesystem::path root;
  CommandReader log_reader;
  CommandReader files_reader;
  CommandReader files_between_reader;
  /// Shared by every reader of the backend; the only part that changes after it is built.
  std::unique_ptr<CommandRunLog> runs = std::make_unique<CommandRunLog>();
  /// Filled by every log read; shared like `runs`.
  std::unique_ptr<FirstParents> first_parents = std::make_unique<FirstParents>();
};

/// Selects, finds and compiles: the backend of the repository at or above `start`.
[[nodiscard]] Result<VcsBackend> open_vcs_backend(const config::VcsProfiles& profiles,
                                                  const std::filesystem::path& start,
                                                  const std::optional<std::string>& vcs_choice);

/// The command's patterns compiled in order; `label` names the command in messages.
[[nodiscard]] Result<std::vector<regex::Regex>> compile_patterns(const config::CommandSpec& command,
                                                                 std::string_view label);

/// The command made ready to read: its patterns compiled, or the first that does not compile.
[[nodiscard]] Result<CommandReader> compile_reader(const config::CommandSpec& command,
                                                   std::string_view label);

}  // namespace drevik::vcs
