#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "config/records.hpp"

namespace drevik::config {

/// An ordered list of profiles to try, each with its name; it refers to the configuration's
/// profiles.
using ProfileSelection = std::vector<std::pair<std::string, const VcsProfile*>>;

/// A repository found by the walk: the profile's name, a copy of it and the root directory.
struct FoundRepository {
  std::string name;
  VcsProfile profile;
  std::filesystem::path root;
};

/// The profile named by `vcs_choice`, or all profiles by `order_profiles`.
[[nodiscard]] Result<ProfileSelection> select_vcs_profiles(
    const VcsProfiles& profiles, const std::optional<std::string>& vcs_choice);

/// Whether profile a sorts before b: by rank, then by name byte-wise.
[[nodiscard]] bool order_profiles(const std::pair<std::string, const VcsProfile*>& a,
                                  const std::pair<std::string, const VcsProfile*>& b);

/// The nearest directory at or above `start` that holds a selected profile's marker; in one
/// directory the selection's order decides. The start is made absolute and canonical first, so
/// every name of one folder finds the same root.
[[nodiscard]] std::optional<FoundRepository> find_repository(const ProfileSelection& selection,
                                                             const std::filesystem::path& start);

/// The repository root at or above `start`, or none (also for an unknown `vcs_choice`).
[[nodiscard]] std::optional<std::filesystem::path> find_repository_root(
    const VcsProfiles& profiles, const std::filesystem::path& start,
    const std::optional<std::string>& vcs_choice);

}  // namespace drevik::config
