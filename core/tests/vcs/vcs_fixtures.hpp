#pragma once

// Helpers of the repository tests: the built-in profiles and the stand-in jj; git
// repositories are built with support/git_repo.hpp.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "config/builtin.hpp"
#include "config/reader.hpp"
#include "model/commit.hpp"
#include "process/process.hpp"
#include "support/git_repo.hpp"
#include "support/paths.hpp"

namespace drevik::model {

/// Readable failures for file changes in test assertions.
inline void PrintTo(const model::FileChange& change, std::ostream* out) {
  static constexpr const char* names[] = {"Added", "Deleted", "Modified", "Renamed", "TypeChanged"};
  *out << names[static_cast<int>(change.status)] << " " << change.path;
  if (change.old_path) {
    *out << " from " << *change.old_path;
  }
  if (change.old_mode || change.new_mode) {
    *out << " mode " << change.old_mode.value_or("-") << " " << change.new_mode.value_or("-");
  }
}

}  // namespace drevik::model

namespace drevik::test {

/// The changes with the object ids left out: the log does not name them, the other listings do.
inline std::vector<model::FileChange> without_ids(std::vector<model::FileChange> changes) {
  for (model::FileChange& change : changes) {
    change.old_id.reset();
    change.new_id.reset();
  }
  return changes;
}

/// The changes as a listing without modes names them: paths and statuses.
inline std::vector<model::FileChange> names_and_statuses(std::vector<model::FileChange> changes) {
  changes = without_ids(std::move(changes));
  for (model::FileChange& change : changes) {
    change.old_mode.reset();
    change.new_mode.reset();
  }
  return changes;
}

/// The `vcs` table of the built-in configuration.
inline config::VcsProfiles builtin_profiles() {
  const toml::table table = toml::parse(config::builtin_config_text());
  auto config = config::read_config(table);
  EXPECT_TRUE(config) << (config ? "" : config.error().text());
  return config ? config->vcs : config::VcsProfiles{};
}

/// The stand-in jj kept with the test fixtures.
inline std::string jj_stand_in() { return test::fixtures_dir() + "/jj/jj"; }

}  // namespace drevik::test
