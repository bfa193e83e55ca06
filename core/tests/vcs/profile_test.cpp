/*
 * Pins how a profile written by a user is turned into commits, file changes and contents, with
 * printf, sh and cat as the programs. Tests that run commands start from printf_profile, replace
 * the parts they are about, create the marker directory and open a backend on it. They then
 * compare the values read with the run records that profile_commands gives, since both come from
 * the same output. The last test skips processes and hands captures straight to
 * read_change_status.
 */
#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"
#include "vcs/commands.hpp"
#include "vcs/log.hpp"
#include "vcs_fixtures.hpp"

namespace drevik::vcs {
namespace {

namespace fs = std::filesystem;

// A profile of the user's own: nothing but printf, so no knowledge of any tool is involved.
config::VcsProfile printf_profile() {
  config::VcsProfile profile;
  // The tests create a directory of this name before they open a backend on the profile.
  profile.marker = ".plain";
  profile.rank = 1;
  profile.default_revset = "everything";
  // Gives the old side of a commit that has no parent on record: c1 is printed with empty parents,
  // so its old side is "c1~".
  profile.parent = "{rev}~";
  profile.log.command = {
      "printf", "id=c2;parents=c1;msg=Second in %s@@id=c1;parents=;msg=First\\n\\n  body\\n@@\\n",
      "{revset}"};
  // Id and parents stop at the next semicolon, while the description runs over line breaks to the
  // end of the record.
  profile.log.patterns = {
      "^id=(?<id>[^;]*);parents=(?<parents>[^;]*);msg=(?s:(?<description>.*))$"};
  // The output ends in "@@" and a newline, and that blank rest counts neither as a record nor as
  // an unrecognised one.
  profile.log.record_separator = "@@";
  // Two lines are printed and both match the pattern, but X is no known status, so its line gives
  // no change and no error.
  profile.files.command = {"printf", "A\\t%s.txt\\nX\\tignored\\n", "{rev}"};
  profile.files.patterns = {"^(?<status>.)\\t(?<path>.+)$"};
  // Both ends of the range land in the path capture, so a test can read from the path which
  // revisions were filled in.
  profile.files_between.command = {"printf", "M %s..%s\\n", "{from}", "{to}"};
  profile.files_between.patterns = {"^(?<status>M) (?<path>.*)$"};
  // The contents spell out the path and revision that were passed.
  profile.show.command = {"printf", "%s@%s", "{path}", "{rev}"};
  return profile;
}

TEST(UserProfile, FixedCommandsWorkEndToEnd) {
  test::TempDir dir;
  fs::create_directories(dir.path() / ".plain");
  fs::create_directories(dir.path() / ".git");
  const config::VcsProfiles profiles{{"plain", printf_profile()}};
  auto backend = open_vcs_backend(profiles, dir.path(), std::nullopt);
  ASSERT_TRUE(backend) << backend.error().one_line();

  const auto log = read_default_log(*backend);
  ASSERT_TRUE(log) << log.error().one_line();
  EXPECT_EQ(log->vcs, "plain");
  EXPECT_EQ(log->revset, "everything");
  ASSERT_EQ(log->commits.size(), 2u);
  // c2 is printed first, but the log is given parents first, so c1 leads.
  EXPECT_EQ(log->commits[0].id, "c1");
  EXPECT_EQ(log->commits[0].subject, "First");
  // The blank line after the subject, the indent of the first body line and the closing newline
  // are all gone.
  EXPECT_EQ(log->commits[0].body, "body");
  // The log pattern captures no files, so these come from a run of the files command with {rev}
  // filled in as c1.
  EXPECT_EQ(log->commits[0].files,
            (std::vector<model::FileChange>{{"c1.txt", std::nullopt, model::ChangeStatus::Added}}));
  EXPECT_EQ(log->commits[1].subject, "Second in everything");
  EXPECT_EQ(log->commits[1].parents, (std::vector<std::string>{"c1"}));

  const auto between = read_files_between(*backend, parent_revision(*backend, "c1"), "c2");
  ASSERT_TRUE(between);
  EXPECT_EQ(
      *between,
      (std::vector<model::FileChange>{{"c1~..c2", std::nullopt, model::ChangeStatus::Modified}}));
  // A placeholder fills its argument whole: the blanks, the quote and the dash reach the program
  // unchanged, with no splitting or quoting.
  EXPECT_EQ(show_file(*backend, "r 1", "it's -a file").value(),
            std::optional<std::string>("it's -a file@r 1"));

  std::vector<std::string> names;
  for (const auto& run : profile_commands(*backend)) {
    names.push_back(run.name);
  }
  // Runs are listed in the order they happened. The log read brings two files runs, one for each
  // commit, before the two explicit calls.
  EXPECT_EQ(names, (std::vector<std::string>{"log", "files", "files", "files_between", "show"}));
  const CommandRun log_run = profile_commands(*backend).front();
  // The record holds the filled-in argument, not the {revset} placeholder.
  EXPECT_EQ(log_run.argv.back(), "everything");
  EXPECT_TRUE(log_run.unrecognised.empty());
  EXPECT_EQ(log_run.records.size(), 2u);
  // Records keep the printed order, newest first here, unlike the commits made from them.
  EXPECT_EQ(log_run.records[0].at("id"), "c2");

  // A record that no pattern matches is never left out in silence: the read fails naming it,
  // and the run keeps it for `vcs check`. The same for the files commands.
  config::VcsProfiles noisy = profiles;
  // Element 1 is the printf format. It already ends in "@@" and a newline, so the addition yields
  // one more blank piece, which is passed over, and then the record "noise", tab, "line".
  noisy.at("plain").log.command.at(1) += "@@noise\\tline";
  noisy.at("plain").files_between.command.at(1) += "?? odd\\n";
  auto noisy_backend = open_vcs_backend(noisy, dir.path(), std::nullopt);
  ASSERT_TRUE(noisy_backend);
  const auto refused = read_default_log(*noisy_backend);
  ASSERT_FALSE(refused);
  // The message shows the tab escaped as \t, while the run record below keeps the raw tab.
  EXPECT_EQ(refused.error().message,
            "plain log printed a record that none of its patterns matches: noise\\tline");
  EXPECT_EQ(profile_commands(*noisy_backend).front().unrecognised,
            (std::vector<std::string>{"noise\tline"}));
  // The first line, "M a..b", matches, yet the one odd line after it fails the whole read.
  const auto odd = read_files_between(*noisy_backend, "a", "b");
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().message,
            "plain files_between printed a record that none of its patterns matches: ?? odd");
}

TEST(UserProfile, CommandsThatCannotRunOrFail) {
  test::TempDir dir;
  fs::create_directories(dir.path() / ".plain");
  // The recorded flag says whether the command should leave a run behind: one that never started
  // leaves none, one that started and failed leaves one.
  struct Case {
    std::vector<std::string> command;
    std::string message;
    bool recorded;
  };
  // The message takes the error output with its outer white space trimmed, and "partial" on
  // standard output does not appear in it. In the last case the shell kills itself, so nothing
  // follows the colon.
  const Case cases[] = {
      {{}, "empty command template", false},
      {{"drevik-no-such-tool", "{revset}"}, "failed to run drevik-no-such-tool", false},
      {{"sh", "-c", "echo partial; printf '  fatal: bad revision\\n\\n' >&2; exit 1"},
       "plain command failed: fatal: bad revision",
       true},
      {{"sh", "-c", "kill -9 $$"}, "plain command failed: ", true},
  };
  for (const auto& c : cases) {
    config::VcsProfile profile = printf_profile();
    profile.log.command = c.command;
    const config::VcsProfiles profiles{{"plain", profile}};
    auto backend = open_vcs_backend(profiles, dir.path(), std::nullopt);
    ASSERT_TRUE(backend);
    const auto log = read_log(*backend, "x");
    ASSERT_FALSE(log) << c.message;
    EXPECT_EQ(log.error().message, c.message);
    const auto runs = profile_commands(*backend);
    EXPECT_EQ(runs.size(), c.recorded ? 1u : 0u) << c.message;
    // A program that could not be started also carries the underlying reason as a cause.
    if (c.message.starts_with("failed to run")) {
      EXPECT_EQ(log.error().causes.size(), 1u);
    }
  }

  // A signal leaves no exit code in the record.
  config::VcsProfile killed = printf_profile();
  killed.show.command = {"sh", "-c", "kill -9 $$"};
  auto backend = open_vcs_backend({{"plain", killed}}, dir.path(), std::nullopt);
  ASSERT_TRUE(backend);
  // A show command that fails reads as a file without contents, so value() holds nothing and does
  // not throw.
  EXPECT_EQ(show_file(*backend, "r", "p").value(), std::nullopt);
  EXPECT_EQ(profile_commands(*backend).back().exit_code, std::nullopt);
}

TEST(UserProfile, LogRecordsAreReadByTheirCaptures) {
  test::TempDir dir;
  fs::create_directories(dir.path() / ".plain");
  config::VcsProfile profile = printf_profile();
  // Fields: id, parents, refs, description, files; records end with ";;".
  profile.log.command = {
      "printf", "%s",
      "a|p1, p2,p3|  main\ttag\n x |Fix\n\n  details\n|M:src/a.rs:src/a.rs\nZ:bad:bad\nR:old:new;;"
      "|||\n|;;"  // an empty id is kept, but nothing to show: skipped
      // no description, but changes; refs as git older than 2.43 prints them
      "e||%(decorate:prefix=,suffix=,separator= ,tag=)| |D:gone:gone;;"
      "nofields;;"
      "f|||One line\n|C:x:y\nR::z;;"};
  // The text splits into five records: a, the one with an empty id, e, nofields and f.
  profile.log.record_separator = ";;";
  // The second pattern has no captures. It makes "nofields" a recognised record, so the read does
  // not fail, but without an id it gives no commit.
  profile.log.patterns = {
      "(?s)^(?<id>[^|]*)\\|(?<parents>[^|]*)\\|(?<refs>[^|]*)\\|(?<description>[^|]*)\\|(?<files>.*"
      ")$",
      "^nofields$"};
  // The files capture is split again at newlines, and each line is read as status, old path and
  // path.
  profile.log.files =
      config::SubReader{"\n", {"^(?<status>[^:]*):(?<old_path>[^:]*):(?<path>.*)$"}};
  auto backend = open_vcs_backend({{"plain", profile}}, dir.path(), std::nullopt);
  ASSERT_TRUE(backend);
  const auto log = read_log(*backend, "x");
  ASSERT_TRUE(log) << log.error().one_line();
  // Five records, three commits: the empty one and "nofields" drop out.
  ASSERT_EQ(log->size(), 3u);

  // Printed a, e, f; none links, so the last printed comes first.
  const model::Commit& f = (*log)[0];
  EXPECT_EQ(f.id, "f");
  EXPECT_EQ(f.subject, "One line");
  EXPECT_EQ(f.body, "");
  // C, a copy, is read as a rename with its old path. In "R::z" the old path is empty, which gives
  // no old path rather than an empty one.
  EXPECT_EQ(f.files,
            (std::vector<model::FileChange>{{"y", "x", model::ChangeStatus::Renamed},
                                            {"z", std::nullopt, model::ChangeStatus::Renamed}}));

  const model::Commit& e = (*log)[1];
  // The description is a single blank, which counts as none. The commit stays because it has a
  // change to show.
  EXPECT_EQ(e.subject, "(no description)");
  EXPECT_TRUE(e.refs.empty()) << "a placeholder the program did not expand gives no refs";
  EXPECT_EQ(e.files,
            (std::vector<model::FileChange>{{"gone", std::nullopt, model::ChangeStatus::Deleted}}));

  const model::Commit& a = (*log)[2];
  // Parents are split at commas with or without blanks: "p1, p2,p3" gives three.
  EXPECT_EQ(a.parents, (std::vector<std::string>{"p1", "p2", "p3"}));
  // Refs are split at runs of white space, tabs and newlines included.
  EXPECT_EQ(a.refs, (std::vector<std::string>{"main", "tag", "x"}));
  EXPECT_EQ(a.subject, "Fix");
  EXPECT_EQ(a.body, "details");
  // Only a rename keeps its old path; an unknown status gives no change.
  EXPECT_EQ(a.files, (std::vector<model::FileChange>{
                         {"src/a.rs", std::nullopt, model::ChangeStatus::Modified},
                         {"new", "old", model::ChangeStatus::Renamed}}));

  // A files pattern that does not compile shows after the log has run.
  profile.log.files->patterns = {"("};
  auto broken = open_vcs_backend({{"plain", profile}}, dir.path(), std::nullopt);
  ASSERT_TRUE(broken);
  const auto failed = read_log(*broken, "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "log.files: could not compile pattern (");
  EXPECT_EQ(profile_commands(*broken).size(), 1u);
}

// A long log is read on several threads at once; what it gives is what one thread reading the
// records in order gives, and its run keeps a few records, counting them all.
TEST(UserProfile, ALongLogReadsAsItsRecordsSay) {
  test::TempDir dir;
  fs::create_directories(dir.path() / ".plain");
  constexpr int count = 3000;
  // Printed newest first, each the parent of the next printed; every seventh renames a file,
  // every eleventh has a path that is not UTF-8, and only the oldest has its refs unexpanded.
  std::string printed;
  // Index i holds commit c<i>, oldest first, which is the order the read should return, so the two
  // lists compare position by position.
  std::vector<model::Commit> expected(count);
  // Counts down because the listing is printed newest first, from c2999 to c0.
  for (int i = count - 1; i >= 0; --i) {
    model::Commit& commit = expected[static_cast<std::size_t>(i)];
    commit.id = "c" + std::to_string(i);
    commit.subject = "change " + std::to_string(i);
    if (i > 0) commit.parents = {"c" + std::to_string(i - 1)};
    // Every fifth commit gets a ref, such as t10 for 10. Commit 0 prints a placeholder instead,
    // and its expected refs stay empty.
    const std::string refs = i == 0 ? "%(decorate)" : (i % 5 == 0 ? "t" + std::to_string(i) : "");
    if (i % 5 == 0 && i > 0) commit.refs = {refs};
    std::string files = ":M\x1f" + std::to_string(i) + "/a.txt\x1f";
    commit.files.push_back(
        {std::to_string(i) + "/a.txt", std::nullopt, model::ChangeStatus::Modified});
    // The entries add up: 77 divides by both 7 and 11, so c77 lists a modified, a renamed and an
    // added file, in that order.
    if (i % 7 == 0) {
      files += ":R\x1fold" + std::to_string(i) + "\x1fnew" + std::to_string(i) + "\x1f";
      commit.files.push_back(
          {"new" + std::to_string(i), "old" + std::to_string(i), model::ChangeStatus::Renamed});
    }
    if (i % 11 == 0) {
      // The literal is split on purpose: in "\x1fbad" the letters b, a and d are hexadecimal
      // digits and would be taken into the escape.
      files +=
          ":A\x1f"
          "bad\xff" +
          std::to_string(i) + "\x1f";
      model::FileChange bad{"bad\uFFFD" + std::to_string(i), std::nullopt,
                            model::ChangeStatus::Added};
      bad.path_bytes = "bad\xff" + std::to_string(i);
      commit.files.push_back(bad);
    }
    // Fields are parted by \x1e, the description carries a leading m that the pattern strips, and
    // a double \x1e and a newline stand before the files.
    printed += commit.id + "\x1e" + (i > 0 ? commit.parents.front() : "") + "\x1e" + refs +
               "\x1em" + commit.subject + "\x1e\x1e\n" + files;
  }
  const fs::path listing = dir.write("log.txt", printed);

  config::VcsProfile profile = printf_profile();
  // The command has no placeholder, so the revset "x" passed below changes nothing in the output.
  profile.log.command = {"cat", listing.string()};
  profile.log.record_separator = "";
  // A file entry is a colon, a letter and one or two fields. A field may not begin with a colon,
  // so a one-path entry cannot take the entry after it as its second field, and the files end
  // where the next record's id begins.
  profile.log.patterns = {
      "(?s)^(?<id>c\\d+)\\x1e(?<parents>[^\\x1e]*)\\x1e(?<refs>[^\\x1e]*)\\x1em(?<description>[^"
      "\\x1e]*)"
      "\\x1e\\x1e\\n?(?<files>(?::[A-Z]\\x1f(?:[^\\x1f\\x1e:][^\\x1f\\x1e]*\\x1f){1,2})*)"};
  // The R pattern stands first because the general one would match a rename too and take its old
  // path for the path.
  profile.log.files =
      config::SubReader{"",
                        {"^:(?<status>R)\\x1f(?<old_path>[^\\x1f]+)\\x1f(?<path>[^\\x1f]+)\\x1f",
                         "^:(?<status>[A-Z])\\x1f(?<path>[^\\x1f]+)\\x1f"}};
  auto backend = open_vcs_backend({{"plain", profile}}, dir.path(), std::nullopt);
  ASSERT_TRUE(backend) << backend.error().one_line();
  const auto log = read_log(*backend, "x");
  ASSERT_TRUE(log) << log.error().one_line();
  ASSERT_EQ(log->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ((*log)[i], expected[i]) << "commit " << i;
  }

  const CommandRun run = profile_commands(*backend).front();
  // The count covers the whole output, though only the first few records are kept.
  EXPECT_EQ(run.record_count, static_cast<std::size_t>(count));
  ASSERT_EQ(run.records.size(), CommandRun::kept_records) << "a run keeps a few records";
  EXPECT_EQ(run.records[0].at("id"), "c2999");
  // The unexpanded refs belong to c0, the last record printed, so the answer cannot come from the
  // first records alone.
  EXPECT_TRUE(prints_unexpanded_refs(run)) << "the last record's refs count too";
}

TEST(UserProfile, ConcurrentReadersShareTheRunLog) {
  test::TempDir dir;
  fs::create_directories(dir.path() / ".plain");
  auto backend = open_vcs_backend({{"plain", printf_profile()}}, dir.path(), std::nullopt);
  ASSERT_TRUE(backend);
  std::vector<std::thread> threads;
  // The threads only count mismatches, and the check is made once they have been joined.
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing it. The backend and
    // the counter are captured by reference, which holds because the threads are joined before
    // either goes away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        // No two reads share a revision: thread 3 asks for 30, 31 and 32. A result handed to the
        // wrong thread would show as a wrong path.
        const std::string rev = std::to_string(t * 10 + i);
        const auto files = read_files(*backend, rev);
        if (!files || files->size() != 1 || files->front().path != rev + ".txt") {
          ++wrong;
        }
        (void)profile_commands(*backend);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, 0);
  // Four threads with three reads make twelve runs, all named "files", of which the log keeps its
  // limit for one name.
  EXPECT_EQ(profile_commands(*backend).size(), CommandRunLog::kept_per_name);
}

TEST(UserProfile, ChangeStatusLetters) {
  struct Case {
    regex::Captures captures;
    std::optional<model::FileChange> change;
  };
  // The old path counts only for R and C, and a score after the letter, as in C75, does no harm. A
  // lower-case letter, an unknown one, an empty or absent status and an empty path each give no
  // change.
  const Case cases[] = {
      {{{"status", "A"}, {"path", "p"}, {"old_path", "o"}},
       model::FileChange{"p", std::nullopt, model::ChangeStatus::Added}},
      {{{"status", "T"}, {"path", "p"}},
       model::FileChange{"p", std::nullopt, model::ChangeStatus::TypeChanged}},
      {{{"status", "C75"}, {"path", "p"}, {"old_path", "o"}},
       model::FileChange{"p", "o", model::ChangeStatus::Renamed}},
      {{{"status", "R"}, {"path", "p"}, {"old_path", ""}},
       model::FileChange{"p", std::nullopt, model::ChangeStatus::Renamed}},
      {{{"status", "m"}, {"path", "p"}}, std::nullopt},
      {{{"status", "U"}, {"path", "p"}}, std::nullopt},
      {{{"status", ""}, {"path", "p"}}, std::nullopt},
      {{{"path", "p"}}, std::nullopt},
      {{{"status", "D"}, {"path", ""}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_change_status(c.captures), c.change);
  }
}

}  // namespace
}  // namespace drevik::vcs
