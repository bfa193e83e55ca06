#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/escape.hpp"
#include "base/utf8.hpp"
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

/// A command's output as text (bytes that are not UTF-8 read as U+FFFD), with what it takes to
/// map a piece of the text back to the bytes it was made from. Valid UTF-8 is not copied.
class DecodedOutput {
 public:
  /// Decodes `bytes`, which must outlive it.
  explicit DecodedOutput(std::string_view bytes);
  DecodedOutput(const DecodedOutput&) = delete;
  DecodedOutput& operator=(const DecodedOutput&) = delete;

  [[nodiscard]] std::string_view text() const { return text_; }

  /// The bytes a span of the text was made from; a span never splits a replacement, since the
  /// patterns match whole characters.
  [[nodiscard]] std::string_view bytes_of(regex::Span span) const;

 private:
  [[nodiscard]] std::size_t byte_offset(std::size_t text_offset) const;

  std::string_view bytes_;
  std::vector<Replacement> replacements_;
  std::string decoded_;
  std::string_view text_;
  // For each replacement, the bytes that it and those before it stand for; each stands as
  // three bytes (one U+FFFD) in the text.
  std::vector<std::size_t> shift_;
};

/// One matched record: each named group's text, and the bytes it was read from, as views into
/// the output being read, valid only while the record is handed over.
struct RecordView {
  const DecodedOutput* output = nullptr;
  /// The pattern's group names, in name order.
  const std::vector<std::string>* names = nullptr;
  /// Where each named group lies in the output's text; none for a group that took no part.
  const std::vector<std::optional<regex::Span>>* groups = nullptr;

  /// The group's text; none when the pattern has no such group or it took no part.
  [[nodiscard]] std::optional<std::string_view> text(std::string_view name) const;
  /// The bytes the group's text was read from.
  [[nodiscard]] std::optional<std::string_view> bytes(std::string_view name) const;
  /// The groups that took part, as texts and as bytes.
  [[nodiscard]] regex::Captures captures() const;
  [[nodiscard]] regex::Captures captures_bytes() const;
};

/// Reads one record; false stops the reading (records after it may be left unread).
using RecordVisitor = std::function<bool(std::size_t index, const RecordView& record)>;

/// How many records an output held, and those that no pattern matched, trimmed, in order.
struct RecordsVisited {
  std::size_t matched = 0;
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

/// `run_and_read_records` handing each matched record to `read` rather than keeping it, from
/// up to `threads` threads at once (each record once, by its index among the matched records,
/// in no set order: `read` must be safe to call from several threads when `threads` > 1). A
/// record `read` refuses stops the reading of those after it; all before it are read.
[[nodiscard]] Result<RecordsVisited> run_and_visit_records(
    const VcsBackend& backend, std::string_view name, const CommandReader& reader,
    const Placeholders& placeholders, unsigned threads, const RecordVisitor& read);

/// Fails naming the first record that no pattern matched, if there is one: a listing with a
/// record left out would show a review with a commit or a file missing.
[[nodiscard]] Result<void> refuse_unrecognised(const VcsBackend& backend, std::string_view name,
                                               const std::vector<std::string>& unrecognised);

/// Decodes the output (bytes that are not UTF-8 read as U+FFFD), cuts it into records by the
/// reader's separator and reads each with its first matching pattern. Without a separator the
/// patterns cut the records: each is tried at the start of what is left, the first that matches
/// takes a record, and where none matches the rest is one unrecognised record.
[[nodiscard]] RecordsRead read_records(const CommandReader& reader, std::string_view output);

/// `read_records` handing each matched record to `read`, as `run_and_visit_records` does.
[[nodiscard]] RecordsVisited visit_records(const CommandReader& reader, const DecodedOutput& output,
                                           unsigned threads, const RecordVisitor& read);

/// Whether a capture is a placeholder the program did not expand (it begins with "%(", as
/// `%(decorate:…)` does from git older than 2.43); such a `refs` capture gives no refs.
[[nodiscard]] bool is_unexpanded_placeholder(std::string_view capture);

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
