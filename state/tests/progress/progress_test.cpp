#include "progress/progress.hpp"

#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "keys/keys.hpp"
#include "support/notebook.hpp"
#include "support/temp_dir.hpp"

namespace drevik::progress {
namespace {

using Row = std::tuple<std::string, std::string, std::string>;

std::string line(std::string_view text) { return keys::line_key(keys::Side::New, text); }

// Three commits; the first file has two hunks sharing one line.
struct Fixture {
  std::vector<model::Commit> commits;
  // Per commit: the keyed files with their hunks.
  std::vector<std::vector<FileKeyEntry>> files;
  std::vector<model::DiffHunk> parse_hunks;
  std::string shared = line("    return parse(tokens);");
  std::string only_first = line("let tokens = lex(input);");
  std::string only_second = line("fn parse_all(input: &str) {");

  Fixture() {
    parse_hunks = {{0, 4, "hunk:parse:1", {only_first, shared}},
                   {8, 12, "hunk:parse:2", {shared, only_second}}};
    auto entry = [](std::string path, std::string key, std::vector<std::string> line_keys) {
      std::vector<std::uint64_t> ids;
      for (const std::string& k : line_keys) {
        ids.push_back(keys::line_id(k));
      }
      std::sort(ids.begin(), ids.end());
      return FileKeyEntry{{std::move(path), std::nullopt, model::ChangeStatus::Modified},
                          std::move(key),
                          std::move(ids)};
    };
    commits = {commit("Add the parser"), commit("Fix the lexer"), commit("Document it")};
    files = {{entry("src/parse.rs", "file:parse", {only_first, shared, only_second})},
             {entry("src/lex.rs", "file:lex", {line("fn lex(input: &str)")}),
              entry("src/tok.rs", "file:tok", {})},
             {entry("README.md", "file:readme", {shared})}};
  }

  static model::Commit commit(std::string subject) {
    model::Commit c;
    c.subject = std::move(subject);
    c.body = "Some words.";
    return c;
  }

  // What keying the commit list gives: every commit keyed, each commit's files under its own span.
  void key_all(Progress& progress, std::string repo) const {
    progress.repo = std::move(repo);
    progress.commits.clear();
    for (std::size_t i = 0; i < commits.size(); ++i) {
      CommitProgress entry;
      entry.message_key = keys::message_key(commits[i].subject, commits[i].body);
      for (const FileKeyEntry& f : files[i]) {
        entry.file_keys.push_back(f.file_key);
      }
      entry.commit_key = keys::commit_key(entry.message_key, entry.file_keys);
      progress.commits.push_back(entry);
      record_span_keys(progress, i, i, files[i]);
    }
  }
};

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    notebook_ = test::shared_notebook(dir_);
    store_ = std::make_shared<cache::NotebookStore>(notebook_);
  }

  // Carries out the writes the progress asked for, as the window does, and takes their answers.
  void land(Progress& progress) {
    StoreCarrier carrier(store_);
    for (StoreWrite& write : std::exchange(progress.writes, {})) {
      if (const auto answer = carrier.carry_out(std::move(write))) {
        merge_marks_written(progress, std::get<written::Marks>(*answer));
      }
    }
  }

  // The marks in the store once the writes asked for landed.
  std::set<Row> marks(Progress& progress) {
    land(progress);
    cache::NotebookLock held = notebook_->lock();
    std::set<Row> rows;
    auto select = held.connection().prepare("SELECT key, kind, repo FROM marks");
    EXPECT_TRUE(select.has_value());
    while (select && select->step().value_or(false)) {
      rows.emplace(select->column_text(0), select->column_text(1), select->column_text(2));
    }
    return rows;
  }

  void drop_tables() {
    cache::NotebookLock held = notebook_->lock();
    ASSERT_TRUE(held.connection().execute("DROP TABLE marks; DROP TABLE notes").has_value());
  }

  test::TempDir dir_;
  std::shared_ptr<cache::Notebook> notebook_;
  std::shared_ptr<model::ProgressStore> store_;
  Fixture f_;
};

