#include "vcs/git_folder.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

#include "base/text.hpp"

namespace drevik::vcs {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> read_small_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    return std::nullopt;
  }
  return text.str();
}

// A path a git file writes: absolute, or relative to the folder the file is in.
fs::path from(const fs::path& folder, std::string_view written) {
  const fs::path path(std::string(trim_white_space(written)));
  return path.is_absolute() ? path : folder / path;
}

}  // namespace

bool is_git(const VcsBackend& backend) { return backend.profile.marker == ".git"; }

std::optional<GitFolder> git_folder(const fs::path& root) {
  const fs::path dot_git = root / ".git";
  std::error_code error;
  GitFolder folder;
  if (fs::is_directory(dot_git, error)) {
    folder.path = dot_git;
  } else if (const auto text = read_small_file(dot_git)) {
    constexpr std::string_view prefix = "gitdir:";
    const std::string_view line = trim_white_space(*text);
    if (!line.starts_with(prefix)) {
      return std::nullopt;
    }
    folder.path = from(root, line.substr(prefix.size()));
    folder.named_by_file = true;
  } else {
    return std::nullopt;
  }
  if (const auto common = read_small_file(folder.path / "commondir")) {
    folder.path = from(folder.path, *common);
  }
  folder.path = folder.path.lexically_normal();
  if (!folder.path.has_filename() && folder.path.has_parent_path()) {
    folder.path = folder.path.parent_path();  // a final "/" the normal form kept
  }
  return folder;
}

std::set<std::string> shallow_commits(const VcsBackend& backend) {
  std::set<std::string> ids;
  if (!is_git(backend)) {
    return ids;
  }
  const auto folder = git_folder(backend.root);
  if (!folder) {
    return ids;
  }
  const auto text = read_small_file(folder->path / "shallow");
  if (!text) {
    return ids;
  }
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    if (const std::string_view id = trim_white_space(line); !id.empty()) {
      ids.emplace(id);
    }
  }
  return ids;
}

}  // namespace drevik::vcs
