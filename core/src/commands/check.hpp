// The reports of the subcommands (`vcs check`, `trust`), above everything they use.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "base/error.hpp"

namespace drevik::cache {
class Notebook;
}

namespace drevik::session {
struct DiffSession;
}

namespace drevik::commands {

/// Loads the configuration and opens the diff session as a review would, reads the review's
/// revision expression, lists and diffs the newest commit's files, and writes every step with
/// every command it ran on `out`. The error is the first failure after which nothing more could
/// be reported, else the reason the expression did not resolve or its files could not be read.
[[nodiscard]] Result<void> vcs_check(const std::filesystem::path& start, cache::Notebook* notebook,
                                     const std::optional<std::string>& vcs_choice,
                                     const std::optional<std::string>& revset,
                                     const std::optional<std::string>& branch, std::ostream& out);

/// What the revset part of the report met: a failed write, and the error of the reads.
struct RevsetCheck {
  std::optional<Error> write_error;
  std::optional<Error> read_error;
};

/// The revset part of the report: reads the expression (or the default), then lists and diffs
/// the newest commit's files for their command runs.
[[nodiscard]] RevsetCheck vcs_check_revset(const session::DiffSession& session,
                                           const std::optional<std::string>& revset,
                                           std::ostream& out);

}  // namespace drevik::commands