TEST_F(ProgressTest, TicksAreWrittenThroughAndFoundAgainByContent) {
  const std::string a = "/work/repo-a";
  Progress first = read_progress(store_);
  EXPECT_TRUE(first.errors.empty());
  f_.key_all(first, a);
  const std::string commit0 = *first.commits[0].commit_key;
  const std::string message1 = first.commits[1].message_key;

  // A commit ticked on and off again, its parts never ticked: only its own mark comes and goes.
  set_commit_read(first, 0, true);
  EXPECT_TRUE(is_commit_read(first, 0));
  EXPECT_EQ(marks(first), (std::set<Row>{{commit0, "commit", a}}));
  set_commit_read(first, 0, false);
  EXPECT_FALSE(is_commit_read(first, 0));
  EXPECT_EQ(marks(first), std::set<Row>{});

  // The message and every file make the commit read without a mark of its own; clearing the commit
  // clears them.
  const cache::MarkChange message{message1, cache::MarkKind::Message, true};
  record_mark(first, std::span(&message, 1));
  EXPECT_TRUE(is_message_read(first, f_.commits[1]));
  EXPECT_FALSE(is_commit_read(first, 1));
  set_file_read(first, 1, 1, "src/lex.rs", true, {});
  set_file_read(first, 1, 1, "src/tok.rs", true, {});
  EXPECT_TRUE(is_commit_read(first, 1));
  EXPECT_EQ(
      marks(first),
      (std::set<Row>{{message1, "message", a}, {"file:lex", "file", a}, {"file:tok", "file", a}}));
  set_commit_read(first, 1, false);
  EXPECT_FALSE(is_commit_read(first, 1));
  EXPECT_FALSE(is_message_read(first, f_.commits[1]));
  EXPECT_FALSE(is_file_read(first, 1, 1, "src/lex.rs"));
  EXPECT_EQ(marks(first), std::set<Row>{});

  // A hunk leaves the line it shares with the other hunk of its file alone.
  const auto& hunks = f_.parse_hunks;
  const std::vector<std::uint64_t> ids = set_hunk_read(first, hunks[0], true, hunks);
  EXPECT_EQ(ids, std::vector<std::uint64_t>{keys::line_id(f_.only_first)});
  EXPECT_TRUE(is_key_read(first, hunks[0]));
  EXPECT_FALSE(is_key_read(first, hunks[1]));
  EXPECT_EQ(marks(first), (std::set<Row>{{"hunk:parse:1", "hunk", a}, {f_.only_first, "line", a}}));
  // Its lines meet those of the same file under a run of two commits, not the file itself.
  record_span_keys(first, 0, 1, {f_.files[0][0], f_.files[1][0]});
  const std::vector<SharedFile> sharing = files_sharing_lines(first, ids, 0, 0, "src/parse.rs");
  ASSERT_EQ(sharing.size(), 1u);
  EXPECT_EQ(sharing[0].span, (Span{0, 1}));
  EXPECT_EQ(sharing[0].change.path, "src/parse.rs");
  // A file whose key is read is not listed.
  set_file_read(first, 0, 1, "src/parse.rs", true, {});
  EXPECT_TRUE(files_sharing_lines(first, ids, 0, 0, "src/parse.rs").empty());

  // Clearing a file clears the hunks given and their lines; ticking it marks only the file.
  set_file_read(first, 0, 0, "src/parse.rs", false, hunks);
  EXPECT_FALSE(is_key_read(first, hunks[0]));
  EXPECT_EQ(marks(first), std::set<Row>{});
  set_file_read(first, 0, 0, "src/parse.rs", true, hunks);
  EXPECT_EQ(marks(first), (std::set<Row>{{"file:parse", "file", a}}));
  EXPECT_FALSE(is_key_read(first, hunks[0]));

  // A hunk without line keys counts only through its own key.
  const model::DiffHunk short_lines{0, 2, "hunk:short", {}};
  EXPECT_FALSE(is_key_read(first, short_lines));
  set_hunk_read(first, short_lines, true, std::span(&short_lines, 1));
  EXPECT_TRUE(is_key_read(first, short_lines));

  // Left for the second review: commit 2, the first commit's message, the tok file and a hunk's
  // lines, marked one by one.
  set_commit_read(first, 2, true);
  const cache::MarkChange message0{first.commits[0].message_key, cache::MarkKind::Message, true};
  record_mark(first, std::span(&message0, 1));
  set_file_read(first, 1, 1, "src/tok.rs", true, {});
  const model::DiffHunk lines_only{0, 3, "hunk:elsewhere", {f_.only_first, f_.only_second}};
  set_hunk_read(first, lines_only, true, std::span(&lines_only, 1));
  land(first);
  EXPECT_TRUE(first.errors.empty());

  // The same contents under other commit ids and another repository.
  const std::string b = "/work/repo-b";
  Progress second = read_progress(store_);
  EXPECT_TRUE(second.errors.empty());
  EXPECT_FALSE(is_file_read(second, 1, 1, "src/tok.rs"));  // not keyed yet
  EXPECT_EQ(span_scope_key(second, 0, 0), std::nullopt);
  f_.key_all(second, b);
  EXPECT_TRUE(is_file_read(second, 1, 1, "src/tok.rs"));
  EXPECT_TRUE(is_commit_read(second, 2));
  EXPECT_TRUE(is_commit_read(second, 0));  // through its message and its one file
  EXPECT_FALSE(is_commit_read(second, 1));
  EXPECT_TRUE(is_message_read(second, f_.commits[0]));
  EXPECT_TRUE(
      is_key_read(second, model::DiffHunk{0, 9, "hunk:other", {f_.only_second, f_.only_first}}));
  EXPECT_TRUE(is_file_read(second, 0, 0, "src/parse.rs"));
  EXPECT_EQ(span_scope_key(second, 0, 1), span_scope_key(first, 0, 1));
  EXPECT_NE(span_scope_key(second, 0, 1), std::nullopt);
  EXPECT_NE(span_scope_key(second, 0, 1), span_scope_key(second, 1, 2));
  // Ticking here writes this repository.
  set_commit_read(second, 2, true);
  EXPECT_TRUE(marks(second).contains(Row{*second.commits[2].commit_key, "commit", b}));
  EXPECT_TRUE(second.errors.empty());
}

