#include "commands/check.hpp"

#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/paths.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "vcs/vcs_fixtures.hpp"

namespace drevik::test {
namespace {

namespace fs = std::filesystem;

struct Report {
  Result<void> result;
  /// The report with every elapsed time written as N.
  std::string text;
};

Report check(const fs::path& start, std::optional<std::string> vcs_choice = std::nullopt,
             std::optional<std::string> revset = std::nullopt,
             std::optional<std::string> branch = std::nullopt) {
  std::ostringstream out;
  auto result = commands::vcs_check(start, nullptr, vcs_choice, revset, branch, out);
  static const std::regex elapsed(R"( in \d+ms\n)");
  return {std::move(result), std::regex_replace(out.str(), elapsed, " in Nms\n")};
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t found = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++found;
  }
  return found;
}

const std::string long_subject = "Add b, " + std::string(100, 'x');

// main: "Initial" with a.txt; HEAD two commits on: "Modify a", then a long subject adding b.txt.
class CheckGit : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path r = repo_.path();
    git(r, {"init", "-q", "-b", "main"});
    repo_.write("a.txt", "alpha\n");
    git(r, {"add", "-A"});
    git(r, {"commit", "-q", "-m", "Initial"});
    git(r, {"checkout", "-q", "-b", "feature"});
    repo_.write("a.txt", "alpha\nbeta\n");
    git(r, {"commit", "-q", "-am", "Modify a"});
    repo_.write("b.txt", "b\n");
    git(r, {"add", "-A"});
    git(r, {"commit", "-q", "-m", long_subject});
    newest_ = git(r, {"rev-parse", "HEAD"}).substr(0, 40);
  }

  /// Points the user's configuration at a file with `text`.
  void user_config(const std::string& text) { config_home_.write("drevik/config.toml", text); }

  TempDir repo_;
  TempDir config_home_;
  ScopedEnv env_{{"XDG_CONFIG_HOME", config_home_.path().string()}};
  std::string newest_;
};

TEST_F(CheckGit, WithoutMasterBothDefaultLogsAreListedAndTheNewestCommitIsShown) {
  const Report report = check(repo_.path());
  ASSERT_TRUE(report.result) << report.result.error().one_line();
  const std::string head =
      "configuration, in the order it was applied:\n  <built-in> (defines commands)\n\nvcs: "
      "git\nroot: " +
      repo_.path().string() +
      "\nengine: line diff\nobjects: read as stored, replace refs and grafts off, no missing "
      "object fetched (every command runs with GIT_NO_REPLACE_OBJECTS=1 "
      "GIT_GRAFT_FILE=/dev/null/grafts GIT_ALLOW_PROTOCOL=)\nenvironment: the caller's own, less ";
  EXPECT_EQ(report.text.substr(0, head.size()), head) << report.text;
  EXPECT_NE(report.text.find("\nrevset: main..HEAD\n\n--- log ---\n", head.size()),
            std::string::npos)
      << report.text;

  // The failed candidate first, with its exit code and standard error, then the one that worked.
  const auto master =
      report.text.find("master..HEAD\n  exit 128, 0 bytes in Nms\n  stderr: fatal: ");
  const auto main = report.text.find("main..HEAD\n  exit 0, ");
  EXPECT_NE(master, std::string::npos) << report.text;
  EXPECT_LT(master, main) << report.text;
  EXPECT_NE(report.text.find("  (printed nothing)\n\n--- log ---\n"), std::string::npos);
  EXPECT_NE(report.text.find("  2 records, 0 unrecognised\n"), std::string::npos);
  // A capture is cut at 90 characters after escaping.
  const std::string description = "description=" + long_subject.substr(0, 90) + "…  files=";
  EXPECT_NE(report.text.find(description), std::string::npos) << report.text;

  // The added file: the files between its parent and it, and the new side alone.
  const std::string tail =
      "--- files_between ---\n"
      "$ git --no-pager --no-replace-objects -c core.quotePath=false -c core.fsmonitor=false -c "
      "log.showSignature=false -c i18n.logOutputEncoding=UTF-8 -c protocol.allow=never -c "
      "core.commitGraph=false diff "
      "-z --raw --no-abbrev -M --no-color --no-ext-diff --no-textconv --ignore-submodules=none "
      "-O/dev/null --end-of-options " +
      newest_ + "^ " + newest_ +
      "\n"
      "  exit 0, 105 bytes in Nms\n"
      "  raw: :000000 100644 0000000000000000000000000000000000000000 "
      "61780798228d17af2d34fce4cfbdf35556832472 A\\x00b.txt\\x00\n"
      "  1 records, 0 unrecognised\n"
      "    new_id=61780798228d17af2d34fce4cfbdf35556832472  new_mode=100644  "
      "old_id=0000000000000000000000000000000000000000  old_mode=000000  path=b.txt  status=A\n"
      "\n"
      "--- show ---\n"
      "$ git --no-pager --no-replace-objects -c core.quotePath=false -c core.fsmonitor=false -c "
      "log.showSignature=false -c i18n.logOutputEncoding=UTF-8 -c protocol.allow=never -c "
      "core.commitGraph=false show "
      "--no-ext-diff --no-textconv --end-of-options " +
      newest_ +
      ":b.txt\n"
      "  exit 0, 2 bytes in Nms\n"
      "  raw: b\\n\n"
      "\n";
  ASSERT_GE(report.text.size(), tail.size());
  EXPECT_EQ(report.text.substr(report.text.size() - tail.size()), tail) << report.text;
}

