// Repositories whose own git settings, refs and files are written by the party under review:
// what is read is what the approved commit holds, as its raw objects say, and no program their
// settings name ever runs.

#include <sstream>

#include <gtest/gtest.h>

#include "commands/check.hpp"
#include "session/session.hpp"
#include "support/scoped_env.hpp"
#include "vcs/hostile_settings.hpp"
#include "vcs/log.hpp"
#include "vcs/vcs_fixtures.hpp"

namespace drevik::vcs {
namespace {

namespace fs = std::filesystem;

// The parents the commit object itself names.
std::vector<std::string> settings_case_parents(const fs::path& root, const std::string& id) {
  // The loop ends at the first empty line, which in a commit object parts the headers from the
  // message, so a message line that begins with "parent " is not counted. The 7 cut off is the
  // length of "parent ".
  std::istringstream object(test::raw_git(root, {"cat-file", "commit", id}));
  std::vector<std::string> parents;
  for (std::string line; std::getline(object, line) && !line.empty();) {
    if (line.starts_with("parent ")) parents.push_back(line.substr(7));
  }
  return parents;
}

// Rebuilds the new side of a diff as plain text: a row's runs are joined without gaps and closed
// with one line feed, and a row that has just an old side is skipped. The result can be held
// against a blob that ends in a line feed.
std::string settings_case_new_text(const model::FileDiff& diff) {
  std::string text;
  for (const model::DiffRow& row : diff.rows) {
    if (row.new_side) {
      for (const model::StyledRun& run : row.new_side->runs) text += run.text;
      text += '\n';
    }
  }
  return text;
}

// Whether a listing names the path.
bool lists(const std::vector<model::FileChange>& files, const std::string& path) {
  return std::ranges::find(files, path, &model::FileChange::path) != files.end();
}

// One case, whose failed assertion ends that case alone.
void check_settings_case(const test::HostileSettingsCase& c, const config::Config& config) {
  const test::HostileMarker marker;
  test::TempDir dir;
  test::build_plain_hostile_repository(dir.path() / "repo");
  // The case returns the folder to open, which need not be the one it was given, so every later
  // step uses root and not dir.
  const fs::path root = c.build(dir.path() / "repo", dir, marker.program);
  test::write_program_settings(root, marker.program);
  // What git's own objects say, asked before the caller's variables are set.
  const std::string id = test::git_line(root, {"rev-parse", "feature"});
  const std::vector<std::string> parents = settings_case_parents(root, id);
  const test::EnvironmentPairs variables =
      c.environment ? c.environment(dir.path()) : test::EnvironmentPairs{};
  // Stays in force until the function returns, so the session, the log, the diff and the check
  // further down all run under the case's variables.
  const test::ScopedEnv env(variables);

  auto session = session::open_diff_session(root, "git", config, "Nord");
  ASSERT_TRUE(session) << session.error().one_line();
  const auto log = read_log(session->backend, c.revset);
  ASSERT_TRUE(log) << log.error().one_line();
  ASSERT_EQ(log->size(), 1U);
  const model::Commit& commit = log->front();
  EXPECT_EQ(commit.id, id);
  // The parents are those of the object, or the commit says they are cut.
  EXPECT_EQ(commit.parents_cut, c.parents_cut);
  // A commit marked as cut must carry an empty parent list; otherwise the list equals the object's
  // "parent" lines in their order.
  EXPECT_EQ(commit.parents, c.parents_cut ? std::vector<std::string>{} : parents);
  const auto file = std::ranges::find(commit.files, c.path, &model::FileChange::path);
  ASSERT_NE(file, commit.files.end());
  EXPECT_EQ(file->status, c.root ? model::ChangeStatus::Added : model::ChangeStatus::Modified);
  // Such a case names a second path, which has to turn up in the log's listing, in that of the
  // commit alone and in that of the range from its parent.
  if (!c.also_listed.empty()) {
    EXPECT_TRUE(lists(commit.files, c.also_listed));
    const auto alone = read_files(session->backend, id);
    const auto between =
        read_files_between(session->backend, parent_revision(session->backend, id), id);
    ASSERT_TRUE(alone && between);
    EXPECT_TRUE(lists(*alone, c.also_listed));
    EXPECT_TRUE(lists(*between, c.also_listed));
  }

  const auto diff =
      session::diff_change(*session, parent_revision(session->backend, id), id, *file);
  // One of three outcomes is expected. With c.refused set the diff fails with that text, with
  // c.missing set it fails with that one, and with both empty it succeeds and its text equals both
  // the approved text and the blob read raw.
  if (!c.refused.empty()) {
    ASSERT_FALSE(diff) << "another file's content was shown under " << c.path;
    EXPECT_NE(diff.error().one_line().find(c.refused), std::string::npos)
        << diff.error().one_line();
  } else if (c.missing.empty()) {
    ASSERT_TRUE(diff) << diff.error().one_line();
    EXPECT_EQ(settings_case_new_text(*diff), test::hostile_approved_text);
    EXPECT_EQ(settings_case_new_text(*diff),
              test::raw_git(root, {"cat-file", "blob", id + ":" + c.path}));
  } else {
    ASSERT_FALSE(diff) << "a missing object is never an absent side";
    EXPECT_NE(diff.error().one_line().find(c.missing), std::string::npos)
        << diff.error().one_line();
  }

  std::ostringstream out;
  const auto checked =
      commands::vcs_check(root, nullptr, std::nullopt, c.revset, std::nullopt, out);
  const std::string report = out.str();
  // A case whose diff must fail must fail the check too. The report is still examined after a
  // failure, so its lines have to be written to out by then.
  EXPECT_EQ(checked.has_value(), c.missing.empty() && c.refused.empty())
      << (checked ? "" : checked.error().one_line()) << "\n"
      << report;
  EXPECT_NE(report.find("\nobjects: read as stored, replace refs and grafts off, no missing "
                        "object fetched (every command runs with GIT_NO_REPLACE_OBJECTS=1 "
                        "GIT_GRAFT_FILE=/dev/null/grafts GIT_ALLOW_PROTOCOL=)\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  1 records, 0 unrecognised\n"), std::string::npos) << report;
  EXPECT_NE(report.find(c.check_says), std::string::npos) << report;
  const std::size_t environment = report.find("\nenvironment: ");
  ASSERT_NE(environment, std::string::npos) << report;
  // Cuts out that one line. The search for its end starts one past the match because the match
  // itself begins with a line feed: found at 10 with the next line feed at 40, the cut is 30
  // characters long.
  const std::string environment_line =
      report.substr(environment, report.find('\n', environment + 1) - environment);
  for (const auto& [name, value] : variables) {
    // The space in front keeps a name from matching as the tail of a longer one.
    EXPECT_NE(environment_line.find(" " + name), std::string::npos) << environment_line;
  }
  // Asked last, once the session, the listings, the diff and the check have each had their chance
  // to start a program.
  EXPECT_FALSE(marker.ran()) << marker.runs();
}

TEST(HostileSettings, WhatIsReadIsWhatTheCommitHoldsAndNoProgramOfTheirsRuns) {
  test::TempDir home;
  // Moves the cache and config folders into a temporary home, so the settings of whoever runs the
  // tests take no part.
  test::ScopedEnv env{{"XDG_CACHE_HOME", (home.path() / "cache").string()},
                      {"XDG_CONFIG_HOME", (home.path() / "config").string()}};
  config::Config config;
  config.vcs = test::builtin_profiles();
  for (const test::HostileSettingsCase& c : test::hostile_settings_cases()) {
    // A failed ASSERT inside check_settings_case returns from that function alone and the loop
    // goes on, so the trace is what tells which case a failure belongs to.
    SCOPED_TRACE(c.what);
    check_settings_case(c, config);
  }
}

}  // namespace
}  // namespace drevik::vcs
