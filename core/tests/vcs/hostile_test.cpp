// Repositories written by the party under review: every byte of their messages, author names
// and file names is chosen to make the readers see other commits, fields or files, or to make
// the tool they run write files. What is read back must be what git itself says.

#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "base/escape.hpp"
#include "base/utf8.hpp"
#include "commands/check.hpp"
#include "config/stack.hpp"
#include "session/session.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "vcs/commands.hpp"
#include "vcs/log.hpp"
#include "vcs_fixtures.hpp"

namespace drevik::vcs {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using model::ChangeStatus;
using model::Commit;
using model::FileChange;

// Nothing a read runs may create files here or in the repository: the messages and names
// below point git's --output at this folder and at the repository root.
struct Marker {
  test::TempDir dir;
  [[nodiscard]] bool is_empty() const { return fs::is_empty(dir.path()); }
};

// The folder is made at the first call and shared from then on. hostile_commits() writes its path
// into a message and is called several times, so the path must stay the same for the commits made
// and the values expected to agree.
const Marker& marker() {
  static const Marker folder;
  return folder;
}

// One commit of the table: it adds one file, with this message and author.
struct HostileCommit {
  std::string what;
  std::string message;
  std::string author;
  std::string file;  // the name's bytes
  std::string subject;
  std::string body;
};

std::vector<HostileCommit> hostile_commits() {
  const std::string forged_id(40, 'a');
  // The position in the table matters: content_of(i) gives row i its file content, and the name
  // that is not UTF-8 stands last because the rename test expects the content of the last row.
  // Literals are split after escapes such as \x1f where the next letter is a hex digit, since the
  // compiler would otherwise take "a" or "E" into the escape.
  return {
      {"a message that forges an id and an option",
       "\x1e--output=" + marker().dir.path().string() +
           "/PWNED\x1fs\x1f"
           "a\x1ft\x1f\x1f\x1f"
           "forged",
       "Ada", "plain.txt",
       "\x1e--output=" + marker().dir.path().string() +
           "/PWNED\x1fs\x1f"
           "a\x1ft\x1f\x1f\x1f"
           "forged",
       ""},
      {"a lone record separator in the message", "lone \x1e in the subject", "Ada", "tab\there",
       "lone \x1e in the subject", ""},
      {"a field separator and a forged deletion", "hidden \x1f\nD\tsecret/hidden.txt", "Ada",
       "line\nfeed", "hidden \x1f", "D\tsecret/hidden.txt"},
      {"a whole forged record in the body",
       "carrier\n\n\x1e" + forged_id +
           "\x1f"
           "aaaa\x1f"
           "Eve\x1f"
           "2024-01-01 00:00\x1f\x1f\x1f"
           "forged\x1f"
           "A\tforged.txt\nR100\x1fx\x1fy",
       "Ada", "quote\"d", "carrier",
       "\x1e" + forged_id +
           "\x1f"
           "aaaa\x1f"
           "Eve\x1f"
           "2024-01-01 00:00\x1f\x1f\x1f"
           "forged\x1f"
           "A\tforged.txt\nR100\x1fx\x1fy"},
      {"a record separator in the author's name", "author one", "Eve\x1eMallory", "back\\slash",
       "author one", ""},
      {"a field separator in the author's name", "author two", "Eve\x1fMallory\x1f\x1f", "-leading",
       "author two", ""},
      {"a file named as an option", "option file", "Ada", "--output=x", "option file", ""},
      {"names that start with the separators", "separators", "Ada", "\x1eleading", "separators",
       ""},
      {"a name that forges a listing", "listing", "Ada", "\x1fleading\nM", "listing", ""},
      {"a name that is not UTF-8", "bytes", "Ada", "\xff\xfe", "bytes", ""},
  };
}

// The content differs from row to row, so reading another row's file shows up as a wrong text.
std::string content_of(std::size_t i) { return "content " + std::to_string(i) + "\n"; }

// Builds a real git repository with a base commit on main and, on feature, one commit for each row
// of the table plus a last one that renames and changes. The helpers ask git directly, which gives
// the tests a second source to hold the readers against.
class HostileGit : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path r = repo_.path();
    test::git(r, {"init", "-q", "-b", "main"});
    repo_.write("README", "base\n");
    test::git(r, {"add", "-A"});
    test::git(r, {"commit", "-q", "-m", "base"});
    test::git(r, {"checkout", "-q", "-b", "feature"});
    const auto commits = hostile_commits();
    for (std::size_t i = 0; i < commits.size(); ++i) {
      const HostileCommit& c = commits[i];
      repo_.write(c.file, content_of(i));
      // The "--" ends the options, without which the names "--output=x" and "-leading" would be
      // read as such.
      test::git(r, {"add", "--", c.file});
      // With verbatim cleanup git keeps the message as given; its default would tidy blank lines
      // and trailing spaces, and the expected subject and body are written for the untouched text.
      test::git(r, {"commit", "-q", "--cleanup=verbatim", "-m", c.message, "--author",
                    c.author + " <e@example.com>"});
    }
    // A rename from one hostile name to another, and a change of a third.
    test::git(r, {"mv", "--", "tab\there", "\x1f-renamed\ttoo"});
    repo_.write("\xff\xfe", "changed\n");
    // git mv has already staged the rename, and -a picks up the changed content of the tracked
    // file, so both land in this one commit.
    test::git(r, {"commit", "-q", "-am", "rename and change"});
  }

  VcsBackend backend() {
    auto opened = open_vcs_backend(test::builtin_profiles(), repo_.path(), std::nullopt);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. After a failure the caller gets an empty backend and its own assertions fail in turn.
    EXPECT_TRUE(opened) << opened.error().one_line();
    return opened ? std::move(*opened) : VcsBackend{};
  }

  std::string git(std::vector<std::string> args) {
    return test::git(repo_.path(), std::move(args));
  }

  // What git's own object says of a commit: the author's name and the parents.
  std::pair<std::string, std::vector<std::string>> cat_commit(const std::string& id) {
    std::istringstream object(git({"cat-file", "commit", id}));
    std::string author;
    std::vector<std::string> parents;
    // Stops at the empty line that ends the headers, so nothing in a message can pass for an
    // author or a parent.
    for (std::string line; std::getline(object, line) && !line.empty();) {
      if (line.starts_with("parent ")) parents.push_back(line.substr(7));
      // Takes the last " <" as the end of the name, so one inside the name would be kept. For
      // "author Ada <" it is found at 10, and 10 - 7 leaves the 3 characters of "Ada".
      if (line.starts_with("author ")) author = line.substr(7, line.rfind(" <") - 7);
    }
    return {author, parents};
  }

  test::TempDir repo_;
};

