// Runs of the built program, for what only a whole process shows: exit statuses, the streams
// and the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/builtin.hpp"
#include "process/process.hpp"
#include "support/git_repo.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace drevik::test {
namespace {

// Set during static initialization, ahead of the tests, so binary_dir() has to work without
// anything main does.
const std::string drevik_path = test::binary_dir() + "/app/drevik";

// Puts the program's path in front of `args` as argv[0] and gives the run thirty seconds. A run
// that yields no outcome is recorded as a failure here, with the runner's own error, so callers go
// straight to checking the streams.
process::Outcome run_drevik(std::vector<std::string> args,
                            std::vector<std::pair<std::string, std::string>> env = {}) {
  args.insert(args.begin(), drevik_path);
  auto outcome = process::run(
      {.argv = std::move(args), .env = std::move(env), .timeout = std::chrono::seconds(30)});
  EXPECT_TRUE(outcome) << outcome.error().one_line();
  // EXPECT rather than ASSERT above, because ASSERT cannot be used in a function that returns a
  // value. The test therefore goes on with an empty outcome, and its later checks may fail as
  // well.
  return outcome ? *outcome : process::Outcome{};
}

// Runs the program through the shell, for set-ups the process runner does not make.
process::Outcome run_shell(const std::string& script) {
  // With `bash -c`, the first word after the script becomes $0, so "bash" fills that place and the
  // program's path arrives as $1. Scripts write "$1" in quotes, which keeps a path with spaces in
  // one piece.
  auto outcome = process::run({.argv = {"/bin/bash", "-c", script, "bash", drevik_path},
                               .timeout = std::chrono::seconds(30)});
  EXPECT_TRUE(outcome) << outcome.error().one_line();
  return outcome ? *outcome : process::Outcome{};
}

// The first line of a log, split into its time field and its text.
std::pair<std::string, std::string> first_log_line(const std::string& log) {
  // A log without a newline is taken whole, since find then gives npos and substr stops at the
  // end.
  const std::string line = log.substr(0, log.find('\n'));
  // The marker stays with the time: "[   0.012s] drevik" splits into "[   0.012s] ", twelve
  // characters, and "drevik". Without a marker the whole line counts as time and the text is
  // empty, so a comparison of the text fails.
  const auto end = line.find("s] ");
  if (end == std::string::npos) {
    return {line, ""};
  }
  return {line.substr(0, end + 3), line.substr(end + 3)};
}

TEST(Program, PrintDefaultConfigWinsOverASubcommandAndIsLogged) {
  TempDir dir;
  const auto log = dir.path() / "run.log";
  // The byte 0xff is not valid UTF-8. It reaches the program raw, and the log line must show it as
  // the replacement character U+FFFD, the bytes ef bf bd expected below. The folder need not
  // exist, as printing the defaults succeeds regardless.
  const std::string repo = "/nowhere/\xff";
  const auto outcome =
      run_drevik({"--log", log.string(), "--repo", repo, "--print-default-config", "trust"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.stdout_bytes, config::builtin_config_text());
  EXPECT_EQ(outcome.stderr_bytes, "");
  const auto [time, text] = first_log_line(read_file(log));
  // Holds while the first line is logged within a second of the clock's start; the size check then
  // leaves room for three decimals before "s] ".
  EXPECT_EQ(time.substr(0, 6), "[   0.") << time;
  EXPECT_EQ(time.size(), 12u) << time;
  EXPECT_EQ(text, "drevik " DREVIK_VERSION " · --log " + log.string() +
                      " --repo /nowhere/\xef\xbf\xbd --print-default-config trust");
}

TEST(Program, LogOnStandardError) {
  // Both spellings send the log to standard error, and the logged command line repeats the one
  // that was given.
  for (const std::string dash : {"-", "-/"}) {
    const auto outcome = run_drevik({"--log", dash, "--print-default-config"});
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_EQ(first_log_line(outcome.stderr_bytes).second,
              "drevik " DREVIK_VERSION " · --log " + dash + " --print-default-config");
  }
}

TEST(Program, ALogThatCannotBeCreatedEndsTheRun) {
  TempDir dir;
  // Two ways to fail: the path is itself a folder, or its parent folder does not exist and is not
  // made for the log.
  for (const auto& path : {dir.path(), dir.path() / "missing" / "run.log"}) {
    const auto outcome = run_drevik({"--log", path.string(), "--print-default-config"});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.stdout_bytes, "");
    // rfind from position 0 tests for a prefix. The system's reason after it is left open, as it
    // differs between the two paths.
    EXPECT_EQ(outcome.stderr_bytes.rfind(
                  "Error: could not write the log to " + path.string() + "\n\nCaused by:\n    ", 0),
              0u)
        << outcome.stderr_bytes;
  }
}

TEST(Program, ALogLineThatCannotBeWrittenIsLostSilently) {
  // /dev/full can be opened but refuses each write with "No space left on device", so this gets
  // past the opening that ends the run in the test above.
  const auto outcome = run_drevik({"--log", "/dev/full", "--print-default-config"});
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.stderr_bytes, "");
  EXPECT_EQ(outcome.stdout_bytes, config::builtin_config_text());
}

