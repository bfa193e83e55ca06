/*
 * Tests choosing, checking and writing a configuration file, and carrying its trust row along. A
 * path is picked from a folder by a list of names, the new text is checked before it replaces
 * anything, and a failed write leaves the old file whole. `save_config_file` adds the notebook: a
 * row for the old content is moved to the new content, and a file without a row gets none. The
 * tests work on real temporary folders and look at what is left there.
 */
#include "config/saving.hpp"

#include <csignal>
#include <future>

#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "config/stack.hpp"
#include "support/notebook.hpp"

namespace drevik::config {
namespace {

using test::read_file;
using test::TempDir;
using test::TestNotebook;

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // `directory_iterator` gives entries in no fixed order, so comparing with a list needs this
  // sort.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SettingsFilePath, TakesTheFileTheLoadWouldRead) {
  TempDir repo;
  // With no file present, the hidden name is the answer.
  EXPECT_EQ(settings_file_path(repo.path(), shared_config_names), repo.path() / ".drevik.toml");
  repo.write("drevik.toml", "");
  repo.write(".drevik.local.toml", "");
  // An existing file wins over that default, and the local file beside it does not count, since it
  // belongs to the other list of names.
  EXPECT_EQ(settings_file_path(repo.path(), shared_config_names), repo.path() / "drevik.toml");
  EXPECT_EQ(settings_file_path(repo.path(), local_config_names),
            repo.path() / ".drevik.local.toml");
}

TEST(CheckConfigText, RefusesWhatWouldNotBeRead) {
  struct Case {
    std::string_view text;
    std::string_view message;
    std::string_view cause;  // the start of the first cause
  };
  // The first case fails in parsing, the others in reading a document that parsed; the two
  // messages keep these apart.
  const Case cases[] = {
      {"view = ", "this is not valid TOML", ""},
      {"zzz = 1", "this would not be read", "unknown field `zzz`, expected one of `view`"},
      {"view = \"wide\"", "this would not be read",
       "unknown variant `wide`, expected one of `auto`, `unified`, `split`\nin `view`"},
      // Judged over the built-in text alone: a profile another layer would finish is refused.
      {R"([vcs.hg]
marker = ".hg"
rank = 1
default_revset = "."
parent = "p"
files = { command = ["hg"] }
files_between = { command = ["hg"] }
show = { command = ["hg"] })",
       "this would not be read", "missing field `log`\nin `vcs.hg`"},
  };
  for (const Case& c : cases) {
    auto checked = check_config_text(c.text);
    ASSERT_FALSE(checked) << c.text;
    EXPECT_EQ(checked.error().message, c.message);
    ASSERT_EQ(checked.error().causes.size(), 1U);
    EXPECT_TRUE(checked.error().causes[0].starts_with(c.cause)) << checked.error().causes[0];
  }
  EXPECT_NE(check_config_text("view = ").error().causes[0].find("line 1"), std::string::npos);
  EXPECT_TRUE(check_config_text("view = \"split\"\n[hooks.a]\nkind = \"command\"\ncommand = []"));
}

TEST(WriteConfigFile, CreatesFoldersAndReplacesTheFileWhole) {
  TempDir home;
  // Neither folder below `home` exists yet, so the first write has to create both.
  const auto path = home.path() / "config" / "drevik" / "config.toml";
  ASSERT_TRUE(write_config_file(path, "view = \"split\"\n", ConfigFileKind::User));
  EXPECT_EQ(read_file(path), "view = \"split\"\n");

  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(write_config_file(path, "view = \"auto\"\n", ConfigFileKind::User));
  EXPECT_EQ(read_file(path), "view = \"auto\"\n");
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  // The mask drops the file type bits of `st_mode` and keeps the permission and special bits.
  EXPECT_EQ(status.st_mode & 07777, 0640U) << "the file keeps its permissions";

  auto refused = write_config_file(path, "zzz = 1\n", ConfigFileKind::User);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "this would not be read");
  EXPECT_EQ(read_file(path), "view = \"auto\"\n");
  EXPECT_EQ(names_in(path.parent_path()), std::vector<std::string>{"config.toml"})
      << "no temporary file is left behind";

  // A regular file stands where a folder is needed, so creating `drevik` under it must fail. The
  // error names that folder, not the file to be written.
  const auto blocked = home.write("file", "");
  auto uncreated = write_config_file(blocked / "drevik" / "config.toml", "", ConfigFileKind::User);
  ASSERT_FALSE(uncreated);
  EXPECT_EQ(uncreated.error().message, "could not create " + path_text(blocked / "drevik"));
}

TEST(WriteConfigFile, AWriteThatFailsHalfWayLeavesTheOldFile) {
  TempDir repo;
  const auto path = repo.write(".drevik.toml", "view = \"split\"\n");
  // The long line is a TOML comment, so the text passes the check and its 4017 bytes meet the
  // limit only while being written.
  const std::string text = "# " + std::string(4000, 'x') + "\nview = \"auto\"\n";
  // Files may grow to 1000 bytes: the write of the new text fails part of the way through.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  // SIGXFSZ would by default end the process; ignored, it lets the oversized write return an error
  // instead.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  // Only the soft limit is lowered, because an unprivileged process could not raise a lowered hard
  // limit again.
  limit.rlim_cur = 1000;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // The limit holds for the whole process, so it is lifted right after this call, before an
  // assertion can return early.
  auto written = write_config_file(path, text, ConfigFileKind::Repository);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "could not write " + path_text(path));
  EXPECT_EQ(read_file(path), "view = \"split\"\n");
  EXPECT_EQ(names_in(repo.path()), std::vector<std::string>{".drevik.toml"});
}

