/*
 * Exercises the SQLite store of review progress: marks, notes, drafts, the origins of scopes and
 * trust rows. The fixture gives each of its tests a new database; the store's functions do the
 * work under test, and raw SQL sets times back, plants odd values or reads columns directly. Much
 * turns on `seen`, a time in seconds that writes and touches refresh and that pruning goes by.
 * Triggers that refuse chosen rows play the part of failing writes, to show that a change of
 * several rows happens whole or not at all.
 */
#include "cache/notebook.hpp"

#include <algorithm>
#include <regex>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace drevik::cache {
namespace {

class NotebookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_progress_db(dir_.path() / "progress.db");
    ASSERT_TRUE(opened.has_value()) << opened.error().one_line();
    db_ = std::move(*opened);
  }

  // A failed assertion ends only this helper. The calling test is marked as failed but runs on, so
  // later failures may merely follow from the first one printed.
  void exec(std::string_view sql) {
    auto done = db_.execute(sql);
    ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().one_line();
  }

  // The first column of every row of a query, as text.
  std::vector<std::string> column(std::string_view sql) {
    std::vector<std::string> values;
    auto select = db_.prepare(sql);
    EXPECT_TRUE(select.has_value()) << sql;
    // An error ends the loop just as the last row does, so a query that breaks midway shows up as
    // too few values in the caller's comparison.
    while (select && select->step().value_or(false)) {
      // NULL becomes "-" to keep it apart from an empty text; the tests of `sent` rely on this to
      // recognise a note that was not sent.
      values.push_back(select->column_type(0) == SQLITE_NULL ? "-" : select->column_text(0));
    }
    return values;
  }

  // Makes SQLite refuse any write to `table` whose `field` is 'bad'.
  void refuse_bad(std::string_view table, std::string_view field, std::string_view when) {
    // ABORT undoes the refused statement but leaves an open transaction and its earlier changes in
    // place. Those disappear only if the store rolls back itself, and that is what the tests using
    // this trigger check.
    exec(
        fmt::format("CREATE TRIGGER refuse_{0}_{2} BEFORE {2} ON {0} WHEN NEW.{1} = 'bad' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                    table, field, when));
  }

  // Declared before the connection so that it is destroyed after it, while the database file is no
  // longer held by this fixture.
  test::TempDir dir_;
  Connection db_;
};

// The scope set here must never reach the database: saving files a note under the scope passed to
// the call. The other fields keep their defaults.
NoteRow note(std::string ident, std::string body) {
  NoteRow row;
  row.scope = "ignored";
  row.ident = std::move(ident);
  row.body = std::move(body);
  return row;
}

TEST_F(NotebookTest, MarksAreSetClearedReadAndTouched) {
  const std::vector<MarkChange> first = {
      {"k1", MarkKind::File, true}, {"k2", MarkKind::Hunk, true}, {"k3", MarkKind::Line, true}};
  ASSERT_TRUE(set_marks(db_, first, "repo-a").has_value());
  // With every time at 0, a row with a later time must have been written by the next call.
  exec("UPDATE marks SET seen = 0");
  // Setting an existing mark keeps its first kind; clearing one that is absent is fine.
  const std::vector<MarkChange> second = {{"k1", MarkKind::Commit, true},
                                          {"k3", MarkKind::Line, false},
                                          {"never", MarkKind::Line, false},
                                          {"k4", MarkKind::Message, true}};
  // k1 keeps its kind, file, but takes the new repository and a new time. k2 is not in the list,
  // so it stays with repo-a and at 0.
  ASSERT_TRUE(set_marks(db_, second, "repo-b").has_value());
  EXPECT_EQ(
      column("SELECT key || ' ' || kind || ' ' || repo || ' ' || (seen > 0) FROM marks "
             "ORDER BY key"),
      (std::vector<std::string>{"k1 file repo-b 1", "k2 hunk repo-a 0", "k4 message repo-b 1"}));
  auto keys = read_mark_keys(db_);
  ASSERT_TRUE(keys.has_value());
  EXPECT_EQ(*keys, (std::unordered_set<std::string>{"k1", "k2", "k4"}));

  exec("UPDATE marks SET seen = 0");
  const std::vector<std::string> touched = {"k2", "unknown"};
  // Touching a key that is not stored succeeds and adds no row for it.
  ASSERT_TRUE(touch_marks(db_, touched).has_value());
  EXPECT_EQ(column("SELECT key FROM marks WHERE seen > 0"), std::vector<std::string>{"k2"});
  // An empty list of changes is a success, not an error.
  EXPECT_TRUE(set_marks(db_, {}, "r").has_value());
}

TEST_F(NotebookTest, FailedWritesLeaveTheStoreAsItWas) {
  ASSERT_TRUE(set_marks(db_, std::vector<MarkChange>{{"old", MarkKind::File, true}}, "r"));
  const std::vector<NoteRow> stored = {note("c1", "first"), note("c2", "second")};
  ASSERT_TRUE(save_scope_notes(db_, "scope", "r", stored).has_value());
  refuse_bad("marks", "key", "INSERT");
  refuse_bad("notes", "ident", "INSERT");
  exec(
      "CREATE TRIGGER refuse_stamp BEFORE UPDATE OF sent ON notes WHEN NEW.ident = 'c2' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  // The refused key stands last, so that adding new1 and clearing old come before the failure when
  // the list is worked through in order. Both have to be undone: old must still be there and new1
  // must not.
  const std::vector<MarkChange> marks = {{"new1", MarkKind::File, true},
                                         {"old", MarkKind::File, false},
                                         {"bad", MarkKind::File, true}};
  EXPECT_FALSE(set_marks(db_, marks, "r").has_value());
  EXPECT_EQ(column("SELECT key FROM marks"), std::vector<std::string>{"old"});

  // Here too a good note precedes the refused one. Neither c3 nor the removal of c1 and c2 may
  // last, or a failed save would cost the user the notes already stored.
  const std::vector<NoteRow> replacement = {note("c3", "new"), note("bad", "x")};
  EXPECT_FALSE(save_scope_notes(db_, "scope", "r", replacement).has_value());
  EXPECT_EQ(column("SELECT ident FROM notes ORDER BY ident"),
            (std::vector<std::string>{"c1", "c2"}));

  // The trigger lets the stamp on c1 through and refuses the one on c2, so c1 must lose its stamp
  // again.
  const std::vector<SentNote> sent = {{"c1", "first"}, {"c2", "second"}};
  EXPECT_FALSE(mark_notes_sent(db_, "r", sent).has_value());
  EXPECT_EQ(column("SELECT sent FROM notes ORDER BY ident"), (std::vector<std::string>{"-", "-"}));
}

TEST_F(NotebookTest, ScopeNotesAreReplacedAndReadBack) {
  NoteRow full;
  full.scope = "not stored";
  full.ident = "c1";
  full.path = "src/a.rs";
  full.side = "new";
  full.start = 3;
  // The largest 32-bit unsigned value does not fit a signed 32-bit integer, so it would come back
  // changed if it were bound or read as one.
  full.finish = 4294967295u;
  full.quoted = "> line";
  full.body = "why \xE2\x82\xAC";
  full.sent = "2026-03-01T09:05:00Z";
  // A note with an empty body is stored like any other, which is why three rows are expected
  // below. A draft with an empty body is removed instead.
  const std::vector<NoteRow> rows = {full, note("c2", "")};
  ASSERT_TRUE(save_scope_notes(db_, "s1", "r", rows).has_value());
  ASSERT_TRUE(save_scope_notes(db_, "s2", "r", std::vector{note("c9", "other")}).has_value());
  ASSERT_TRUE(save_scope_notes(db_, "s1", "r", rows).has_value());  // replaces, no duplicates

  auto read = read_notes(db_);
  ASSERT_TRUE(read.has_value()) << read.error().one_line();
  ASSERT_EQ(read->rows.size(), 3u);
  EXPECT_TRUE(read->unread.empty());
  // Only the scope may differ from what was passed in; comparing the whole row covers the optional
  // fields and the non-ASCII body as well.
  auto expected = full;
  expected.scope = "s1";
  EXPECT_NE(std::find(read->rows.begin(), read->rows.end(), expected), read->rows.end());
  auto scope = read_scope_notes(db_, "s2");
  ASSERT_TRUE(scope.has_value()) << scope.error().one_line();
  EXPECT_EQ(scope->rows.size(), 1u);
  EXPECT_EQ(scope->rows.front().ident, "c9");

  // Saving an empty list clears the scope. The notes go although another repository is named,
  // since the replacement goes by scope alone.
  ASSERT_TRUE(save_scope_notes(db_, "s1", "other repo", {}).has_value());
  EXPECT_EQ(column("SELECT ident FROM notes"), std::vector<std::string>{"c9"});
}

// A draft's place is its scope, kind, path, lines and ident: a second save there replaces the
// first, an empty body removes it, and clearing a scope leaves the others.
TEST_F(NotebookTest, DraftsAreKeptAtTheirPlaceUntilTheirScopeIsCleared) {
  // This draft and the next differ only in ident, which is enough to give them separate places.
  // Emptying one later must not disturb the other.
  const DraftRow line{"s1", "new", "src/a.rs", 3, 4294967295u, "", "half \xE2\x82\xAC"};
  DraftRow edit = line;
  edit.ident = "c2";
  const DraftRow summary{.scope = "s1", .kind = "summary", .body = "Fine."};
  const DraftRow other{.scope = "s2", .kind = "decision", .body = "approve"};
  for (const DraftRow& row : {line, edit, summary, other}) {
    ASSERT_TRUE(save_draft(db_, row, "r").has_value());
  }
  DraftRow typed_on = line;
  typed_on.body = "half a thought";
  ASSERT_TRUE(save_draft(db_, typed_on, "r").has_value());
  DraftRow emptied = edit;
  emptied.body.clear();
  ASSERT_TRUE(save_draft(db_, emptied, "r").has_value());

  auto read = read_drafts(db_);
  ASSERT_TRUE(read.has_value()) << read.error().one_line();
  // The line's draft was the first one saved, but after its replacement it is read last. The
  // emptied one is gone altogether.
  EXPECT_EQ(*read, (std::vector<DraftRow>{summary, other, typed_on}));

  // Scope s3 holds no drafts, and clearing it is no error.
  ASSERT_TRUE(clear_drafts(db_, std::vector<std::string>{"s1", "s3"}).has_value());
  EXPECT_EQ(read_drafts(db_).value_or(std::vector<DraftRow>{}), std::vector<DraftRow>{other});
}

TEST_F(NotebookTest, OriginsAreReplacedByScopeAndReadInCommitOrder) {
  const ScopeOrigin one{
      "s1", "r", "main..HEAD", {{"aaa1", "aaa", "Add a"}, {"bbb2", "bbb", "B\x1f"}}};
  const ScopeOrigin two{"s2", "r", "@", {{"ccc3", "ccc", "C"}}};
  ScopeOrigin one_again = one;
  one_again.commits = {{"ddd4", "ddd", "Add a"}};
  for (const ScopeOrigin& origin : {one, two, one_again}) {
    ASSERT_TRUE(save_origin(db_, origin).has_value());
  }
  auto read = read_origins(db_);
  ASSERT_TRUE(read.has_value()) << read.error().one_line();
  // The second save for s1 replaces its whole commit list, so neither earlier commit is left. It
  // is also read before s2, although it was the last one saved.
  EXPECT_EQ(*read, (std::vector<ScopeOrigin>{one_again, two}));
}

// A store written by a build that kept no origins opens with every row it held, and takes them.
TEST(NotebookUpgrade, AStoreWithoutOriginsKeepsItsRows) {
  test::TempDir dir;
  const auto path = dir.path() / "progress.db";
  {
    // The surrounding block lets go of this connection before the store is opened on the same
    // path.
    auto old = Connection::open(path);
    ASSERT_TRUE(old.has_value());
    // The schema table gives each part a version of its own and has no entry for origins, which is
    // what sets this older layout apart.
    for (const char* sql :
         {"CREATE TABLE schema (name TEXT PRIMARY KEY, version INTEGER NOT NULL)",
          "INSERT INTO schema VALUES ('marks', 1), ('notes', 1), ('trust', 1), ('drafts', 1)",
          "CREATE TABLE marks (key TEXT PRIMARY KEY, kind TEXT NOT NULL DEFAULT '', repo TEXT NOT "
          "NULL DEFAULT '', seen INTEGER NOT NULL DEFAULT 0)",
          "CREATE TABLE notes (row INTEGER PRIMARY KEY, scope TEXT NOT NULL DEFAULT '', ident TEXT "
          "NOT NULL DEFAULT '', path TEXT, side TEXT, start INTEGER NOT NULL DEFAULT 0, finish "
          "INTEGER NOT NULL DEFAULT 0, quoted TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT "
          "'', repo TEXT NOT NULL DEFAULT '', seen INTEGER NOT NULL DEFAULT 0, sent TEXT)",
          "CREATE TABLE drafts (scope TEXT NOT NULL DEFAULT '', kind TEXT NOT NULL DEFAULT '', "
          "path "
          "TEXT NOT NULL DEFAULT '', start INTEGER NOT NULL DEFAULT 0, finish INTEGER NOT NULL "
          "DEFAULT 0, ident TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '', repo TEXT NOT "
          "NULL DEFAULT '', seen INTEGER NOT NULL DEFAULT 0)"}) {
      ASSERT_TRUE(old->execute(sql).has_value()) << sql;
    }
    // The rows carry the present time because the default `seen` of 0 would make them far older
    // than the ninety days that pruning allows.
    const std::string now = std::to_string(unix_now());
    ASSERT_TRUE(old->execute("INSERT INTO marks VALUES ('k1', 'file', 'r', " + now + ")"));
    ASSERT_TRUE(
        old->execute("INSERT INTO notes (scope, ident, body, repo, seen) VALUES ('s1', "
                     "'c1', 'keep me', 'r', " +
                     now + ")"));
    ASSERT_TRUE(
        old->execute("INSERT INTO drafts (scope, kind, body, repo, seen) VALUES ('s1', "
                     "'summary', 'so far', 'r', " +
                     now + ")"));
  }
  auto opened = open_progress_db(path);
  ASSERT_TRUE(opened.has_value()) << opened.error().one_line();
  // A failed read falls back to an empty set, so it shows as a mismatch here instead of ending the
  // test.
  EXPECT_EQ(read_mark_keys(*opened).value_or(std::unordered_set<std::string>{}),
            std::unordered_set<std::string>{"k1"});
  const auto notes = read_notes(*opened);
  ASSERT_TRUE(notes.has_value());
  ASSERT_EQ(notes->rows.size(), 1u);
  EXPECT_EQ(notes->rows[0].body, "keep me");
  EXPECT_EQ(read_drafts(*opened).value_or(std::vector<DraftRow>{}),
            (std::vector<DraftRow>{{.scope = "s1", .kind = "summary", .body = "so far"}}));
  const ScopeOrigin origin{"s1", "r", "@", {{"aaa1", "aaa", "A"}}};
  // Saving and reading an origin works only if opening the old database gave it a place to keep
  // one.
  ASSERT_TRUE(save_origin(*opened, origin).has_value());
  EXPECT_EQ(read_origins(*opened).value_or(std::vector<ScopeOrigin>{}),
            std::vector<ScopeOrigin>{origin});
}

TEST_F(NotebookTest, ReadingRemarksCountsAsSeeingThem) {
  ASSERT_TRUE(save_scope_notes(db_, "s", "r", std::vector{note("c1", "b")}).has_value());
  exec("UPDATE notes SET seen = 0");
  // Taken before the read, so the comparison holds even if the clock moves on to the next second
  // in between.
  const auto before = unix_now();
  ASSERT_TRUE(read_notes(db_).has_value());
  EXPECT_EQ(column(fmt::format("SELECT seen >= {} FROM notes", before)),
            std::vector<std::string>{"1"});
}

TEST_F(NotebookTest, AnUnreadableRemarkIsSetAsideAndTheOthersAreRead) {
  struct Case {
    const char* what;
    const char* change;
    const char* reason;
  };
  // SQLite lets a column hold a value of another type than it declares: 'x' stays a text and 2.5 a
  // fraction in an INTEGER column. The reader therefore has to check type and range itself. The
  // accepted lines run from 0 to 4294967295, so -1 and 4294967296 lie just outside.
  const Case cases[] = {
      {"negative start", "start = -1", "a stored remark's start is -1, outside 0 to 4294967295"},
      {"finish too large", "finish = 4294967296",
       "a stored remark's finish is 4294967296, outside 0 to 4294967295"},
      {"start not a number", "start = 'x'", "a stored remark's start is not a whole number"},
      {"finish a fraction", "finish = 2.5", "a stored remark's finish is not a whole number"},
      {"body of bytes", "body = x'00ff'", "a stored remark's body is not text"},
      {"side of bytes", "side = x'6e6577'", "a stored remark's side is not text"},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty table, so that only its own damage can be reported.
    exec("DELETE FROM notes");
    ASSERT_TRUE(
        save_scope_notes(db_, "s1", "r", std::vector{note("c1", "kept"), note("c2", "odd")}));
    ASSERT_TRUE(save_scope_notes(db_, "s2", "r", std::vector{note("c3", "other")}));
    exec(fmt::format("UPDATE notes SET {} WHERE ident = 'c2'", c.change));
    // Both readers must set the same note aside. They differ only in c3, which belongs to s2 and
    // so appears when all scopes are read.
    for (const auto& [scope, read] :
         {std::pair{"all", read_notes(db_)}, std::pair{"s1", read_scope_notes(db_, "s1")}}) {
      ASSERT_TRUE(read.has_value()) << c.what << " " << scope;
      std::vector<std::string> idents;
      for (const NoteRow& row : read->rows) {
        idents.push_back(row.ident);
      }
      // The order of the rows is not under test here, so they are sorted before the comparison.
      std::ranges::sort(idents);
      const std::vector<std::string> expected = std::string_view(scope) == "all"
                                                    ? std::vector<std::string>{"c1", "c3"}
                                                    : std::vector<std::string>{"c1"};
      EXPECT_EQ(idents, expected) << c.what << " " << scope;
      // Exactly one note is reported, with its scope, its ident and a reason that names the field,
      // so the damaged row can be found again.
      EXPECT_EQ(read->unread, (std::vector{UnreadNote{"s1", "c2", c.reason}}))
          << c.what << " " << scope;
    }
  }
}

TEST_F(NotebookTest, SentStampsOnlyUnsentRemarksOfTheRepository) {
  ASSERT_TRUE(save_scope_notes(db_, "s1", "r", std::vector{note("c1", "a"), note("c2", "b")}));
  ASSERT_TRUE(save_scope_notes(db_, "s2", "elsewhere", std::vector{note("c1", "c")}));
  // A stamp that is already there must survive, so a note printed twice keeps the time of its
  // first sending.
  exec("UPDATE notes SET sent = 'earlier' WHERE ident = 'c2'");
  const std::vector<SentNote> printed = {{"c1", "a"}, {"c2", "b"}};
  ASSERT_TRUE(mark_notes_sent(db_, "r", printed).has_value());
  // Sorted by scope and ident, the rows are c1 and c2 of s1 and then c1 of s2: newly stamped,
  // stamped before, and left alone because its repository is another.
  const auto sent = column("SELECT sent FROM notes ORDER BY scope, ident");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_TRUE(std::regex_match(sent[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << sent[0];
  EXPECT_EQ(sent[1], "earlier");
  EXPECT_EQ(sent[2], "-");
}

TEST_F(NotebookTest, SentStampsOnlyTheRemarkThatWasPrinted) {
  // Two reviews of one repository at once both numbered a remark c8.
  ASSERT_TRUE(save_scope_notes(db_, "mine", "r", std::vector{note("c8", "printed")}));
  ASSERT_TRUE(save_scope_notes(db_, "theirs", "r", std::vector{note("c8", "still a draft")}));
  // The body goes along with the ident because an ident is not unique within a repository.
  // Matching on c8 alone would stamp both notes and pass off an unsent one as sent.
  const std::vector<SentNote> printed = {{"c8", "printed"}};
  ASSERT_TRUE(mark_notes_sent(db_, "r", printed).has_value());
  const auto sent = column("SELECT sent FROM notes ORDER BY scope");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0], "-");
  EXPECT_EQ(sent[1], "-");
}

TEST_F(NotebookTest, PruneDeletesRowsUnseenForNinetyDays) {
  // Ninety days are 90 * 86400 = 7776000 seconds. In each table one row lies exactly on that limit
  // and stays, while the other is a second older and goes.
  const std::int64_t now = 100'000'000;
  for (const char* table : {"marks", "trust"}) {
    exec(fmt::format("INSERT INTO {0} (key, seen) VALUES ('kept', {1}), ('gone', {2})", table,
                     now - 7776000, now - 7776001));
  }
  exec(fmt::format("INSERT INTO notes (ident, seen) VALUES ('kept', {}), ('gone', {})",
                   now - 7776000, now - 7776001));
  exec(fmt::format("INSERT INTO drafts (body, seen) VALUES ('kept', {}), ('gone', {})",
                   now - 7776000, now - 7776001));
  // An old origin stays while a row of its scope does.
  exec(fmt::format(
      "INSERT INTO origins (scope, seen) VALUES ('kept', {0}), ('gone', {1}), ('', {1})",
      now - 7776000, now - 7776001));
  ASSERT_TRUE(prune_progress(db_, now).has_value());
  // Two origins are past the limit, but only 'gone' is deleted. The notes and drafts above were
  // added without a scope and so belong to the empty one, where the kept rows hold its old origin
  // in place.
  EXPECT_EQ(column("SELECT scope FROM origins ORDER BY scope"),
            (std::vector<std::string>{"", "kept"}));
  EXPECT_EQ(column("SELECT body FROM drafts"), std::vector<std::string>{"kept"});
  EXPECT_EQ(column("SELECT key FROM marks"), std::vector<std::string>{"kept"});
  EXPECT_EQ(column("SELECT ident FROM notes"), std::vector<std::string>{"kept"});
  EXPECT_EQ(column("SELECT key FROM trust"), std::vector<std::string>{"kept"});
}

TEST_F(NotebookTest, TrustRowsAreGrantedCheckedAndRevoked) {
  // Touching reports whether the row exists. A missing row is a plain false, not an error, and is
  // not created by asking.
  auto absent = touch_trust_row(db_, "t");
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(*absent);
  ASSERT_TRUE(insert_trust_row(db_, "t", "/r/a.toml", "/r").has_value());
  // A second grant under the same key takes the new path but keeps the first repository, and there
  // is still one row.
  ASSERT_TRUE(insert_trust_row(db_, "t", "/r/b.toml", "/other").has_value());
  EXPECT_EQ(column("SELECT path || ' ' || repo FROM trust"),
            std::vector<std::string>{"/r/b.toml /r"});
  exec("UPDATE trust SET seen = 0");
  auto present = touch_trust_row(db_, "t");
  ASSERT_TRUE(present.has_value());
  EXPECT_TRUE(*present);
  EXPECT_EQ(column("SELECT seen > 0 FROM trust"), std::vector<std::string>{"1"});
  ASSERT_TRUE(delete_trust_row(db_, "t").has_value());
  // Revoking a grant that is already gone succeeds, so callers need not check for it first.
  ASSERT_TRUE(delete_trust_row(db_, "t").has_value());
  EXPECT_TRUE(column("SELECT key FROM trust").empty());
}

TEST(OpenProgressStore, FindsItsFolder) {
  test::TempDir home;
  const std::string root = home.path().string();
  {
    // An empty XDG_STATE_HOME counts as unset, and the store goes to .local/state under HOME.
    test::ScopedEnv env{{"XDG_STATE_HOME", ""}, {"HOME", root}};
    ASSERT_TRUE(open_progress_store().has_value());
    EXPECT_TRUE(std::filesystem::exists(home.path() / ".local/state/drevik/progress.db"));
  }
  {
    // With XDG_STATE_HOME given, HOME is not needed at all.
    test::ScopedEnv env{{"XDG_STATE_HOME", root + "/state"}, {"HOME", std::nullopt}};
    ASSERT_TRUE(open_progress_store().has_value());
    EXPECT_TRUE(std::filesystem::exists(home.path() / "state/drevik/progress.db"));
  }
  {
    test::ScopedEnv env{{"XDG_STATE_HOME", ""}, {"HOME", std::nullopt}};
    auto store = open_progress_store();
    // With neither variable to go by, opening fails with a message rather than choosing a folder
    // of its own.
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error().message,
              "neither XDG_STATE_HOME nor HOME is set, so there is nowhere to keep progress");
  }
}

}  // namespace
}  // namespace drevik::cache