TEST(Program, ExitStatusesOfTheCommandLine) {
  const auto help = run_drevik({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.stdout_bytes.find("A review window for an agent's own diffs"), std::string::npos);
  EXPECT_EQ(help.stderr_bytes, "");

  const auto version = run_drevik({"-V"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.stdout_bytes, "drevik " DREVIK_VERSION "\n");

  TempDir dir;
  const auto log = dir.path() / "run.log";
  // A usage error leaves with 2, where the failures of a run in these tests leave with 1.
  const auto usage = run_drevik({"--log", log.string(), "--format", "JSON"});
  EXPECT_EQ(usage.exit_code, 2);
  EXPECT_EQ(usage.stdout_bytes, "");
  EXPECT_NE(usage.stderr_bytes.find("--format"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(log)) << "the log is opened only after parsing";
}

TEST(Program, AnUnreadableCurrentDirectoryEndsTheRun) {
  TempDir dir;
  const auto gone = dir.path() / "gone";
  std::filesystem::create_directory(gone);
  // The shell removes the folder it stands in, then exec hands that vanished current directory to
  // the program. The single quotes hold as long as the temporary path has no quote in it.
  const auto outcome =
      run_shell("cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && exec \"$1\" trust");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(
      outcome.stderr_bytes,
      "Error: could not read the current directory\n\nCaused by:\n    No such file or directory\n");
}

TEST(Program, AStandardOutputThatCannotBeWrittenIsAFailure) {
  // `>&-` closes descriptor 1 before the program starts, so even the first write fails.
  const auto outcome = run_shell("exec \"$1\" --print-default-config >&-");
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.stderr_bytes.rfind("Error: could not write to standard output\n", 0), 0u)
      << outcome.stderr_bytes;

  // A report that does not reach a full standard output says why.
  TempDir dir;
  const auto repo = dir.path() / "repo";
  std::filesystem::create_directory(repo);
  test::git(repo, {"init", "-q"});
  dir.write("repo/.drevik.toml", "[hooks.note]\nkind = \"command\"\ncommand = [\"true\"]\n");
  struct Case {
    const char* command;
    std::string error;
  };
  const Case cases[] = {
      {"hooks check",
       "Error: could not write the report\n\nCaused by:\n    No space left on device\n"},
      {"trust",
       "Error: could not write to standard output\n\nCaused by:\n    No space left on device\n"},
      {"vcs check",
       "Error: could not write the report\n\nCaused by:\n    No space left on device\n"},
  };
  for (const Case& c : cases) {
    // The state folder lies inside the temporary one, so `trust` leaves the user's own records
    // alone. Standard error is not redirected and still carries the message.
    const auto full =
        run_shell("XDG_STATE_HOME='" + (dir.path() / "state").string() + "' exec \"$1\" --repo '" +
                  repo.string() + "' " + c.command + " > /dev/full");
    EXPECT_EQ(full.exit_code, 1) << c.command;
    EXPECT_EQ(full.stderr_bytes, c.error) << c.command;
  }
}

TEST(Program, AStoreThatCannotBeOpenedWarnsOnceAndTheRunGoesOn) {
  TempDir dir;
  // A plain file stands where a folder is needed, so creating "drevik" beneath it fails with "Not
  // a directory".
  const auto not_a_folder = dir.write("state", "a file where the state folder should be");
  const auto outcome = run_drevik({"--repo", dir.path().string(), "trust"},
                                  {{"XDG_STATE_HOME", not_a_folder.string()}});
  EXPECT_EQ(outcome.exit_code, 1);
  // The exact match also fixes the order and shows that the warning comes once. The missing store
  // is reported although this folder has no repository set up in it either.
  EXPECT_EQ(outcome.stderr_bytes,
            "drevik: not reading the notebook: could not create " +
                (not_a_folder / "drevik").string() +
                ": Not a directory\n"
                "Error: cannot record trust without somewhere to write it down\n");
}

TEST(Program, TrustAndRevokeOnARepository) {
  TempDir dir;
  const auto repo = dir.path() / "repo";
  std::filesystem::create_directory(repo);
  ASSERT_TRUE(process::run({.argv = {"git", "init", "-q"}, .cwd = repo}));
  const auto file = dir.write("repo/.drevik.toml", "[hooks.note]\ncommand = [\"true\"]\n");
  // Shared by the runs below, so that the revocation finds the trust the first run recorded.
  const auto state = std::pair{std::string("XDG_STATE_HOME"), (dir.path() / "state").string()};

  const auto granted = run_drevik({"--repo", repo.string(), "trust"}, {state});
  EXPECT_EQ(granted.exit_code, 0) << granted.stderr_bytes;
  EXPECT_EQ(granted.stdout_bytes.rfind(file.string() + ": trusted\n", 0), 0u)
      << granted.stdout_bytes;

  const auto revoked = run_drevik({"--repo", repo.string(), "trust", "--revoke"}, {state});
  EXPECT_EQ(revoked.exit_code, 0) << revoked.stderr_bytes;
  EXPECT_EQ(revoked.stdout_bytes, file.string() + ": no longer trusted\n");

  // The parent of the repository: the search goes upwards and does not look into "repo" below. The
  // temporary folder must itself lie outside any repository.
  const auto elsewhere = run_drevik({"--repo", dir.path().string(), "trust"}, {state});
  EXPECT_EQ(elsewhere.exit_code, 1);
  EXPECT_EQ(elsewhere.stderr_bytes,
            "Error: no repository at or above " + dir.path().string() + "\n");
}

TEST(Program, VcsCheckIsGivenTheRepositoryAndTheRevisionOptions) {
  TempDir dir;
  const auto repo = dir.path() / "repo";
  std::filesystem::create_directory(repo);
  const auto git = [&repo](std::vector<std::string> args) { test::git(repo, std::move(args)); };
  git({"init", "-q", "-b", "main"});
  dir.write("repo/a.txt", "one\n");
  git({"add", "a.txt"});
  git({"commit", "-q", "-m", "first"});
  // Branching before the second commit leaves feat on the first, so feat..HEAD and HEAD~1..HEAD
  // both hold just "second".
  git({"branch", "feat"});
  dir.write("repo/a.txt", "one\ntwo\n");
  git({"commit", "-q", "-am", "second"});

  struct Case {
    std::vector<std::string> options;
    std::string revset_line;
  };
  // A revision range is reported as given, while a bookmark becomes the start of a range ending at
  // HEAD.
  for (const Case& c : {Case{{"-r", "HEAD~1..HEAD"}, "revset: HEAD~1..HEAD\n"},
                        Case{{"--bookmark", "feat"}, "revset: feat..HEAD\n"}}) {
    auto args = c.options;
    args.insert(args.end(), {"--vcs", "git", "--repo", repo.string(), "vcs", "check"});
    const auto outcome = run_drevik(args);
    EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes;
    EXPECT_NE(outcome.stdout_bytes.find("vcs: git\n"), std::string::npos) << outcome.stdout_bytes;
    EXPECT_NE(outcome.stdout_bytes.find(c.revset_line), std::string::npos) << outcome.stdout_bytes;
  }
  // An unknown name passes the parser and fails in the run, hence status 1 and not 2.
  const auto unknown = run_drevik({"--repo", repo.string(), "--vcs", "nope", "vcs", "check"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_NE(unknown.stderr_bytes.find("nope"), std::string::npos) << unknown.stderr_bytes;
}

TEST(Program, TheReviewIsNotYetPartOfThisBuild) {
  TempDir dir;
  const auto outcome = run_drevik({"--repo", dir.path().string()});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.stdout_bytes, "");
  EXPECT_EQ(outcome.stderr_bytes.rfind("Error: ", 0), 0u);
}

}  // namespace
}  // namespace drevik::test