TEST_F(CheckGit, AModifiedFileShowsBothSidesOldestFirst) {
  const Report report = check(repo_.path(), std::nullopt, "main..HEAD~1");
  ASSERT_TRUE(report.result) << report.result.error().one_line();
  EXPECT_EQ(count(report.text, "--- show ---\n"), 2u);
  const auto old_side = report.text.find("^:a.txt\n  exit 0, 6 bytes");
  const auto new_side = report.text.find(":a.txt\n  exit 0, 11 bytes");
  EXPECT_NE(old_side, std::string::npos) << report.text;
  EXPECT_LT(old_side, new_side);
}

TEST_F(CheckGit, ARootCommitListsItsFilesOnItsOwn) {
  // "main" is the first commit: it has no parent to list its files from.
  const Report report = check(repo_.path(), std::nullopt, "main");
  ASSERT_TRUE(report.result) << report.result.error().one_line();
  EXPECT_EQ(count(report.text, "--- files_between ---"), 0u) << report.text;
  EXPECT_NE(report.text.find("--- files ---\n"), std::string::npos) << report.text;
  EXPECT_NE(report.text.find("old_mode=000000  path=a.txt  status=A\n"), std::string::npos)
      << report.text;
  EXPECT_NE(report.text.find(":a.txt\n  exit 0, 6 bytes"), std::string::npos) << report.text;
}

// A .git file can name a folder anywhere, and the report says which one is read: the folder it
// names, and for a worktree the common folder its commondir names.
TEST_F(CheckGit, AGitFileIsFollowedToTheFolderItNames) {
  const TempDir elsewhere;
  const fs::path worktree = elsewhere.path() / "tree";
  git(repo_.path(), {"worktree", "add", "-q", worktree.string(), "main"});
  const fs::path moved = elsewhere.path() / "moved.git";
  fs::rename(repo_.path() / ".git", moved);
  repo_.write(".git", "gitdir: " + moved.string() + "\n");
  // The worktree's own file names its folder under worktrees/, relative to the moved folder.
  elsewhere.write("tree/.git", "gitdir: " + (moved / "worktrees" / "tree").string() + "\n");
  for (const fs::path& root : {repo_.path(), worktree}) {
    const Report report = check(root, std::nullopt, "main");
    ASSERT_TRUE(report.result) << report.result.error().one_line();
    EXPECT_NE(report.text.find("\ngit folder: " + moved.string() + " (named by the file " +
                               (root / ".git").string() + ")\n"),
              std::string::npos)
        << report.text;
  }
}

