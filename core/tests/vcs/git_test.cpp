/*
 * Runs the git profile against real repositories built in a temporary directory, so a working git
 * program is needed. The fixture makes three commits with fixed dates and keeps their ids; the
 * tests open a backend from the src folder, read logs, file lists or contents through it, and
 * compare them with what was committed. A backend records the commands it starts, and
 * profile_commands returns them, which lets tests check how many processes a read took and how
 * failed ones are kept.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.hpp"
#include "vcs/commands.hpp"
#include "vcs/log.hpp"
#include "vcs_fixtures.hpp"

namespace drevik::vcs {
namespace {

namespace fs = std::filesystem;

// main: "Initial files"; feature (HEAD): "Add parser", then "Rename notes".
class GitRepository : public ::testing::Test {
 protected:
  // Virtual, so that a derived fixture can build the same history under another trunk name. It
  // runs before each test, which therefore gets a fresh repository.
  void SetUp() override { build("main"); }

  void build(const std::string& trunk) {
    const fs::path r = dir_.path();
    // The branch name is given because git's default depends on the user's init.defaultBranch.
    test::git(r, {"init", "-q", "-b", trunk});
    dir_.write("README.md", "readme\n");
    dir_.write("src/lib.rs", "fn a() {}\n");
    // This text moves unchanged in the third commit, so git sees identical contents and reports a
    // rename instead of a deletion and an addition.
    dir_.write("docs/old.md", "notes that stay the same across the rename\n");
    test::git(r, {"add", "-A"});
    test::git(r, {"commit", "-q", "-m", "Initial files"}, "2024-03-01T09:00:00Z");
    test::git(r, {"checkout", "-q", "-b", "feature"});
    dir_.write("src/lib.rs", "fn a() {}\nfn b() {}\n");
    // Ten bytes: six for "bytes ", two that are not valid UTF-8, then a carriage return and a line
    // feed. Decoding or line end conversion on the way out would change them.
    dir_.write("src/parser.rs", std::string("bytes \xff\xfe\r\n", 10));
    test::git(r, {"add", "-A"});
    test::git(r, {"commit", "-q", "-m", "Add parser\n\nSplit the reader\n  into two parts.\n"},
              "2024-03-02T10:30:00Z");
    test::git(r, {"mv", "docs/old.md", "docs/new.md"});
    test::git(r, {"rm", "-q", "README.md"});
    test::git(r, {"commit", "-q", "-m", "Rename notes"}, "2024-03-03T11:45:00Z");
    // The later commits went to feature, so the trunk still names the first one.
    first_ = rev(trunk);
    second_ = rev("HEAD~1");
    third_ = rev("HEAD");
  }

  std::string rev(const std::string& name) {
    std::string id = test::git(dir_.path(), {"rev-parse", name});
    // rev-parse ends its output with a line feed, which must go for the id to compare equal.
    // Without one, find gives npos and substr keeps everything.
    return id.substr(0, id.find('\n'));
  }

  VcsBackend backend(config::VcsProfiles profiles = test::builtin_profiles()) {
    auto opened = open_vcs_backend(profiles, dir_.path() / "src", std::nullopt);
    EXPECT_TRUE(opened) << opened.error().one_line();
    // gtest's ASSERT macros need a function that returns void, so a failed opening is recorded
    // above and an empty backend is returned.
    return opened ? std::move(*opened) : VcsBackend{};
  }

  test::TempDir dir_;
  std::string first_, second_, third_;
};

TEST_F(GitRepository, TheDefaultRangeFallsBackToMainAndReadsCommitsWithFiles) {
  const VcsBackend git = backend();
  // No master branch exists, so the first candidate fails and the next one, main, is read.
  const auto log = read_default_log(git);
  ASSERT_TRUE(log) << log.error().one_line();
  EXPECT_EQ(log->revset, "main..HEAD");
  EXPECT_EQ(log->vcs, "git");
  EXPECT_EQ(log->repo_root, dir_.path().string());
  ASSERT_EQ(log->commits.size(), 2u);

  // Commits come oldest first, the reverse of git log's usual order.
  const model::Commit& parser = log->commits[0];
  EXPECT_EQ(parser.id, second_);
  // git chooses the length of a short id, so it is checked as a prefix of the full id with at
  // least seven characters.
  EXPECT_EQ(parser.short_id, second_.substr(0, parser.short_id.size()));
  EXPECT_GE(parser.short_id.size(), 7u);
  EXPECT_EQ(parser.author, "Ada");
  EXPECT_EQ(parser.timestamp, "2024-03-02 10:30");
  EXPECT_EQ(parser.subject, "Add parser");
  EXPECT_EQ(parser.body, "Split the reader\n  into two parts.");
  EXPECT_EQ(parser.parents, (std::vector<std::string>{first_}));
  EXPECT_EQ(test::names_and_statuses(parser.files),
            (std::vector<model::FileChange>{
                {"src/lib.rs", std::nullopt, model::ChangeStatus::Modified},
                {"src/parser.rs", std::nullopt, model::ChangeStatus::Added}}));

  const model::Commit& rename = log->commits[1];
  EXPECT_EQ(rename.id, third_);
  EXPECT_EQ(rename.subject, "Rename notes");
  EXPECT_EQ(rename.body, "");
  EXPECT_EQ(rename.parents, (std::vector<std::string>{second_}));
  EXPECT_EQ(test::names_and_statuses(rename.files),
            (std::vector<model::FileChange>{
                {"README.md", std::nullopt, model::ChangeStatus::Deleted},
                {"docs/new.md", "docs/old.md", model::ChangeStatus::Renamed}}));

  // The failed candidate and the one that was read are both in the run log.
  const auto runs = profile_commands(git);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(runs[0].exit_code, 0);
  EXPECT_EQ(runs[0].argv.back(), "master..HEAD");
  EXPECT_FALSE(runs[0].stderr_text.empty());
  EXPECT_EQ(runs[1].exit_code, 0);
  // One record per commit, with its files included, so no further command was needed.
  EXPECT_EQ(runs[1].records.size(), 2u);
  EXPECT_GT(runs[1].stdout_bytes, 0u);
}

TEST_F(GitRepository, AMasterAtHeadIsReadEvenWhenEmpty) {
  // With master at HEAD, master..HEAD is valid but holds nothing. Only a failure moves on to the
  // next candidate: main..HEAD would have given two commits.
  test::git(dir_.path(), {"branch", "master", "HEAD"});
  const auto log = read_default_log(backend());
  ASSERT_TRUE(log) << log.error().one_line();
  EXPECT_EQ(log->revset, "master..HEAD");
  EXPECT_TRUE(log->commits.empty());
}

TEST_F(GitRepository, WithoutTheFilesCaptureEachCommitRunsTheFilesCommand) {
  config::VcsProfiles profiles = test::builtin_profiles();
  const VcsBackend captured = backend(profiles);
  profiles.at("git").log.files.reset();
  // The same records, the listing read under another name.
  std::string& pattern = profiles.at("git").log.patterns.at(0);
  // The 9 characters of "(?<files>" are swapped, so the pattern matches the same text but no
  // longer yields a files group. If the profile lost that group, find would give npos and replace
  // would throw std::out_of_range.
  pattern.replace(pattern.find("(?<files>"), 9, "(?<listing>");
  const VcsBackend separate = backend(profiles);
  // The root commit too: its files are its whole tree.
  const auto with_capture = read_log(captured, "HEAD");
  const auto one_by_one = read_log(separate, "HEAD");
  ASSERT_TRUE(with_capture && one_by_one);
  ASSERT_EQ(one_by_one->size(), 3u);
  std::vector<model::Commit> listed = *one_by_one;
  for (model::Commit& commit : listed) {
    // Only this side goes through without_ids; after that whole commits must be equal, not just
    // their file names.
    commit.files = test::without_ids(commit.files);
  }
  EXPECT_EQ(listed, *with_capture);
  EXPECT_EQ(one_by_one->front().files.size(), 3u);
  int files_runs = 0;
  for (const auto& run : profile_commands(separate)) {
    files_runs += run.name == "files";
  }
  // One run for each of the three commits, the root included.
  EXPECT_EQ(files_runs, 3);
}

TEST_F(GitRepository, OneLogRunListsAMergesFilesAgainstItsFirstParentAndAnEmptyCommit) {
  const fs::path r = dir_.path();
  test::git(r, {"checkout", "-q", "-b", "side", "main"});
  dir_.write("side.txt", "from the side branch\n");
  test::git(r, {"add", "-A"});
  test::git(r, {"commit", "-q", "-m", "Side work"}, "2024-03-04T08:00:00Z");
  test::git(r, {"checkout", "-q", "feature"});
  test::git(r, {"merge", "-q", "--no-ff", "-m", "Merge side", "side"}, "2024-03-05T08:00:00Z");
  test::git(r, {"commit", "-q", "--allow-empty", "-m", "Nothing changed"}, "2024-03-06T08:00:00Z");

  const VcsBackend git = backend();
  const auto log = read_log(git, "main..HEAD");
  ASSERT_TRUE(log) << log.error().one_line();
  // Add parser, Rename notes, Side work, the merge and the empty commit; Side work is reached
  // through the merge's second parent.
  ASSERT_EQ(log->size(), 5u);
  const auto by_subject = [&](std::string_view subject) {
    return *std::find_if(log->begin(), log->end(),
                         [&](const model::Commit& c) { return c.subject == subject; });
  };
  const model::Commit merge = by_subject("Merge side");
  EXPECT_EQ(merge.parents.size(), 2u);
  // Against the first parent only side.txt is new. Against the second, the changes made on feature
  // would be listed instead.
  EXPECT_EQ(
      test::names_and_statuses(merge.files),
      (std::vector<model::FileChange>{{"side.txt", std::nullopt, model::ChangeStatus::Added}}));
  EXPECT_EQ(log->back().subject, "Nothing changed");
  EXPECT_TRUE(log->back().files.empty());

  const auto runs = profile_commands(git);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].name, "log");
}

TEST_F(GitRepository, FilesSinceTheRootAreEveryFileTheEndHoldsAsAdded) {
  const VcsBackend git = backend();
  // From the root: README.md deleted, docs/old.md renamed, src/lib.rs changed, src/parser.rs new.
  const auto since = read_files_since_root(git, first_, third_);
  ASSERT_TRUE(since) << since.error().one_line();
  EXPECT_EQ(*since, (std::vector<model::FileChange>{
                        {"docs/new.md", std::nullopt, model::ChangeStatus::Added},
                        {"src/lib.rs", std::nullopt, model::ChangeStatus::Added},
                        {"src/parser.rs", std::nullopt, model::ChangeStatus::Added}}));
  // With the same commit at both ends, an ordinary diff would be empty; here the root's three
  // files are listed.
  const auto alone = read_files_since_root(git, first_, first_);
  ASSERT_TRUE(alone) << alone.error().one_line();
  EXPECT_EQ(alone->size(), 3u);
  EXPECT_FALSE(read_files_since_root(git, "nonesuch", third_));
}

TEST_F(GitRepository, FilesBetweenAndFileContents) {
  const VcsBackend git = backend();
  // The parent of the second commit is the first, so this compares the trees before and after both
  // feature commits.
  const auto between = read_files_between(git, parent_revision(git, second_), third_);
  ASSERT_TRUE(between) << between.error().one_line();
  EXPECT_EQ(test::names_and_statuses(*between),
            (std::vector<model::FileChange>{
                {"README.md", std::nullopt, model::ChangeStatus::Deleted},
                {"docs/new.md", "docs/old.md", model::ChangeStatus::Renamed},
                {"src/lib.rs", std::nullopt, model::ChangeStatus::Modified},
                {"src/parser.rs", std::nullopt, model::ChangeStatus::Added}}));
  // The parent is formed as text: no commit abc has to exist.
  EXPECT_EQ(parent_revision(git, "abc"), "abc^");

  // Bytes exactly as stored, not decoded.
  EXPECT_EQ(show_file(git, third_, "src/parser.rs").value(), std::string("bytes \xff\xfe\r\n", 10));
  // A path the commit does not hold is a success without a value, distinct from an error, although
  // the git command itself failed.
  const auto deleted = show_file(git, third_, "README.md");
  ASSERT_TRUE(deleted);
  EXPECT_FALSE(deleted->has_value());
  const auto runs = profile_commands(git);
  ASSERT_FALSE(runs.empty());
  const CommandRun& last = runs.back();
  EXPECT_EQ(last.name, "show");
  EXPECT_EQ(last.argv.back(), third_ + ":README.md");
  EXPECT_NE(last.exit_code, 0);
  EXPECT_FALSE(last.stderr_text.empty());
  EXPECT_TRUE(last.records.empty());
}

TEST_F(GitRepository, FailuresOfTheTool) {
  const VcsBackend git = backend();
  const auto bad = read_log(git, "no-such-branch..HEAD");
  ASSERT_FALSE(bad);
  // The message carries git's own error text after the prefix, with the final line feed removed.
  EXPECT_TRUE(bad.error().message.starts_with("git command failed: fatal: "))
      << bad.error().message;
  EXPECT_NE(bad.error().message.back(), '\n');

  // No branch feature/x exists here; the name is only put into the range, and git is left to
  // reject it when the range is read.
  EXPECT_EQ(branch_range(git, "feature/x").value(), "feature/x..HEAD");
  config::VcsProfiles profiles = test::builtin_profiles();
  profiles.at("git").branch_revset.reset();
  EXPECT_EQ(branch_range(backend(profiles), "x").error().message,
            "the git profile has no `branch_revset`, so it cannot turn a branch name into a range; "
            "pass the range "
            "with -r instead");
}

// Has neither master nor main, so each default candidate fails.
class GitWithoutTrunk : public GitRepository {
 protected:
  void SetUp() override { build("trunk"); }
};

TEST_F(GitWithoutTrunk, WhenEveryCandidateFailsTheLastErrorIsReturned) {
  const auto log = read_default_log(backend());
  ASSERT_FALSE(log);
  EXPECT_TRUE(log.error().message.starts_with("git command failed: ")) << log.error().message;
  // The range in the message shows which failure was kept: main..HEAD is tried after master..HEAD.
  EXPECT_NE(log.error().message.find("main..HEAD"), std::string::npos) << log.error().message;
}

}  // namespace
}  // namespace drevik::vcs
