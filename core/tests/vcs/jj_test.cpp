#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "vcs/commands.hpp"
#include "vcs/log.hpp"
#include "vcs_fixtures.hpp"

namespace drevik::vcs {
namespace {

namespace fs = std::filesystem;

// The built-in jj profile with its program pointed at the stand-in; every template unchanged.
VcsBackend stand_in_backend(const test::TempDir& dir) {
  config::VcsProfiles profiles = test::builtin_profiles();
  // Only the program word is replaced, so the arguments under test stay those of the built-in
  // profile.
  for (auto* command_spec : {&profiles.at("jj").log, &profiles.at("jj").files,
                             &profiles.at("jj").files_between, &profiles.at("jj").show}) {
    command_spec->command.front() = test::jj_stand_in();
  }
  fs::create_directories(dir.path() / ".jj");
  fs::create_directories(dir.path() / ".git");  // colocated: still jj
  auto backend = open_vcs_backend(profiles, dir.path(), std::nullopt);
  // An ASSERT cannot be used in a function that returns a value, so a failed open is reported here
  // and an empty backend handed back.
  EXPECT_TRUE(backend) << backend.error().one_line();
  return backend ? std::move(*backend) : VcsBackend{};
}

using Files = std::vector<model::FileChange>;

TEST(JjProfile, TheDefaultRangeReadsCommitsWithTheirFilesParentsFirst) {
  test::TempDir dir;
  const VcsBackend jj = stand_in_backend(dir);
  EXPECT_EQ(jj.name, "jj");
  const auto log = read_default_log(jj);
  ASSERT_TRUE(log) << log.error().one_line();
  EXPECT_EQ(log->revset, "trunk()..@");

  // The working copy (no description, no changes) is left out.
  std::vector<std::string> ids;
  for (const auto& commit : log->commits) {
    ids.push_back(commit.id);
  }
  // Parents first: the merge vruxwmqvtpmx comes after both of its parents, yqosqzytrlsw and
  // kmkuslswpqwq.
  EXPECT_EQ(ids, (std::vector<std::string>{"rlvkpnrzqnoo", "yqosqzytrlsw", "kmkuslswpqwq",
                                           "vruxwmqvtpmx"}));

  const model::Commit& parser = log->commits[0];
  // Not a prefix of the id: the id is written in jj's change id letters, k to z, the short id in
  // hexadecimal.
  EXPECT_EQ(parser.short_id, "e7d9035a");
  EXPECT_EQ(parser.author, "Ada");
  EXPECT_EQ(parser.timestamp, "2024-03-02 10:30");
  EXPECT_EQ(parser.subject, "Add parser");
  // The second line keeps its indent; only the subject is split off.
  EXPECT_EQ(parser.body, "Split the reader\n  into two parts.");
  // This parent lies outside the range, so it is named here without being among the commits read.
  EXPECT_EQ(parser.parents, (std::vector<std::string>{"qpvuntsmwlqt"}));
  EXPECT_TRUE(parser.refs.empty());
  EXPECT_EQ(parser.files, (Files{{"src/lib.rs", std::nullopt, model::ChangeStatus::Modified},
                                 {"src/parser.rs", std::nullopt, model::ChangeStatus::Added}}));

  const model::Commit& rename = log->commits[1];
  EXPECT_EQ(rename.refs, (std::vector<std::string>{"feature", "v1"}));
  EXPECT_EQ(rename.files, (Files{{"README.md", std::nullopt, model::ChangeStatus::Deleted},
                                 {"docs/new.md", "docs/old.md", model::ChangeStatus::Renamed}}));

  const model::Commit& merge = log->commits[3];
  EXPECT_EQ(merge.subject, "Merge side work");
  EXPECT_EQ(merge.parents, (std::vector<std::string>{"yqosqzytrlsw", "kmkuslswpqwq"}));
  EXPECT_TRUE(merge.files.empty());
  // A merge's old side is its first parent, one revision, as for git.
  EXPECT_EQ(parent_revision(jj, merge.id), "yqosqzytrlsw");
  EXPECT_EQ(parent_revision(jj, "rlvkpnrzqnoo"), "qpvuntsmwlqt");

  // One log process for the whole range, its records all read.
  const auto runs = profile_commands(jj);
  ASSERT_EQ(runs.size(), 1u);
  // Five records for four commits: the working copy was read as a record and dropped afterwards.
  EXPECT_EQ(runs[0].records.size(), 5u);
  EXPECT_TRUE(runs[0].unrecognised.empty());
}

TEST(JjProfile, BranchesFilesAndContents) {
  test::TempDir dir;
  const VcsBackend jj = stand_in_backend(dir);
  const auto range = branch_range(jj, "feature");
  ASSERT_TRUE(range);
  EXPECT_EQ(*range, "feature..@");
  const auto branch = read_log(jj, *range);
  ASSERT_TRUE(branch) << branch.error().one_line();
  ASSERT_EQ(branch->size(), 2u);
  EXPECT_EQ((*branch)[0].subject, "Side fix");

  // The old side of a commit is named by the parents its log record gave.
  ASSERT_TRUE(read_log(jj, "rlvkpnrzqnoo"));
  const auto between = read_files_between(jj, parent_revision(jj, "rlvkpnrzqnoo"), "yqosqzytrlsw");
  ASSERT_TRUE(between) << between.error().one_line();
  // The range spans two commits, so the src changes of rlvkpnrzqnoo and the README and docs
  // changes of yqosqzytrlsw come back as one list.
  EXPECT_EQ(*between, (Files{{"README.md", std::nullopt, model::ChangeStatus::Deleted},
                             {"docs/new.md", "docs/old.md", model::ChangeStatus::Renamed},
                             {"src/lib.rs", std::nullopt, model::ChangeStatus::Modified},
                             {"src/parser.rs", std::nullopt, model::ChangeStatus::Added}}));
  const auto one = read_files(jj, "kmkuslswpqwq");
  ASSERT_TRUE(one) << one.error().one_line();
  EXPECT_EQ(*one, (Files{{"README.md", std::nullopt, model::ChangeStatus::Modified}}));

  // Contents are raw bytes: the \xff, which is no UTF-8, and the CRLF both survive.
  EXPECT_EQ(show_file(jj, "rlvkpnrzqnoo", "src/parser.rs").value(),
            std::optional<std::string>("parser \xff\r\n"));
  // That commit deleted README.md, and a missing file is a successful result holding nothing, not
  // an error.
  EXPECT_EQ(show_file(jj, "yqosqzytrlsw", "README.md").value(), std::nullopt);
}

TEST(JjProfile, AnUnknownRevisionFailsWithTheToolsMessage) {
  test::TempDir dir;
  const VcsBackend jj = stand_in_backend(dir);
  const auto log = read_log(jj, "nope");
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().message, "jj command failed: Error: Revision `nope` doesn't exist");
  const auto runs = profile_commands(jj);
  ASSERT_EQ(runs.size(), 1u);
  // A process that ran and failed still leaves its record.
  EXPECT_EQ(runs[0].exit_code, 1);
  EXPECT_EQ(runs[0].stderr_text, "Error: Revision `nope` doesn't exist");
  // The index is the revision's place in the log command, counting the program as 0, so it moves
  // if arguments are added before it.
  EXPECT_EQ(runs[0].argv[3], "nope");
}

TEST(JjProfile, TheStandInRefusesATemplateItWasNotWrittenFor) {
  test::TempDir dir;
  VcsBackend jj = stand_in_backend(dir);
  // One added space is enough to be refused, so the tests that pass also pin the built-in log
  // template to the letter.
  jj.log_reader.command_spec.command.back() += " ";
  const auto log = read_log(jj, "@");
  ASSERT_FALSE(log);
  EXPECT_TRUE(
      log.error().message.starts_with("jj command failed: jj stand-in: unexpected arguments"))
      << log.error().message;
}

}  // namespace
}  // namespace drevik::vcs