TEST_F(CheckGit, RevsetsThatSelectNothingOrDoNotResolve) {
  const Report empty = check(repo_.path(), std::nullopt, "HEAD..HEAD");
  ASSERT_TRUE(empty.result);
  EXPECT_NE(
      empty.text.find("revset: HEAD..HEAD\n\n(the revset selected no commits)\n--- log ---\n"),
      std::string::npos)
      << empty.text;
  EXPECT_EQ(count(empty.text, "--- "), 1u);

  const Report unknown = check(repo_.path(), std::nullopt, "nosuch..HEAD");
  ASSERT_FALSE(unknown.result);
  EXPECT_TRUE(unknown.result.error().message.starts_with("git command failed: fatal: "))
      << unknown.result.error().message;
  EXPECT_NE(unknown.text.find("revset: (none resolved)\n\n--- log ---\n"), std::string::npos)
      << unknown.text;
  EXPECT_NE(unknown.text.find("  exit 128, 0 bytes in Nms\n  stderr: fatal: "), std::string::npos);

  const Report branch = check(repo_.path(), std::nullopt, std::nullopt, "main");
  ASSERT_TRUE(branch.result);
  EXPECT_NE(branch.text.find("revset: main..HEAD\n"), std::string::npos);

  // Refused before anything ran: no log block follows the line that says why.
  const Report refused = check(repo_.path(), std::nullopt, "--output=/tmp/x");
  ASSERT_FALSE(refused.result);
  EXPECT_TRUE(refused.result.error().message.starts_with("the revision --output=/tmp/x begins"));
  EXPECT_TRUE(refused.text.ends_with("\nrevset: (not run, as it begins with \"-\")\n\n"))
      << refused.text;
}

TEST_F(CheckGit, FailuresBeforeTheRevsetEndTheReportWhereTheyHappen) {
  const Report unknown_vcs = check(repo_.path(), "hg");
  ASSERT_FALSE(unknown_vcs.result);
  EXPECT_EQ(unknown_vcs.result.error().message, "unknown vcs hg; configured: git, jj");
  EXPECT_EQ(unknown_vcs.text,
            "configuration, in the order it was applied:\n  <built-in> (defines commands)\n");

  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_FALSE(
      commands::vcs_check(repo_.path(), nullptr, std::nullopt, std::nullopt, std::nullopt, broken));

  user_config("no_such_key = 1\n");
  const Report bad_config = check(repo_.path());
  ASSERT_FALSE(bad_config.result);
  EXPECT_TRUE(bad_config.result.error().message.starts_with("could not read the configuration"));
  EXPECT_EQ(bad_config.text, "");
}

TEST_F(CheckGit, ARefsPlaceholderPrintedUnexpandedIsSaidOnce) {
  // git older than 2.43 prints "%(decorate:…)" as it is, as every git prints "%(nosuch)".
  const std::string said =
      "  ! the version control program printed the refs placeholder unexpanded (git 2.43 or "
      "newer prints branch and tag names)\n";
  struct Case {
    std::string refs;
    std::size_t said;
  };
  for (const Case& c : {Case{"%(nosuch)", 1}, Case{"%D", 0}}) {
    user_config(
        "[vcs.git.log]\ncommand = ['git', 'log', '-z', '--no-color', "
        "'--format=%H%x00%h%x00%an%x00%ad%x00%P%x00" +
        c.refs + "%x00m%B%x00', '--raw', '-M', '--end-of-options', '{revset}']\n");
    const Report report = check(repo_.path());
    ASSERT_TRUE(report.result) << report.result.error().one_line();
    // Two commits, one line, in the log run that read them.
    EXPECT_NE(report.text.find("  2 records, 0 unrecognised\n"), std::string::npos);
    EXPECT_EQ(count(report.text, said), c.said) << report.text;
    EXPECT_EQ(count(report.text, said + "\n--- files_between ---"), c.said) << report.text;
  }
}

