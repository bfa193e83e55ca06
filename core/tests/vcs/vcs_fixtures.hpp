#pragma once

// Helpers of the repository tests: the built-in profiles, and git repositories built in
// temporary folders with fixed names and dates.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "config/builtin.hpp"
#include "config/reader.hpp"
#include "model/commit.hpp"
#include "process/process.hpp"

namespace drevik::model {

/// Readable failures for file changes in test assertions.
inline void PrintTo(const model::FileChange& change, std::ostream* out) {
  static constexpr const char* names[] = {"Added", "Deleted", "Modified", "Renamed"};
  *out << names[static_cast<int>(change.status)] << " " << change.path;
  if (change.old_path) {
    *out << " from " << *change.old_path;
  }
}

}  // namespace drevik::model

namespace drevik::test {

/// The `vcs` table of the built-in configuration.
inline config::VcsProfiles builtin_profiles() {
  const toml::table table = toml::parse(config::builtin_config_text());
  auto config = config::read_config(table);
  EXPECT_TRUE(config) << (config ? "" : config.error().text());
  return config ? config->vcs : config::VcsProfiles{};
}

/// Runs git in `dir` with a fixed author, committer and date; fails the test on a non-zero exit.
inline std::string git(const std::filesystem::path& dir, std::vector<std::string> args,
                       const std::string& date = "2024-03-01T10:00:00Z") {
  process::Options options;
  options.argv = {"git"};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = dir;
  options.env = {{"GIT_AUTHOR_NAME", "Ada"},
                 {"GIT_AUTHOR_EMAIL", "ada@example.com"},
                 {"GIT_COMMITTER_NAME", "Ada"},
                 {"GIT_COMMITTER_EMAIL", "ada@example.com"},
                 {"GIT_AUTHOR_DATE", date},
                 {"GIT_COMMITTER_DATE", date},
                 {"LC_ALL", "C"},
                 {"TZ", "UTC"}};
  auto outcome = process::run(options);
  EXPECT_TRUE(outcome && outcome->success())
      << options.argv[1] << ": " << (outcome ? outcome->stderr_bytes : outcome.error().one_line());
  return outcome ? outcome->stdout_bytes : std::string();
}

/// The stand-in jj kept with the test fixtures.
inline std::string jj_stand_in() { return std::string(DREVIK_FIXTURES) + "/jj/jj"; }

}  // namespace drevik::test