TEST(WriteConfigFile, NeverWritesThroughARepositoryLink) {
  TempDir dir;
  const auto outside = dir.write("outside.toml", "view = \"split\"\n");
  const auto link = dir.path() / "repo" / ".drevik.toml";
  std::filesystem::create_directories(link.parent_path());
  std::filesystem::create_symlink(outside, link);

  auto refused = write_config_file(link, "view = \"auto\"\n", ConfigFileKind::Repository);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().one_line(),
            "could not write " + path_text(link) +
                ": it is a symbolic link, and a repository's configuration file is never written "
                "through one");
  EXPECT_EQ(read_file(outside), "view = \"split\"\n");

  // A folder under a configuration name is refused too, with a reason of its own.
  const auto folder = dir.path() / "repo" / "drevik.local.toml";
  std::filesystem::create_directory(folder);
  refused = write_config_file(folder, "", ConfigFileKind::Repository);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().one_line(),
            "could not write " + path_text(folder) + ": it is not a regular file");

  // The person's own file may be a link into their dotfiles: the target is replaced and the
  // link stays.
  ASSERT_TRUE(write_config_file(link, "view = \"auto\"\n", ConfigFileKind::User));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(outside), "view = \"auto\"\n");
}

// Opening a pipe for reading normally blocks until something opens it for writing, so a save that
// followed the link to read the old content would hang.
TEST(SaveConfigFile, NeverReadsFromALinkToAPipe) {
  TempDir dir;
  const auto pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto link = dir.path() / "repo" / ".drevik.toml";
  std::filesystem::create_directories(link.parent_path());
  std::filesystem::create_symlink(pipe, link);

  TestNotebook store;
  auto saved = std::async(std::launch::async, [&] {
    return save_config_file(store.held(), link, "view = \"auto\"\n", ConfigFileKind::Repository);
  });
  // The destructor of a future from `std::async` waits for its task, so `FAIL` alone would hang on
  // the way out; the pipe has to be released first.
  if (saved.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Let the blocked read see the end of the pipe before failing.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    ::close(writer);
    FAIL() << "the save waited on the pipe";
  }
  auto result = saved.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "could not write " + path_text(link));
}

TEST(SaveConfigFile, MovesTrustToTheNewContent) {
  TestNotebook store;
  TempDir repo;
  const std::string old_text = "[hooks.a]\nkind = \"command\"\ncommand = [\"true\"]\n";
  const auto file = repo.write(".drevik.toml", old_text);
  ASSERT_TRUE(cache::insert_trust_row(store.notebook.lock().connection(), trust_key(file, old_text),
                                      path_text(file), "elsewhere"));

  // The added line changes the text, so the key made from the old text no longer fits.
  const std::string new_text = old_text + "timeout = 3\n";
  ASSERT_TRUE(save_config_file(store.held(), file, new_text, ConfigFileKind::Repository));
  EXPECT_EQ(read_file(file), new_text);
  // A single row means the old one is gone, and the repository folder in place of `elsewhere`
  // shows that the row was written anew.
  EXPECT_EQ(store.trust_rows(),
            std::vector<std::string>{trust_key(file, new_text) + " " + path_text(file) + " " +
                                     path_text(repo.path()) + " seen"});

  // Saved unchanged: the row is deleted and inserted again under the same key.
  ASSERT_TRUE(save_config_file(store.held(), file, new_text, ConfigFileKind::Repository));
  EXPECT_EQ(store.trust_rows().size(), 1U);

  ConfigStack stack;
  // The new row must also be recognised when the repository's files are looked up, not merely
  // exist.
  ASSERT_TRUE(find_repo_config_files(stack, repo.path(), store.held()));
  EXPECT_TRUE(stack.sources.at(0).trusted);
}

TEST(SaveConfigFile, UntrustedFilesStayUntrusted) {
  TestNotebook store;
  TempDir repo;
  const auto file = repo.write(".drevik.toml", "[hooks]\n");
  // Three saves with no trust to move: a file without a row, a file that does not exist yet, and
  // no notebook at all. The text is written in all three.
  ASSERT_TRUE(
      save_config_file(store.held(), file, "[hooks]\n# more\n", ConfigFileKind::Repository));
  const auto fresh = repo.path() / ".drevik.local.toml";
  ASSERT_TRUE(save_config_file(store.held(), fresh, "[hooks]\n", ConfigFileKind::Repository));
  ASSERT_TRUE(save_config_file(nullptr, file, "view = \"split\"\n", ConfigFileKind::Repository));
  EXPECT_EQ(read_file(fresh), "[hooks]\n");
  EXPECT_EQ(read_file(file), "view = \"split\"\n");
  // Saving does not count as approval, even when the saved text has a `hooks` table.
  EXPECT_TRUE(store.trust_rows().empty());
}

}  // namespace
}  // namespace drevik::config