TEST_F(CheckGit, UnrecognisedRecordsAndKilledCommandsAreShown) {
  // A record nothing matches is never dropped silently: the report shows it and the check
  // ends with an error naming it. Without a separator, the rest of the output is one record.
  user_config("[vcs.git.log]\npatterns = ['^never$']\n");
  const Report unmatched = check(repo_.path(), std::nullopt, "HEAD~2..HEAD");
  ASSERT_FALSE(unmatched.result);
  EXPECT_TRUE(unmatched.result.error().message.starts_with(
      "git log printed a record that none of its patterns matches: " + newest_ + "\\x00"))
      << unmatched.result.error().message;
  EXPECT_NE(unmatched.text.find("revset: (none resolved)\n\n--- log ---\n"), std::string::npos)
      << unmatched.text;
  EXPECT_NE(unmatched.text.find("  0 records, 1 unrecognised\n    ! nothing matched: " + newest_ +
                                "\\x00"),
            std::string::npos)
      << unmatched.text;
  EXPECT_EQ(count(unmatched.text, "    ! nothing matched: "), 1u);

  user_config("[vcs.git.show]\ncommand = ['sh', '-c', 'kill -9 $$', '{rev}', '{path}']\n");
  // A side the change says exists that cannot be shown is an error, not an absent side.
  const Report killed = check(repo_.path());
  ASSERT_FALSE(killed.result);
  EXPECT_EQ(killed.result.error().message, "could not read the new side of b.txt at " + newest_);
  EXPECT_NE(killed.text.find("--- show ---\n$ sh -c 'kill -9 $$' " + newest_ +
                             " b.txt\n"
                             "  exit killed, 0 bytes in Nms\n  (printed nothing)\n\n"),
            std::string::npos)
      << killed.text;
}

// The built-in jj profile against the stand-in jj, found on the search path.
class CheckJj : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(repo_.path() / ".jj"); }

  TempDir repo_;
  const char* path_ = std::getenv("PATH");
  ScopedEnv env_{{"PATH", test::fixtures_dir() + "/jj:" + (path_ ? path_ : "/usr/bin:/bin")}};
};

TEST_F(CheckJj, TheDefaultRangeEndsInAMergeReadAgainstItsFirstParent) {
  const Report report = check(repo_.path());
  // The newest commit is a merge: its old side is its first parent, as the log record names it,
  // so its files are listed as git lists a merge's.
  ASSERT_TRUE(report.result) << report.result.error().one_line() << report.text;
  EXPECT_NE(report.text.find("vcs: jj\n"), std::string::npos);
  EXPECT_NE(
      report.text.find("revset: trunk()..@\n\n--- log ---\n$ jj log -r 'trunk()..@' --no-graph"),
      std::string::npos)
      << report.text;
  EXPECT_NE(report.text.find("  5 records, 0 unrecognised\n"), std::string::npos);
  EXPECT_NE(report.text.find("--- files_between ---\n$ jj diff --from yqosqzytrlsw --to "
                             "vruxwmqvtpmx --color never --ignore-working-copy -T"),
            std::string::npos)
      << report.text;
  EXPECT_EQ(count(report.text, "  exit 1,"), 0u) << report.text;
  EXPECT_EQ(count(report.text, "--- show ---"), 0u);

  // Seven records: five listed and the rest counted.
  const Report wide = check(repo_.path(), std::nullopt, "..@");
  EXPECT_NE(wide.text.find("  7 records, 0 unrecognised\n"), std::string::npos) << wide.text;
  EXPECT_NE(wide.text.find("\n    … 2 more\n"), std::string::npos);
  const auto list = wide.text.find("  7 records");
  EXPECT_EQ(count(wide.text.substr(list, wide.text.find("… 2 more") - list), "    author="), 5u);
}

TEST_F(CheckJj, OneCommitShowsBothSidesOfItsFirstFile) {
  const Report report = check(repo_.path(), std::nullopt, "rlvkpnrzqnoo");
  ASSERT_TRUE(report.result) << report.result.error().one_line();
  EXPECT_NE(report.text.find(
                "--- show ---\n$ jj file show -r qpvuntsmwlqt --ignore-working-copy -- src/lib.rs\n"
                "  exit 0, 10 bytes in Nms\n"),
            std::string::npos)
      << report.text;
  EXPECT_NE(
      report.text.find(
          "--- show ---\n$ jj file show -r rlvkpnrzqnoo --ignore-working-copy -- src/lib.rs\n"),
      std::string::npos);

  // How git reads its objects is no matter of jj's.
  EXPECT_EQ(report.text.find("\nobjects: "), std::string::npos) << report.text;

  const Report branchless = check(repo_.path(), std::nullopt, std::nullopt, "nosuch");
  ASSERT_FALSE(branchless.result);
  EXPECT_NE(branchless.text.find("revset: (none resolved)"), std::string::npos);
}

}  // namespace
}  // namespace drevik::test