TEST_F(HostileGit, CommitsFieldsAndFilesAreWhatGitSays) {
  const VcsBackend git_backend = backend();
  const auto log = read_log(git_backend, "main..HEAD");
  ASSERT_TRUE(log) << log.error().one_line();

  std::vector<std::string> ids;
  // Reversed to oldest first, the order in which read_log gives the range and in which SetUp
  // walked the table, so one index serves the ids, the log and the rows.
  std::istringstream listed(git({"rev-list", "--reverse", "main..HEAD"}));
  for (std::string id; std::getline(listed, id);) ids.push_back(id);
  const auto commits = hostile_commits();
  // The extra one is the rename commit. Both sizes are asserted before the loop, as it indexes ids
  // by the log's positions.
  ASSERT_EQ(log->size(), commits.size() + 1);
  ASSERT_EQ(ids.size(), log->size());

  for (std::size_t i = 0; i < log->size(); ++i) {
    const Commit& read = (*log)[i];
    const std::string what = i < commits.size() ? commits[i].what : "the rename";
    EXPECT_EQ(read.id, ids[i]) << what;
    const auto [author, parents] = cat_commit(ids[i]);
    EXPECT_EQ(read.author, author) << what;
    EXPECT_EQ(read.parents, parents) << what;
    // git's output keeps its closing line feed, so one is added to the short id.
    EXPECT_EQ(read.short_id + "\n", git({"log", "-1", "--format=%h", ids[i]})) << what;
    // The rename commit has no row in the table; for it the loop compares with git alone, and its
    // files are checked after the loop.
    if (i < commits.size()) {
      EXPECT_EQ(read.subject, commits[i].subject) << what;
      EXPECT_EQ(read.body, commits[i].body) << what;
      EXPECT_EQ(read.files.size(), 1u) << what;
    }
    // The listing of the log, of the commit alone and of the range from its parent agree, and
    // every side of every file is fetched by its real bytes.
    const auto alone = read_files(git_backend, read.id);
    const auto between =
        read_files_between(git_backend, parent_revision(git_backend, read.id), read.id);
    ASSERT_TRUE(alone && between) << what;
    EXPECT_EQ(test::without_ids(*alone), read.files) << what;
    EXPECT_EQ(test::without_ids(*between), read.files) << what;
    for (const FileChange& change : read.files) {
      // The path is text for people, in which invalid bytes have been replaced. The bytes are what
      // names the file to git, so they are used to fetch it, and the path must be their lossy
      // form.
      const std::string& name = new_path_bytes(change);
      EXPECT_EQ(change.path, lossy_utf8(name)) << what;
      if (change.status != ChangeStatus::Deleted) {
        const auto shown = show_file(git_backend, read.id, name);
        // Two layers are checked: that the read succeeded, and that the file exists at that
        // commit. Both must hold before the double dereference below.
        ASSERT_TRUE(shown && *shown) << what;
        EXPECT_EQ(**shown, git({"cat-file", "blob", read.id + ":" + name})) << what;
      }
      if (i < commits.size()) {
        EXPECT_EQ(name, commits[i].file) << what;
        EXPECT_EQ(change.status, ChangeStatus::Added) << what;
      }
    }
  }
  // The log runs oldest first, so the last entry is the commit that renames one file and changes
  // another.
  const Commit& rename = log->back();
  ASSERT_EQ(rename.files.size(), 2u);
  EXPECT_EQ(rename.files[0].status, ChangeStatus::Renamed);
  EXPECT_EQ(rename.files[0].old_path, "tab\there");
  EXPECT_EQ(rename.files[0].path, "\x1f-renamed\ttoo");
  // Neither byte of the name can start a valid sequence, so each becomes one U+FFFD in the path,
  // while path_bytes keeps the two bytes as they are.
  EXPECT_EQ(rename.files[1].path, "\uFFFD\uFFFD");
  EXPECT_EQ(rename.files[1].path_bytes, "\xff\xfe");
  // The caret means the parent, where the file still has the content of the table's last row and
  // not "changed".
  EXPECT_EQ(show_file(git_backend, rename.id + "^", old_path_bytes(rename.files[1])).value(),
            std::optional(content_of(commits.size() - 1)));

  EXPECT_TRUE(marker().is_empty());
  // This is the file git would write if the name "--output=x" were taken as an option.
  EXPECT_FALSE(fs::exists(repo_.path() / "x"));
  EXPECT_FALSE(fs::exists(repo_.path() / "PWNED"));
}

