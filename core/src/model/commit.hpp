// Plain records that every layer shares: commits, their files, rendered diffs and the diff
// engines' results. It includes only base.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace drevik::model {

/// How a file changed between two revisions; the order is the stored order.
enum class ChangeStatus { Added, Deleted, Modified, Renamed };

/// One changed file.
struct FileChange {
  /// The path after the change, relative to the repository root, as the tool printed it.
  std::string path;
  /// The path before the change; only for renames.
  std::optional<std::string> old_path;
  ChangeStatus status = ChangeStatus::Modified;

  friend bool operator==(const FileChange&, const FileChange&) = default;
};

/// One commit of a log.
struct Commit {
  std::string id;
  std::string short_id;
  std::string author;
  /// As the tool printed it; never parsed.
  std::string timestamp;
  std::string subject;
  std::string body;
  std::vector<std::string> parents;
  std::vector<std::string> refs;
  std::vector<FileChange> files;

  friend bool operator==(const Commit&, const Commit&) = default;
};

/// The commits of a revision expression.
struct RevsetLog {
  /// The repository root as text.
  std::string repo_root;
  /// The profile's name.
  std::string vcs;
  /// The expression that was read (for the default, the candidate that succeeded).
  std::string revset;
  /// Parents before children.
  std::vector<Commit> commits;

  friend bool operator==(const RevsetLog&, const RevsetLog&) = default;
};

}  // namespace drevik::model
