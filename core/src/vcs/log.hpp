#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/commit.hpp"
#include "regex/regex.hpp"
#include "vcs/backend.hpp"
#include "vcs/commands.hpp"

namespace drevik::vcs {

/// A log read that tells an expression that did not resolve from a log that resolved but could
/// not be read (a record no pattern matches, a revision that looks like an option).
struct LogOutcome {
  Result<std::vector<model::Commit>> commits;
  /// False when the log command could not run or failed: the expression did not resolve.
  bool resolved = false;
};

/// `RevsetLog` reads with the same distinction, naming the expression read last.
struct RevsetOutcome {
  Result<model::RevsetLog> log;
  bool resolved = false;
  std::string revset;
};

/// `read_log` with the distinction.
[[nodiscard]] LogOutcome try_log(const VcsBackend& backend, std::string_view revset);

/// `read_revset_log` with the distinction.
[[nodiscard]] RevsetOutcome try_revset_log(const VcsBackend& backend, std::string_view revset);

/// `read_default_log` with the distinction; the fallbacks are tried only while a candidate does
/// not resolve.
[[nodiscard]] RevsetOutcome try_default_log(const VcsBackend& backend);

/// The commits of a revset with their changed files, in `order_commits` order. A revset or a
/// commit id that begins with "-" is refused, and so is a record that no pattern matches.
[[nodiscard]] Result<std::vector<model::Commit>> read_log(const VcsBackend& backend,
                                                          std::string_view revset);

/// `read_log` with the repository and the profile named.
[[nodiscard]] Result<model::RevsetLog> read_revset_log(const VcsBackend& backend,
                                                       std::string_view revset);

/// The log of the profile's `default_revset`, else of its fallbacks in order (tried only when
/// the one before did not resolve).
[[nodiscard]] Result<model::RevsetLog> read_default_log(const VcsBackend& backend);

/// What a person is told when a log run printed its refs placeholder unexpanded.
inline constexpr std::string_view unexpanded_refs_notice =
    "the version control program printed the refs placeholder unexpanded (git 2.43 or newer "
    "prints branch and tag names)";

/// Whether a log run's records hold a `refs` capture that the program printed unexpanded.
[[nodiscard]] bool prints_unexpanded_refs(const CommandRun& run);

/// What the recorded runs tell a person beyond their output, each notice once.
[[nodiscard]] std::vector<std::string> run_notices(
    const std::vector<std::shared_ptr<const CommandRun>>& runs);

/// The profile's `branch_revset` with the branch name filled in.
[[nodiscard]] Result<std::string> branch_range(const VcsBackend& backend, std::string_view branch);

/// The files one commit changes (the `files` command).
[[nodiscard]] Result<std::vector<model::FileChange>> read_files(const VcsBackend& backend,
                                                                std::string_view rev);

/// The files changed between two revisions (the `files_between` command).
[[nodiscard]] Result<std::vector<model::FileChange>> read_files_between(const VcsBackend& backend,
                                                                        std::string_view from,
                                                                        std::string_view to);

/// The files changed from nothing to `to`, where `root` is an ancestor of `to` with no parent:
/// the root commit's files, then the changes from it to `to`, each an addition.
[[nodiscard]] Result<std::vector<model::FileChange>> read_files_since_root(
    const VcsBackend& backend, std::string_view root, std::string_view to);

/// Each record read as a change; records that give none are left out.
[[nodiscard]] std::vector<model::FileChange> read_files_record(
    const std::vector<regex::Captures>& records);

/// The same, with the paths' real bytes taken from the records' bytes.
[[nodiscard]] std::vector<model::FileChange> read_files_record(const RecordsRead& records);

/// One record's status, path and (for renames) old path; none for an unknown status or no path.
[[nodiscard]] std::optional<model::FileChange> read_change_status(const regex::Captures& captures);

/// The same, from a record as it is read.
[[nodiscard]] std::optional<model::FileChange> read_change_status(const RecordView& record);

/// The same, with the paths' real bytes taken from `bytes`, the record's captures as bytes.
[[nodiscard]] std::optional<model::FileChange> read_change_status(const regex::Captures& captures,
                                                                  const regex::Captures& bytes);

/// Refuses a revision that begins with "-": the tool would read it as an option.
[[nodiscard]] Result<void> refuse_option_like(std::string_view revision);

/// Why a path is never handed to `show`: a component that is empty, "." or "..", which the
/// tool resolves against a folder rather than looking it up in the tree, so that another file
/// would be read under the path (git itself refuses to check such a path out). None for a path
/// that is read as the tree holds it.
[[nodiscard]] std::optional<std::string> path_refusal(std::string_view path);

/// The files of the commits whose path (or old path) `path_refusal` refuses, as
/// "{short id} {path}: {reason}", in the commits' order.
[[nodiscard]] std::vector<std::string> refused_paths(const std::vector<model::Commit>& commits);

/// A file's bytes at a revision; none when the `show` command does not succeed. A path that
/// `path_refusal` refuses is an error naming the reason; nothing runs.
[[nodiscard]] Result<std::optional<std::string>> show_file(const VcsBackend& backend,
                                                           std::string_view rev,
                                                           std::string_view path);

/// What one `show` printed, and its run, not yet recorded.
struct ShownFile {
  std::optional<std::string> bytes;
  CommandRun run;
};

/// `show_file` leaving the recording of its run to the caller (`record_run`), for callers that
/// run several at once and record them in a fixed order.
[[nodiscard]] Result<ShownFile> show_file_unrecorded(const VcsBackend& backend,
                                                     std::string_view rev, std::string_view path);

/// The placeholder of a profile's `parent` that names the commit's first parent as its log
/// record gave it.
inline constexpr std::string_view first_parent_placeholder = "{first_parent}";

/// The profile's `parent` expression with every "{first_parent}" replaced by the first parent
/// that a log read named for the commit, then every "{rev}" by the commit's id.
[[nodiscard]] std::string parent_revision(const VcsBackend& backend, std::string_view id);

}  // namespace drevik::vcs