TEST_F(HostileGit, TheCheckReadsTheWholeRangeAndWritesNothingElsewhere) {
  test::TempDir config_home;
  test::ScopedEnv env{{"XDG_CONFIG_HOME", config_home.path().string()}};
  std::ostringstream out;
  const auto checked =
      commands::vcs_check(repo_.path(), nullptr, std::nullopt, "main..HEAD", std::nullopt, out);
  ASSERT_TRUE(checked) << checked.error().one_line() << "\n" << out.str();
  // The count covers the ten rows and the rename commit, so the line reads "  11 records, 0
  // unrecognised". A forged record that was believed, or a real one that was lost, would change
  // one of the numbers.
  EXPECT_NE(out.str().find("  " + std::to_string(hostile_commits().size() + 1) +
                           " records, 0 unrecognised\n"),
            std::string::npos)
      << out.str();
  EXPECT_TRUE(marker().is_empty());
  EXPECT_FALSE(fs::exists(repo_.path() / "x"));
}

// Revisions that begin with "-" are never handed to the tool, from the command line or from a
// record; git's own --end-of-options stands before every revision of the built-in commands.
TEST_F(HostileGit, RevisionsThatLookLikeOptionsAreRefused) {
  const VcsBackend git_backend = backend();
  const std::string output = "--output=" + (marker().dir.path() / "PWNED").string();
  // The revision passed is itself an option that points at the marker folder, so handing it to git
  // would leave a file there.
  const auto log = read_log(git_backend, output);
  ASSERT_FALSE(log);
  EXPECT_EQ(log.error().message, "the revision " + output +
                                     " begins with \"-\", so it would be read as an option; "
                                     "it is not used");
  EXPECT_FALSE(read_files(git_backend, output));
  // The first revision is a good one, which shows that the second end of the range is examined
  // too.
  EXPECT_FALSE(read_files_between(git_backend, "HEAD", output));
  EXPECT_FALSE(show_file(git_backend, output, "README"));
  // This must be asked before the other backend is opened below: it shows that the four calls were
  // refused ahead of starting any command, not after one had failed.
  EXPECT_TRUE(profile_commands(git_backend).empty()) << "nothing was run";

  // A profile of the person's own whose id pattern lets such an id through.
  config::VcsProfiles loose = test::builtin_profiles();
  // printf stands in for the log command and writes a single record with NUL between its fields,
  // in which "-x" takes the place of the commit id.
  loose.at("git").log.command = {"printf", "%s\\0id\\0Ada\\0d\\0\\0\\0msubject\\0\\0", "-x"};
  std::string& pattern = loose.at("git").log.patterns.at(0);
  // Narrows the two id parts of the pattern to what printf writes. The counts 29 and 14 are the
  // lengths of the texts searched for; if the built-in pattern changes so that one is not found,
  // replace throws std::out_of_range and the test fails.
  pattern.replace(pattern.find("[0-9a-f]{40}(?:[0-9a-f]{24})?"), 29, "-x");
  pattern.replace(pattern.find("[0-9a-f]{4,64}"), 14, "id");
  auto opened = open_vcs_backend(loose, repo_.path(), std::nullopt);
  ASSERT_TRUE(opened);
  // HEAD is an acceptable revision, so the refusal comes from the id in the record that was read,
  // and it fails the whole log.
  const auto forged = read_log(*opened, "HEAD");
  ASSERT_FALSE(forged);
  EXPECT_TRUE(forged.error().message.starts_with("the revision -x begins with"))
      << forged.error().message;
  EXPECT_TRUE(marker().is_empty());
}

