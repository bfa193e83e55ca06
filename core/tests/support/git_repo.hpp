#pragma once

// git repositories built in temporary folders, with fixed names and dates.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process/process.hpp"

namespace drevik::test {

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

}  // namespace drevik::test
