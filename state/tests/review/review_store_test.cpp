// The remarks and marks of reviews over one real progress store: rows that cannot be read, two
// reviews at once, remarks filed before their commits are keyed, writes that fail, and what the
// person is told.

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "review/drafts.hpp"
#include "review/failing_store.hpp"
#include "review/stored_rows.hpp"
#include "review/window_script.hpp"

namespace drevik::test {
namespace {

using keymap::Action;

// One field of every stored row, sorted.
std::vector<std::string> stored_fields(const Store& store, std::string model::NoteRow::*field) {
  auto rows = store.open()->read_notes();
  EXPECT_TRUE(rows);
  std::vector<std::string> out;
  for (const auto& row : rows ? rows->rows : std::vector<model::NoteRow>{}) {
    out.push_back(row.*field);
  }
  std::ranges::sort(out);
  return out;
}

std::vector<std::string> stored_bodies(const Store& store) {
  return stored_fields(store, &model::NoteRow::body);
}

std::vector<std::string> bodies(const ReviewState& state) {
  std::vector<std::string> out;
  for (const auto& remark : state.remarks) {
    out.push_back(remark.body);
  }
  std::ranges::sort(out);
  return out;
}

std::vector<std::string> idents(const ReviewState& state) {
  std::vector<std::string> out;
  for (const auto& remark : state.remarks) {
    out.push_back(remark.ident);
  }
  return out;
}

void exec(const Store& store, std::string_view sql) {
  cache::Connection db = progress_db(store.dir);
  ASSERT_TRUE(db.execute(sql)) << sql;
}

// A remark on the commits of the picked run, filed with the submit key.
void remark_on(Window& w, std::size_t commit, std::string text) {
  (void)w.apply(ReviewChange::ClickCommit{commit, false});
  (void)w.key(Action::comment_commit);
  (void)w.apply(ReviewChange::DraftEdited{std::move(text)});
  (void)w.key(Action::submit);
  ASSERT_FALSE(w.state.draft);
}

void open_and_key(Window& w) {
  w.deliver("ResolveRevset");
  w.settle({"KeyCommit"});
}

void show_first_file(Window& w) {
  std::erase_if(w.asked, [](const Query& q) { return describe(q).starts_with("RenderDiff"); });
  (void)w.apply(ReviewChange::ClickFile{0});
  w.deliver("RenderDiff");
  ASSERT_NE(w.diff(), nullptr);
}

std::size_t index_of(const ReviewState& state, std::string_view body) {
  for (std::size_t i = 0; i < state.remarks.size(); ++i) {
    if (state.remarks[i].body == body) {
      return i;
    }
  }
  ADD_FAILURE() << "no remark " << body;
  return 0;
}

TEST(ReviewStore, TwoReviewsOverOneStoreKeepEachOthersRemarks) {
  Store store;
  Window a(Repo{"p"}, store.open());
  Window b(Repo{"p"}, store.open());
  open_and_key(a);
  open_and_key(b);
  remark_on(a, 0, "from a");
  remark_on(b, 0, "from b");
  remark_on(a, 0, "a again");
  remark_on(b, 1, "b elsewhere");
  EXPECT_EQ(stored_bodies(store),
            (std::vector<std::string>{"a again", "b elsewhere", "from a", "from b"}));
  // Each review took in what the other stored, under the ident it was stored with: a new
  // remark's ident is one no review has used, so one ident names one remark in both windows.
  EXPECT_EQ(bodies(a.state), (std::vector<std::string>{"a again", "from a", "from b"}));
  EXPECT_EQ(idents(a.state), (std::vector<std::string>{"c1", "c3", "c2"}));
  EXPECT_EQ(bodies(b.state), (std::vector<std::string>{"b elsewhere", "from a", "from b"}));
  EXPECT_EQ(idents(b.state), (std::vector<std::string>{"c2", "c1", "c4"}));

  // Neither review deletes what the other holds: a remark removed or edited in one stays in the
  // other, which writes it back with its next change of that scope.
  (void)b.apply(ReviewChange::RemoveRemark{index_of(b.state, "from b")});
  (void)b.apply(ReviewChange::RemoveRemark{index_of(b.state, "from b")});
  EXPECT_EQ(stored_bodies(store), (std::vector<std::string>{"a again", "b elsewhere", "from a"}));
  (void)a.apply(ReviewChange::ClickCommit{0, false});
  (void)a.apply(ReviewChange::EditRemark{index_of(a.state, "a again")});
  (void)a.apply(ReviewChange::DraftEdited{"a edited"});
  (void)a.key(Action::submit);
  EXPECT_EQ(stored_bodies(store),
            (std::vector<std::string>{"a edited", "b elsewhere", "from a", "from b"}));

  // A third review finds them all.
  Window c(Repo{"q"}, store.open());
  open_and_key(c);
  EXPECT_EQ(bodies(c.state),
            (std::vector<std::string>{"a edited", "b elsewhere", "from a", "from b"}));
}

// No ident stands twice among `idents`.
::testing::AssertionResult each_once(std::vector<std::string> idents) {
  std::ranges::sort(idents);
  if (const auto twice = std::ranges::adjacent_find(idents); twice != idents.end()) {
    return ::testing::AssertionFailure() << *twice << " twice in " << fmt::format("{}", idents);
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> stored_idents(const Store& store) {
  return stored_fields(store, &model::NoteRow::ident);
}

TEST(ReviewStore, TwoWindowsOnOneRangeNeverGiveOneIdentTwice) {
  // Each step files a remark in window a or b on commit 0 (or 1); "key" keys the window's
  // commits, until which its remarks wait unstored.
  const struct Case {
    const char* what;
    bool b_keyed_first;
    std::vector<std::pair<char, std::size_t>> steps;
  } cases[] = {
      {"turn about", true, {{'a', 0}, {'b', 0}, {'a', 0}, {'b', 0}}},
      {"one window files twice, then the other", true, {{'a', 0}, {'a', 0}, {'b', 0}, {'a', 0}}},
      {"b files before its commits are keyed", false, {{'b', 0}, {'a', 0}, {'a', 0}, {'k', 0}}},
      {"on two runs", true, {{'a', 0}, {'b', 1}, {'a', 1}, {'b', 0}}},
  };
  for (const Case& c : cases) {
    Store store;
    Window a(Repo{"p"}, store.open());
    Window b(Repo{"p"}, store.open());
    open_and_key(a);
    b.deliver("ResolveRevset");
    if (c.b_keyed_first) {
      b.settle({"KeyCommit"});
    }
    int n = 0;
    for (const auto& [who, commit] : c.steps) {
      if (who == 'k') {
        b.settle({"KeyCommit"});
        continue;
      }
      remark_on(who == 'a' ? a : b, commit, fmt::format("{} {}", who, ++n));
      EXPECT_TRUE(each_once(idents(a.state))) << c.what << " after step " << n;
      EXPECT_TRUE(each_once(idents(b.state))) << c.what << " after step " << n;
      EXPECT_TRUE(each_once(stored_idents(store))) << c.what << " after step " << n;
    }
    b.settle({"KeyCommit"});
    (void)b.apply(ReviewChange::ClickCommit{0, false});
    remark_on(b, 0, "last");
    EXPECT_TRUE(each_once(stored_idents(store))) << c.what;
    // The next review over the store prints each remark under an ident of its own.
    Window next(Repo{"q"}, store.open());
    open_and_key(next);
    (void)next.apply(ReviewChange::ClickCommit{1, false});
    EXPECT_TRUE(each_once(idents(next.state))) << c.what;
    EXPECT_EQ(next.state.remarks.size(), stored_idents(store).size()) << c.what;
  }
}

TEST(ReviewStore, WritesThatLandLateLoseNothingOfEitherWindow) {
  Store store;
  Window a(Repo{"p"}, store.open());
  open_and_key(a);
  // a's writes are on their way while it files, removes and writes on.
  a.hold_writes = true;
  remark_on(a, 0, "filed and removed");
  (void)a.apply(ReviewChange::RemoveRemark{index_of(a.state, "filed and removed")});
  (void)a.apply(ReviewChange::RemoveRemark{index_of(a.state, "filed and removed")});
  remark_on(a, 0, "from a");
  (void)a.apply(ReviewChange::SummaryEdited{"a's summary"});
  EXPECT_TRUE(stored_bodies(store).empty());

  // b opens before any of them landed, and files under the ident a gave its remark.
  Window b(Repo{"p"}, store.open());
  open_and_key(b);
  a.land();
  a.hold_writes = false;
  EXPECT_EQ(stored_bodies(store), (std::vector<std::string>{"from a"}));
  remark_on(b, 0, "from b");
  EXPECT_EQ(stored_bodies(store), (std::vector<std::string>{"from a", "from b"}));
  EXPECT_EQ(bodies(b.state), (std::vector<std::string>{"from a", "from b"}));
  EXPECT_TRUE(each_once(stored_idents(store)));
  EXPECT_TRUE(each_once(idents(b.state)));

  // a's next write takes b's remark in; a third window finds both and a's summary.
  remark_on(a, 0, "a again");
  EXPECT_EQ(bodies(a.state), (std::vector<std::string>{"a again", "from a", "from b"}));
  EXPECT_TRUE(each_once(idents(a.state)));
  EXPECT_TRUE(each_once(stored_idents(store)));
  Window c(Repo{"q"}, store.open());
  open_and_key(c);
  EXPECT_EQ(bodies(c.state), (std::vector<std::string>{"a again", "from a", "from b"}));
  EXPECT_EQ(c.state.summary, "a's summary");
}

TEST(ReviewStore, ARowThatCannotBeReadKeepsItsScopeAndLosesNoOtherRemark) {
  Store store;
  {
    Window w(Repo{"p"}, store.open());
    open_and_key(w);
    remark_on(w, 0, "first");
    remark_on(w, 1, "second");
    remark_on(w, 0, "third");
  }
  exec(store, "UPDATE notes SET start = -1 WHERE body = 'third'");

  Window w(Repo{"p"}, store.open());
  ASSERT_EQ(w.state.progress.errors.size(), 1U);
  EXPECT_EQ(w.state.progress.errors[0],
            "could not read 1 stored remark(s), kept as they are with the others on their "
            "commits: a stored remark's start is -1, outside 0 to 4294967295");
  EXPECT_EQ(w.state.last_remark_number, 3U);  // the unreadable c3 keeps its number
  open_and_key(w);
  EXPECT_EQ(bodies(w.state), (std::vector<std::string>{"first", "second"}));

  // A remark on the commit of the unreadable row is kept in memory and says why it is not
  // stored; the scope stays as it was. The other commit's scope is written as ever.
  remark_on(w, 0, "fourth");
  remark_on(w, 1, "fifth");
  EXPECT_EQ(w.state.remarks.back().ident, "c5");
  EXPECT_EQ(review::remark_store_note(w.state, index_of(w.state, "fourth")),
            "not stored: a remark stored before on these commits could not be read, so they are "
            "not written over");
  EXPECT_EQ(review::remark_store_note(w.state, index_of(w.state, "fifth")), std::nullopt);
  EXPECT_EQ(stored_bodies(store), (std::vector<std::string>{"fifth", "first", "second"}));
  auto broken = store.open()->read_notes();
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->unread.size(), 1U);
}

TEST(ReviewStore, AFailedWriteStandsWhereThePersonWorksAndIsTriedAgain) {
  Store store;
  auto failing = std::make_shared<FailingStore>(store.open());
  Window w(Repo{"p"}, failing);
  open_and_key(w);

  failing->fail_write();
  (void)w.key(Action::toggle_read);
  EXPECT_TRUE(progress::is_commit_read(w.state.progress, 0));  // in memory all the same
  EXPECT_EQ(review::bar_notice(w.state), "could not record a mark: database or disk is full");

  failing->fail_write();
  remark_on(w, 0, "kept");
  EXPECT_EQ(review::remark_store_note(w.state, 0), "not stored: database or disk is full");
  EXPECT_EQ(review::bar_notice(w.state), "could not write down a remark: database or disk is full");
  EXPECT_TRUE(stored_bodies(store).empty());

  // The next change writes the failed scope again.
  remark_on(w, 1, "later");
  EXPECT_EQ(review::remark_store_note(w.state, 0), std::nullopt);
  EXPECT_EQ(review::bar_notice(w.state), std::nullopt);
  EXPECT_EQ(stored_bodies(store), (std::vector<std::string>{"kept", "later"}));

  Window next(Repo{"q"}, store.open());
  open_and_key(next);
  EXPECT_EQ(bodies(next.state), (std::vector<std::string>{"kept", "later"}));
}

TEST(ReviewStore, ARemarkFiledBeforeItsCommitIsKeyedSaysWhereItStands) {
  Store store;
  Window w(Repo{"p"}, store.open());
  w.deliver("ResolveRevset");
  remark_on(w, 0, "early");
  remark_on(w, 1, "unkeyable");
  remark_on(w, 2, "too late");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(review::remark_store_note(w.state, i),
              "not stored yet: waiting for the keys of its commits")
        << i;
  }
  EXPECT_TRUE(stored_bodies(store).empty());

  w.deliver("KeyCommit p0");
  EXPECT_EQ(review::remark_store_note(w.state, 0), std::nullopt);
  EXPECT_EQ(stored_bodies(store), (std::vector<std::string>{"early"}));

  // Commit 1 has a file that could not be keyed, and keying reaches its limit there.
  w.state.keyed_files = review::max_keyed_files;
  EXPECT_EQ(w.deliver("KeyCommit p1", QueryResult::KeyCommit{1, {}, false}), (Lines{}));
  EXPECT_EQ(review::remark_store_note(w.state, 1),
            "cannot be stored: a file of its commits could not be keyed");
  EXPECT_EQ(review::remark_store_note(w.state, 2),
            "cannot be stored: keying stopped after 4000 files, before its commits were keyed");

  Window plain(Repo{"p"}, nullptr);
  plain.deliver("ResolveRevset");
  remark_on(plain, 0, "nowhere");
  EXPECT_EQ(review::remark_store_note(plain.state, 0), std::nullopt);  // warned at start-up
}

TEST(ReviewStore, KeyingWritesOnlyTheScopesThatChanged) {
  Store store;
  auto failing = std::make_shared<FailingStore>(store.open());
  Window w(Repo{"p"}, failing);
  w.deliver("ResolveRevset");
  remark_on(w, 2, "on the last");
  EXPECT_EQ(failing->scope_writes(), 0U);
  w.settle({"KeyCommit"});
  EXPECT_EQ(failing->scope_writes(), 1U);
  EXPECT_EQ(stored_bodies(store), (std::vector<std::string>{"on the last"}));

  // With a broken notes table keying says nothing; the one remark's write says it once.
  Window broken(Repo{"p"}, store.open());
  exec(store, "DROP TABLE notes");
  broken.deliver("ResolveRevset");
  remark_on(broken, 2, "unwritable");
  broken.settle({"KeyCommit"});
  ASSERT_EQ(broken.state.progress.errors.size(), 1U)
      << fmt::format("{}", fmt::join(broken.state.progress.errors, "\n"));
  EXPECT_TRUE(broken.state.progress.errors[0].starts_with("could not write down a remark: "))
      << broken.state.progress.errors[0];
}

TEST(ReviewStore, ADraftThatCannotBeFiledSaysWhyWhenSubmitted) {
  Store store;
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  show_first_file(w);

  // Blank, through the submit key, "Add remark" and "Submit review".
  (void)w.key(Action::comment_file);
  ASSERT_TRUE(w.state.draft);
  (void)w.apply(ReviewChange::DraftEdited{"  \n"});
  const std::string blank_file =
      "the open remark is empty, so the remark was not filed: write it, or cancel it";
  EXPECT_EQ(w.key(Action::submit), (Lines{}));
  EXPECT_EQ(review::bar_notice(w.state), blank_file);
  (void)w.apply(ReviewChange::FileDraft{});
  EXPECT_EQ(review::bar_notice(w.state), blank_file);
  EXPECT_EQ(w.apply(ReviewChange::Submit{}), (Lines{}));
  EXPECT_EQ(review::bar_notice(w.state),
            "the open remark is empty, so the review was not submitted: write it, or cancel it");

  // Typing takes the notice away; a whole-file draft behind the commits view says where it is.
  (void)w.apply(ReviewChange::DraftEdited{"about the file"});
  EXPECT_EQ(review::bar_notice(w.state), std::nullopt);
  (void)w.apply(ReviewChange::ShowCommits{});
  EXPECT_EQ(w.apply(ReviewChange::Submit{}), (Lines{}));
  EXPECT_EQ(review::bar_notice(w.state),
            "the open remark is about a file, but the commits are shown, so the review was not "
            "submitted: pick its file, or cancel it");
  show_first_file(w);
  EXPECT_EQ(review::bar_notice(w.state), std::nullopt);
  (void)w.apply(ReviewChange::Submit{});
  EXPECT_FALSE(w.state.draft);
  EXPECT_EQ(w.apply(ReviewChange::Submit{}), (Lines{"Submitted"}));
}

}  // namespace
}  // namespace drevik::test