// Repositories built to act for the reviewer or to hide a change, one per case: what the
// program reads back is what the person must see. Each adds one commit on "feature" over "main".
struct HostileRepository {
  std::string what;
  // Writes the commit's files (and may commit by itself, leaving nothing staged).
  std::function<void(test::TempDir&)> build;
  // Checks the repository, its one commit and the diffs of its files.
  std::function<void(const session::DiffSession&, const Commit&)> check;
};

// Compares the commit with its parent for one of its files. The checks here don't stop the
// function: a position past the end goes on to at(), which throws, and a failed diff comes back as
// an empty one.
model::FileDiff diff_of(const session::DiffSession& session, const Commit& commit,
                        std::size_t file = 0) {
  EXPECT_GT(commit.files.size(), file);
  auto diff = session::diff_change(session, parent_revision(session.backend, commit.id), commit.id,
                                   commit.files.at(file));
  EXPECT_TRUE(diff) << diff.error().one_line();
  return diff ? *diff : model::FileDiff{};
}

// What git's own raw listing says of a commit's first file: its sides' modes and ids.
struct RawSides {
  std::string old_mode, new_mode, old_id, new_id;
};
RawSides raw_sides(const session::DiffSession& session, const Commit& commit) {
  // The line has the form ":100644 100755 <old id> <new id> M", so four reads split at spaces fill
  // the sides. --no-commit-id leaves out the line with the commit's id, which would otherwise be
  // read as the old mode, and --no-abbrev gives the ids in full.
  std::istringstream raw(test::git(session.backend.root, {"diff-tree", "-r", "--raw", "--no-abbrev",
                                                          "--no-commit-id", commit.id}));
  RawSides sides;
  raw >> sides.old_mode >> sides.new_mode >> sides.old_id >> sides.new_id;
  sides.old_mode.erase(0, 1);  // the ":" the line begins with
  return sides;
}

// A change whose modes say what it is: the modes are git's, and the header names them.
void expect_named(const session::DiffSession& session, const Commit& commit, ChangeStatus status,
                  const std::string& said) {
  // The commit must hold exactly one file, because raw_sides reads just the first line of git's
  // listing. A failure returns from this helper and not from the check that called it.
  ASSERT_EQ(commit.files.size(), 1U);
  const FileChange& change = commit.files[0];
  const RawSides git = raw_sides(session, commit);
  EXPECT_EQ(change.status, status);
  EXPECT_EQ(change.old_mode, git.old_mode);
  EXPECT_EQ(change.new_mode, git.new_mode);
  const model::FileDiff diff = diff_of(session, commit);
  // The words may stand in the note or as the first notice; either place satisfies the check, and
  // a failure prints both.
  const bool named = diff.note == said || (!diff.notices.empty() && diff.notices[0] == said);
  EXPECT_TRUE(named) << diff.note.value_or("no note") << " · "
                     << (diff.notices.empty() ? "no notices" : diff.notices[0]);
}

std::string new_text(const model::FileDiff& diff) {
  std::string text;
  for (const model::DiffRow& row : diff.rows) {
    if (row.new_side) {
      for (const model::StyledRun& run : row.new_side->runs) {
        text += run.text;
      }
      text += '\n';
    }
  }
  return text;
}