TEST_F(ProgressTest, ScopeKeyNeedsEveryCommitOfTheSpanKeyed) {
  Progress progress = read_progress(nullptr);
  f_.key_all(progress, "/r");
  progress.commits[1].commit_key.reset();
  EXPECT_EQ(span_scope_key(progress, 0, 2), std::nullopt);
  EXPECT_NE(span_scope_key(progress, 2, 2), std::nullopt);
  EXPECT_EQ(span_scope_key(progress, 2, 3), std::nullopt);
  EXPECT_EQ(span_scope_key(progress, 2, 1), std::nullopt);
  EXPECT_FALSE(is_commit_read(progress, 1));
  set_commit_read(progress, 1, true);  // not keyed: nothing happens
  EXPECT_TRUE(progress.read->empty());
  EXPECT_FALSE(is_commit_read(progress, 7));
}

TEST_F(ProgressTest, AJobsCopyOfTheReadKeysNeverChanges) {
  Progress progress = read_progress(nullptr);
  f_.key_all(progress, "/r");
  const KeySet* before = progress.read.get();
  set_commit_read(progress, 0, true);
  EXPECT_EQ(progress.read.get(), before);  // nobody held it: changed in place
  const std::shared_ptr<const KeySet> held = read_keys(progress);
  set_commit_read(progress, 1, true);
  EXPECT_EQ(held->size(), 1u);
  EXPECT_EQ(progress.read->size(), 2u);
  EXPECT_TRUE(is_commit_read(progress, 1));
}

// A store that can only be read for now holds what is asked of it, a draft's text only as last
// asked, and lets it all go out in order once it takes writes: a tick set while it was busy is
// stored then.
TEST_F(ProgressTest, WritesHeldWhileTheStoreIsBusyGoOutOnceItTakesWrites) {
  Progress progress;
  progress.store = store_;
  progress.not_kept = "the progress store cannot be written";
  f_.key_all(progress, "/repo");
  set_commit_read(progress, 1, true);
  for (const char* text : {"M", "Mo", "Mostly"}) {
    ask_write(progress, write::Draft{{.scope = "s", .kind = "summary", .body = text}, "/repo"});
  }
  EXPECT_TRUE(progress.writes.empty());
  EXPECT_EQ(progress.held.size(), 2U);
  EXPECT_TRUE(marks(progress).empty());
  store_writable(progress);
  EXPECT_FALSE(progress.not_kept);
  EXPECT_TRUE(progress.held.empty());
  ASSERT_EQ(progress.writes.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<write::Marks>(progress.writes[0]));
  EXPECT_EQ(std::get<write::Draft>(progress.writes[1]).row.body, "Mostly");
  progress.writes.pop_back();
  EXPECT_EQ(marks(progress).size(), 1U);
}

TEST_F(ProgressTest, AStoreThatFailsLosesNoTickOfThisReview) {
  drop_tables();
  Progress progress = read_progress(store_);
  ASSERT_EQ(progress.errors.size(), 2u);
  EXPECT_TRUE(progress.errors[0].starts_with("could not read what you had already reviewed: "))
      << progress.errors[0];
  EXPECT_TRUE(progress.errors[1].starts_with("could not read what you had written before: "))
      << progress.errors[1];
  EXPECT_NE(progress.errors[0].find("marks"), std::string::npos) << progress.errors[0];
  progress.errors.clear();

  f_.key_all(progress, "/r");
  set_commit_read(progress, 0, true);
  set_file_read(progress, 1, 1, "src/lex.rs", true, {});
  set_hunk_read(progress, f_.parse_hunks[1], true, f_.parse_hunks);
  EXPECT_TRUE(is_commit_read(progress, 0));
  EXPECT_TRUE(is_file_read(progress, 1, 1, "src/lex.rs"));
  EXPECT_TRUE(is_key_read(progress, f_.parse_hunks[1]));
  land(progress);
  ASSERT_EQ(progress.errors.size(), 3u);
  for (const std::string& error : progress.errors) {
    EXPECT_TRUE(error.starts_with("could not record a mark: ")) << error;
  }
}

}  // namespace
}  // namespace drevik::progress
