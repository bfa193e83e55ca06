#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/commit.hpp"
#include "regex/regex.hpp"
#include "vcs/backend.hpp"

namespace drevik::vcs {

/// The commits of a revset with their changed files, in `order_commits` order.
[[nodiscard]] Result<std::vector<model::Commit>> read_log(const VcsBackend& backend,
                                                          std::string_view revset);

/// `read_log` with the repository and the profile named.
[[nodiscard]] Result<model::RevsetLog> read_revset_log(const VcsBackend& backend,
                                                       std::string_view revset);

/// The log of the profile's `default_revset`, else of its fallbacks in order (tried only after a
/// failure).
[[nodiscard]] Result<model::RevsetLog> read_default_log(const VcsBackend& backend);

/// The profile's `branch_revset` with the branch name filled in.
[[nodiscard]] Result<std::string> branch_range(const VcsBackend& backend, std::string_view branch);

/// The files one commit changes (the `files` command).
[[nodiscard]] Result<std::vector<model::FileChange>> read_files(const VcsBackend& backend,
                                                                std::string_view rev);

/// The files changed between two revisions (the `files_between` command).
[[nodiscard]] Result<std::vector<model::FileChange>> read_files_between(const VcsBackend& backend,
                                                                        std::string_view from,
                                                                        std::string_view to);

/// Each record read as a change; records that give none are left out.
[[nodiscard]] std::vector<model::FileChange> read_files_record(
    const std::vector<regex::Captures>& records);

/// One record's status, path and (for renames) old path; none for an unknown status or no path.
[[nodiscard]] std::optional<model::FileChange> read_change_status(const regex::Captures& captures);

/// A file's bytes at a revision; none when the `show` command does not succeed.
[[nodiscard]] Result<std::optional<std::string>> show_file(const VcsBackend& backend,
                                                           std::string_view rev,
                                                           std::string_view path);

/// The profile's `parent` expression with every "{rev}" replaced by the commit's id.
[[nodiscard]] std::string parent_revision(const VcsBackend& backend, std::string_view id);

}  // namespace drevik::vcs