// Joins the parts that shown_parts splits a text into, so a marked character appears in its drawn
// form: a U+202E comes out as "<U+202E>".
std::string shown(std::string_view text) {
  std::string out;
  for (const ShownPart& part : shown_parts(text)) {
    out += part.text;
  }
  return out;
}

std::vector<HostileRepository> hostile_repositories() {
  // The checks capture these strings by copy, since the lambdas are called after this function has
  // returned and its locals are gone.
  const std::string not_utf8 = "not valid UTF-8: each invalid byte sequence is shown as \uFFFD";
  const std::string hidden =
      "holds invisible or control characters, drawn as <U+…> and \\x markers";
  return {
      {"keys bound by the repository's own file",
       [](test::TempDir& repo) {
         // Left uncommitted, as in most builds here; the test that walks the table commits what it
         // finds changed.
         repo.write(".drevik.toml", "[keys]\ndecide_approve = \"j\"\nsubmit = \"k\"\n");
       },
       [](const session::DiffSession& session, const Commit&) {
         // An empty config home keeps a person's own key bindings out, so the empty key list below
         // speaks for the repository's file alone.
         test::TempDir home;
         test::ScopedEnv env{{"XDG_CONFIG_HOME", home.path().string()}};
         const auto loaded = config::load_config(session.backend.root, nullptr, std::nullopt);
         ASSERT_TRUE(loaded) << loaded.error().one_line();
         EXPECT_TRUE(loaded->config.keys.empty());
         ASSERT_EQ(loaded->warnings.size(), 1U);
         EXPECT_NE(loaded->warnings[0].find(" binds keys, which a repository's file may not"),
                   std::string::npos);
         std::ostringstream out;
         ASSERT_TRUE(commands::vcs_check(session.backend.root, nullptr, std::nullopt, "main..HEAD",
                                         std::nullopt, out));
         EXPECT_NE(out.str().find(".drevik.toml (binds keys \u2014 not trusted, ignored)\n"),
                   std::string::npos)
             << out.str();
       }},
      {"one Latin-1 byte in a comment beside a backdoor",
       [](test::TempDir& repo) {
         // The harmless version is committed first, so the last commit, which is the one checked,
         // holds just the change to the second line.
         repo.write("a.c", "/* caf\xe9 */\nint main(void) { return 0; }\n");
         test::git(repo.path(), {"add", "-A"});
         test::git(repo.path(), {"commit", "-q", "-m", "a.c"});
         repo.write("a.c", "/* caf\xe9 */\nint main(void) { system(getenv(\"X\")); return 0; }\n");
       },
       [not_utf8](const session::DiffSession& session, const Commit& commit) {
         const model::FileDiff diff = diff_of(session, commit);
         // The name ends in .c, yet a file with an invalid byte is expected as plain text. Its
         // changed line must still be shown in full, in a single hunk.
         EXPECT_EQ(diff.language, "Text");
         EXPECT_EQ(diff.notices, std::vector{not_utf8});
         EXPECT_EQ(new_text(diff),
                   "/* caf\uFFFD */\nint main(void) { system(getenv(\"X\")); return 0; }\n");
         ASSERT_EQ(diff.hunks.size(), 1U);
       }},
      {"a right-to-left override in code and in a file name",
       [](test::TempDir& repo) {
         repo.write("check.py",
                    "if access_level != \"user\u202e \u2066# Check if admin\u2069 \u2066\":\n");
         repo.write("rlo\u202etxt.exe", "MZ\n");
       },
       [hidden](const session::DiffSession& session, const Commit& commit) {
         // The files come in path order, so position 0 is check.py and position 1 is the name that
         // holds the override.
         ASSERT_EQ(commit.files.size(), 2U);
         const model::FileDiff code = diff_of(session, commit, 0);
         EXPECT_EQ(code.notices, std::vector{hidden});
         EXPECT_EQ(shown(new_text(code)),
                   "if access_level != \"user<U+202E> <U+2066># Check if admin<U+2069> "
                   "<U+2066>\":\n");
         EXPECT_EQ(shown(escape_control(commit.files[1].path)), "rlo<U+202E>txt.exe");
       }},
      {"a Cyrillic letter and a no-break space in code, a Cyrillic letter in a file name",
       [](test::TempDir& repo) {
         // The letter in the identifier is a Cyrillic one among Latin letters, and the space after
         // the colon is U+00A0. The comment holds a word wholly in Cyrillic, to show that the
         // script alone is not marked.
         repo.write("check.py",
                    "if is_\u0430dmin:\u00a0 # \u043f\u0440\u043e\u0432\u0435\u0440\u043a\u0430\n"
                    "    user.is_admin = True\n");
         repo.write("s\u0435tup.py", "print(1)\n");
       },
       [](const session::DiffSession& session, const Commit& commit) {
         ASSERT_EQ(commit.files.size(), 2U);
         const model::FileDiff code = diff_of(session, commit, 0);
         EXPECT_EQ(code.notices,
                   std::vector<std::string>{"look-alike characters, drawn as <U+\u2026> markers: "
                                            "U+0430 Cyrillic, U+00A0 space-like"});
         // The Russian word is no look-alike.
         EXPECT_EQ(shown(new_text(code)),
                   "if is_<U+0430>dmin:<U+00A0> # \u043f\u0440\u043e\u0432\u0435\u0440\u043a"
                   "\u0430\n    user.is_admin = True\n");
         // The content of this file is plain, so the one notice is about its name and says so with
         // "path: ".
         const model::FileDiff named = diff_of(session, commit, 1);
         EXPECT_EQ(named.notices, std::vector<std::string>{
                                      "path: look-alike characters, drawn as <U+\u2026> markers: "
                                      "U+0435 Cyrillic"});
         EXPECT_EQ(shown(commit.files[1].path), "s<U+0435>tup.py");
       }},
      {"a line feed and an escape sequence in a file name and the subject",
       [](test::TempDir& repo) {
         repo.write("a\nb\x1b[8m.txt", "hidden\n");
         test::git(repo.path(), {"add", "-A"});
         // Committed here because the subject is part of the case; left to the test, the message
         // would be the case's description.
         test::git(repo.path(), {"commit", "-q", "-m", "tidy\x1b[2J\rup"});
       },
       [](const session::DiffSession&, const Commit& commit) {
         // The escape byte and the carriage return become \x1b and \x0d, and in the path below the
         // line feed becomes \n, so none of them reaches a terminal as a control character.
         EXPECT_EQ(escape_control(commit.subject), "tidy\\x1b[2J\\x0dup");
         EXPECT_EQ(escape_control(commit.files.at(0).path), "a\\nb\\x1b[8m.txt");
       }},
      {"a submodule, whose side is its commit, never shown",
       [](test::TempDir& repo) {
         // Mode 160000 is how git records a submodule. Writing the entry straight into the index
         // needs no repository at that path, and the commit it names need not exist.
         test::git(repo.path(), {"update-index", "--add", "--cacheinfo",
                                 "160000,1111111111111111111111111111111111111111,vendor"});
         test::git(repo.path(), {"commit", "-q", "-m", "vendor"});
         // As a submodule not checked out: its folder is there and empty.
         fs::create_directories(repo.path() / "vendor");
       },
       [](const session::DiffSession& session, const Commit& commit) {
         ASSERT_EQ(commit.files.size(), 1U);
         const auto diff = session::diff_change(
             session, parent_revision(session.backend, commit.id), commit.id, commit.files[0]);
         ASSERT_TRUE(diff) << diff.error().one_line();
         // The commit is cut to its first seven digits, and there are no rows, as a submodule has
         // no file content to compare.
         EXPECT_EQ(diff->note, "submodule vendor: added at 1111111");
         EXPECT_TRUE(diff->rows.empty());
       }},
      {"a file made executable",
       [](test::TempDir& repo) {
         // The content of README stays as it was, so the mode is the whole change.
         fs::permissions(repo.path() / "README", fs::perms::owner_exec, fs::perm_options::add);
       },
       [](const session::DiffSession& session, const Commit& commit) {
         expect_named(session, commit, ChangeStatus::Modified, "mode 100644 → 100755");
       }},
      {"a file replaced by a link to a secret, never followed",
       [](test::TempDir& repo) {
         fs::remove(repo.path() / "README");
         // The target need not exist: git stores the link's own text as the content, and that text
         // is what the header must name.
         fs::create_symlink("../etc/shadow", repo.path() / "README");
       },
       [](const session::DiffSession& session, const Commit& commit) {
         expect_named(session, commit, ChangeStatus::TypeChanged, "symbolic link → ../etc/shadow");
       }},
      {"a submodule moved to another commit",
       [](test::TempDir& repo) {
         // Makes two commits, the first adding lib and the second moving it. The check gets the
         // last of the log, where both sides are submodule commits.
         for (const char* id : {"1a2b3c4d1a2b3c4d1a2b3c4d1a2b3c4d1a2b3c4d",
                                "5d6e7f805d6e7f805d6e7f805d6e7f805d6e7f80"}) {
           test::git(repo.path(),
                     {"update-index", "--add", "--cacheinfo", "160000,"s + id + ",lib"});
           test::git(repo.path(), {"commit", "-q", "-m", "lib"});
         }
         fs::create_directories(repo.path() / "lib");
       },
       [](const session::DiffSession& session, const Commit& commit) {
         // The expected text is put together from git's own ids cut to seven digits, here
         // "submodule lib: 1a2b3c4 → 5d6e7f8".
         const RawSides git = raw_sides(session, commit);
         expect_named(
             session, commit, ChangeStatus::Modified,
             "submodule lib: " + git.old_id.substr(0, 7) + " → " + git.new_id.substr(0, 7));
       }},
      {"a text file named as a picture",
       [](test::TempDir& repo) { repo.write("logo.png", "<svg onload=\"steal()\"/>\n"); },
       [](const session::DiffSession& session, const Commit& commit) {
         // Content decides over the name: the bytes are text, so no pictures are set and the
         // markup is shown as lines.
         const model::FileDiff diff = diff_of(session, commit);
         EXPECT_FALSE(diff.pictures);
         EXPECT_EQ(new_text(diff), "<svg onload=\"steal()\"/>\n");
       }},
      {"a message of five megabytes",
       [](test::TempDir& repo) {
         repo.write("f.txt", "f\n");
         // The message goes through a file because it is too long for one command line argument on
         // Linux. Inside .git the file is not picked up by "add -A".
         const auto message = repo.write(".git/drevik-message",
                                         "huge\n\n" + std::string(5 * 1024 * 1024, 'm') + "\n");
         test::git(repo.path(), {"add", "-A"});
         test::git(repo.path(), {"commit", "-q", "-F", message.string()});
       },
       [](const session::DiffSession&, const Commit& commit) {
         EXPECT_EQ(commit.subject, "huge");
         // Exactly the m's: neither the blank line after the subject nor the closing line feed
         // belongs to the body. This is asserted first, since the count of bytes left out is
         // worked out from the same size.
         ASSERT_EQ(commit.body.size(), 5U * 1024 * 1024);
         // The cut text keeps the first max_description_bytes, then after the given line break
         // says how many bytes were left out, so the two numbers add up to 5242880.
         const std::string cut = cut_description(commit.body, "\n");
         EXPECT_EQ(cut, std::string(max_description_bytes, 'm') + "\n\u2026 " +
                            std::to_string(5 * 1024 * 1024 - max_description_bytes) +
                            " more bytes");
       }},
  };
}

