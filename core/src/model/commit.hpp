// Plain records that every layer shares: commits, their files, rendered diffs and the diff
// engines' results. It includes only base.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace drevik::model {

/// How a file changed between two revisions; the order is the stored order.
/// `TypeChanged` is a file that became a link or a submodule, or the other way round.
enum class ChangeStatus { Added, Deleted, Modified, Renamed, TypeChanged };

/// One changed file.
struct FileChange {
  /// The path after the change, relative to the repository root, as the tool printed it.
  std::string path;
  /// The path before the change; only for renames.
  std::optional<std::string> old_path;
  ChangeStatus status = ChangeStatus::Modified;
  /// The real bytes of `path` and `old_path` when they are not UTF-8 (the texts show those
  /// bytes as U+FFFD); a file's content is fetched by its real bytes.
  std::optional<std::string> path_bytes;
  std::optional<std::string> old_path_bytes;
  /// The sides' modes ("100644", "120000" for a link, "160000" for a submodule) and object
  /// ids, when the tool says them.
  std::optional<std::string> old_mode;
  std::optional<std::string> new_mode;
  std::optional<std::string> old_id;
  std::optional<std::string> new_id;

  friend bool operator==(const FileChange&, const FileChange&) = default;
};

/// The bytes a file's content is fetched by, at the new revision and at the old one.
[[nodiscard]] inline const std::string& new_path_bytes(const FileChange& change) {
  return change.path_bytes ? *change.path_bytes : change.path;
}
[[nodiscard]] inline const std::string& old_path_bytes(const FileChange& change) {
  if (change.old_path_bytes) return *change.old_path_bytes;
  return change.old_path ? *change.old_path : new_path_bytes(change);
}

/// The mode git gives a symbolic link and a submodule.
inline constexpr std::string_view link_mode = "120000";
inline constexpr std::string_view submodule_mode = "160000";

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
  /// The repository's shallow file cuts the commit from its parents: it reads as having none,
  /// so its files read as added, and the commits behind it are not in the log.
  bool parents_cut = false;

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
