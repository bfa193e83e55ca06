#include "config/discovery.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

namespace drevik::config {

bool order_profiles(const std::pair<std::string, const VcsProfile*>& a,
                    const std::pair<std::string, const VcsProfile*>& b) {
  if (a.second->rank != b.second->rank) {
    return a.second->rank < b.second->rank;
  }
  return a.first < b.first;
}

Result<ProfileSelection> select_vcs_profiles(const VcsProfiles& profiles,
                                             const std::optional<std::string>& vcs_choice) {
  if (vcs_choice) {
    const auto found = profiles.find(*vcs_choice);
    if (found == profiles.end()) {
      std::vector<std::string> names;
      for (const auto& [name, profile] : profiles) {
        names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      return fail("unknown vcs {}; configured: {}", *vcs_choice, fmt::join(names, ", "));
    }
    return ProfileSelection{{found->first, &found->second}};
  }
  ProfileSelection selection;
  for (const auto& [name, profile] : profiles) {
    selection.emplace_back(name, &profile);
  }
  std::sort(selection.begin(), selection.end(), order_profiles);
  return selection;
}

namespace {

// Following symbolic links; a path that cannot be examined counts as absent.
bool marker_exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !error;
}

}  // namespace

std::optional<FoundRepository> find_repository(const ProfileSelection& selection,
                                               const std::filesystem::path& start) {
  // The walk starts from the folder itself, however it was named (a relative start would end
  // at the current directory, never above it): "R//", "R/./", "R/sub/.." and a symbolic link
  // to R all find the root R, which keys the trust of its files.
  std::filesystem::path directory = start;
  std::error_code error;
  auto absolute = std::filesystem::absolute(directory, error);
  if (!error) {
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    directory = error ? absolute.lexically_normal() : std::move(canonical);
    if (directory.has_relative_path() && !directory.has_filename()) {
      directory = directory.parent_path();  // no trailing separator
    }
  }
  for (;;) {
    for (const auto& [name, profile] : selection) {
      if (marker_exists(directory / profile->marker)) {
        return FoundRepository{name, *profile, directory};
      }
    }
    if (directory.empty()) {
      return std::nullopt;
    }
    std::filesystem::path parent = directory.parent_path();
    if (parent == directory) {
      return std::nullopt;  // the root of the file system
    }
    directory = std::move(parent);
  }
}

std::optional<std::filesystem::path> find_repository_root(
    const VcsProfiles& profiles, const std::filesystem::path& start,
    const std::optional<std::string>& vcs_choice) {
  auto selection = select_vcs_profiles(profiles, vcs_choice);
  if (!selection) {
    return std::nullopt;
  }
  auto found = find_repository(*selection, start);
  if (!found) {
    return std::nullopt;
  }
  return std::move(found->root);
}

}  // namespace drevik::config