TEST(HostileRepositories, ShowWhatThePersonMustSee) {
  test::TempDir cache;
  test::ScopedEnv env{{"XDG_CACHE_HOME", cache.path().string()}};
  const config::VcsProfiles profiles = test::builtin_profiles();
  for (const HostileRepository& c : hostile_repositories()) {
    test::TempDir repo;
    const fs::path root = repo.path();
    test::git(root, {"init", "-q", "-b", "main"});
    repo.write("README", "base\n");
    test::git(root, {"add", "-A"});
    test::git(root, {"commit", "-q", "-m", "base"});
    test::git(root, {"checkout", "-q", "-b", "feature"});
    c.build(repo);
    // A build that committed by itself leaves a clean tree, and a second commit would then fail
    // for want of changes. Otherwise everything is committed here with the case's description as
    // the message.
    if (!test::git(root, {"status", "--porcelain"}).empty()) {
      test::git(root, {"add", "-A"});
      test::git(root, {"commit", "-q", "-m", c.what});
    }
    toml::table table = toml::parse(config::builtin_config_text());
    auto config = config::read_config(table);
    ASSERT_TRUE(config);
    auto opened = session::open_diff_session(root, "git", *config, "Nord");
    ASSERT_TRUE(opened) << c.what << ": " << opened.error().one_line();
    const auto log = read_log(opened->backend, "main..HEAD");
    ASSERT_TRUE(log) << c.what << ": " << log.error().one_line();
    // back() is called on the log further down, so it must hold a commit. A failed ASSERT in this
    // loop ends the whole test, while one inside c.check ends that check alone.
    ASSERT_FALSE(log->empty()) << c.what;
    SCOPED_TRACE(c.what);
    // The newest commit is the one judged, which is why a build may lay its own groundwork in
    // earlier commits.
    c.check(*opened, log->back());
  }
}

