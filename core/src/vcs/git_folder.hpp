#pragma once

// What a git repository's own folder says beside its objects: where that folder is, and which
// commits its shallow file cuts from their parents.

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "vcs/backend.hpp"

namespace drevik::vcs {

/// A repository's git folder.
struct GitFolder {
  /// The folder that holds the repository's objects and refs (the common one of a worktree).
  std::filesystem::path path;
  /// The root's `.git` is a file that names the folder, which may lie anywhere.
  bool named_by_file = false;

  friend bool operator==(const GitFolder&, const GitFolder&) = default;
};

/// Whether the backend reads a git repository (its profile's marker is ".git").
[[nodiscard]] bool is_git(const VcsBackend& backend);

/// The git folder of the repository at `root`: its `.git` folder, or the folder its `.git` file
/// names ("gitdir: …"), and of a worktree the common folder; none when `.git` is neither.
[[nodiscard]] std::optional<GitFolder> git_folder(const std::filesystem::path& root);

/// The commits whose parents the repository's shallow file cuts: git reads each as a commit
/// with no parent, and whatever lies behind it is left out of every range. Empty for a backend
/// that is not git and for a repository without the file.
[[nodiscard]] std::set<std::string> shallow_commits(const VcsBackend& backend);

}  // namespace drevik::vcs