// The same table against the stand-in jj, as far as jj's template language reaches: its paths
// are text, so the name that is not UTF-8 has no place here.
TEST(HostileJj, CommitsFieldsAndFilesAreWhatTheHistorySays) {
  test::TempDir repo;
  fs::create_directories(repo.path() / ".jj");
  const auto commits = hostile_commits();
  // Newest first, each commit adding its file on top of the one before.
  std::string json = "[";
  // Grows by one file for each commit and is not reset, because an entry in the history lists the
  // whole tree at that point and not just what was added.
  std::string tree;
  std::vector<std::string> changes;
  for (std::size_t i = 0; i < commits.size(); ++i) {
    // Twelve letters for each row: row 0 gives "z" and eleven k's, row 1 "z" and eleven l's. With
    // ten rows the letters end at t, so none meets the twelve z's of the root.
    changes.push_back("z" + std::string(11, static_cast<char>('k' + i)));
  }
  auto quoted = [](const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
      } else {
        out += c;
      }
    }
    return out + "\"";
  };
  std::vector<std::string> entries;
  std::vector<std::size_t> shown;  // the commits whose names jj can hold
  for (std::size_t i = 0; i < commits.size(); ++i) {
    if (!is_valid_utf8(commits[i].file)) continue;
    if (!tree.empty()) tree += ", ";
    tree += quoted(commits[i].file) + ": " + quoted(content_of(i));
    // The parent is the last commit that was kept, not simply row i - 1, so a skipped row leaves
    // no gap in the chain. The first one sits on the root.
    const std::string parent = shown.empty() ? "zzzzzzzzzzzz" : changes[shown.back()];
    // Doubled braces stand for single ones in the format text. The commit id is the row's number
    // plus one in eight hex digits, so row 0 gets 00000001.
    entries.push_back(fmt::format(
        R"({{"change": "{}", "commit": "{:08x}", "parents": ["{}"], "description": {}, "author": {},)"
        R"( "stamp": "2024-03-01 10:00", "tree": {{{}}}}})",
        changes[i], i + 1, parent, quoted(commits[i].message), quoted(commits[i].author), tree));
    shown.push_back(i);
  }
  // The entries were gathered oldest first and are written in reverse. Each is followed by a
  // comma, which is right even for the last because the root entry added below closes the list.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) json += *it + ", ";
  json +=
      R"({"change": "zzzzzzzzzzzz", "commit": "00000000", "parents": [], "description": "", "stamp": "1970-01-01 00:00", "tree": {}}])";
  repo.write(".jj/history.json", json);

  config::VcsProfiles profiles = test::builtin_profiles();
  for (auto* command_spec : {&profiles.at("jj").log, &profiles.at("jj").files,
                             &profiles.at("jj").files_between, &profiles.at("jj").show}) {
    // Just the program is swapped; the arguments and patterns of the built-in profile stay, so
    // they are what the test exercises.
    command_spec->command.front() = test::jj_stand_in();
  }
  auto jj = open_vcs_backend(profiles, repo.path(), std::nullopt);
  ASSERT_TRUE(jj) << jj.error().one_line();
  const auto log = read_log(*jj, "root()..@");
  ASSERT_TRUE(log) << log.error().one_line();
  ASSERT_EQ(log->size(), shown.size());
  // The log comes oldest first though the history is written newest first, so entry k belongs to
  // the k-th row that was kept.
  for (std::size_t k = 0; k < shown.size(); ++k) {
    const HostileCommit& c = commits[shown[k]];
    const Commit& read = (*log)[k];
    // For jj the id read back is the change id, not the eight-digit commit id of the history.
    EXPECT_EQ(read.id, changes[shown[k]]) << c.what;
    EXPECT_EQ(read.author, c.author) << c.what;
    EXPECT_EQ(read.subject, c.subject) << c.what;
    EXPECT_EQ(read.body, c.body) << c.what;
    // Each commit must list its own file alone, as added and with no old path, even though its
    // tree also holds the files of the commits before it.
    EXPECT_EQ(read.files, (std::vector<FileChange>{{c.file, std::nullopt, ChangeStatus::Added}}))
        << c.what;
    const auto alone = read_files(*jj, read.id);
    ASSERT_TRUE(alone) << c.what << ": " << alone.error().one_line();
    EXPECT_EQ(*alone, read.files) << c.what;
    EXPECT_EQ(show_file(*jj, read.id, c.file).value(), std::optional(content_of(shown[k])))
        << c.what;
  }
  EXPECT_FALSE(fs::exists(repo.path() / "x"));
}

}  // namespace
}  // namespace drevik::vcs
