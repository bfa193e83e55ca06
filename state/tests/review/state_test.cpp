/*
 * Checks what a review's state holds the moment it is made, with and without a progress store
 * behind it. The first test passes no store and compares the fields with their starting values.
 * The second fills a real notebook database in a temporary folder, wraps it as a store and checks
 * what the new state took from it. Both look at the returned effects too, since opening must ask
 * for one thing and no more.
 */
#include "review/state.hpp"

#include <gtest/gtest.h>

#include "support/notebook.hpp"
#include "support/temp_dir.hpp"

namespace drevik::review {
namespace {

// The scope is built from the ident before the ident is moved into the row; the other way round it
// could lose its text. "c3" gives scope "scope:c3".
cache::NoteRow stored(std::string ident) {
  cache::NoteRow row;
  row.scope = "scope:" + ident;
  row.ident = std::move(ident);
  row.body = "a remark";
  return row;
}

TEST(ReviewStateTest, ANewStateAsksOnlyForTheRevset) {
  const keymap::KeyMap keymap =
      keymap::build_keymap(config::KeyStyle::Emacs, config::EditStyle::Emacs, {}).keymap;
  // Runs once with no revset and once with "main..@"; either must reach both the state and the
  // query unchanged.
  for (const std::optional<std::string>& revset :
       {std::optional<std::string>(), std::optional<std::string>("main..@")}) {
    const ReviewStart start = new_review_state(keymap, View::Split, revset, nullptr);
    EXPECT_EQ(start.effects, (std::vector<Effect>{Effect::RunQuery{Query::ResolveRevset{revset}}}));
    const ReviewState& s = start.state;
    EXPECT_EQ(s.revset, revset);
    EXPECT_EQ(s.view, View::Split);
    EXPECT_EQ(s.keymap, keymap);
    // Every other field as a review starts.
    EXPECT_EQ(s.selected_file, std::nullopt);
    EXPECT_EQ(std::tuple(s.run_first, s.run_last, s.commit_cursor, s.diff_cursor, s.remark_cursor),
              std::tuple(0u, 0u, 0u, 0u, 0u));
    EXPECT_EQ(s.kept_cursor, std::nullopt);
    EXPECT_TRUE(s.diff_rows.empty());
    EXPECT_TRUE(s.unfolded.empty());
    EXPECT_EQ(std::tuple(s.wrap, s.nav_shown, s.review_shown, s.one_sided),
              std::tuple(false, true, true, false));
    EXPECT_EQ(s.picture_mode, PictureMode::SideBySide);
    EXPECT_EQ(s.focus, Panel::CommitsPanel);
    EXPECT_EQ(s.blend, 50);
    EXPECT_TRUE(std::holds_alternative<FileList::Idle>(s.file_list));
    EXPECT_EQ(s.summary, "");
    EXPECT_TRUE(s.remarks.empty());
    EXPECT_EQ(s.last_remark_number, 0u);
    EXPECT_EQ(s.decision, Decision::Comment);
    EXPECT_EQ(s.search, SearchState{});
    // The read set is dereferenced, so it must exist even though no store was given.
    EXPECT_TRUE(s.progress.read->empty());
    EXPECT_TRUE(s.progress.errors.empty());
    EXPECT_EQ(s.draft, std::nullopt);
    EXPECT_EQ(s.pending_target, PendingTarget{});
    EXPECT_TRUE(std::holds_alternative<FileView::None>(s.file_view));
    EXPECT_TRUE(std::holds_alternative<CommitList::Resolving>(s.commit_list));
    EXPECT_EQ(s.pending_leader, std::nullopt);
    EXPECT_EQ(std::tuple(s.span_generation, s.file_generation, s.keyed_files),
              std::tuple(0u, 0u, 0u));
    EXPECT_EQ(s.selection, (Selection{0, 0, std::nullopt, true}));
    EXPECT_EQ(s.unread_step, UnreadStep::NoStep);
  }
}

TEST(ReviewStateTest, TheStoreGivesTheReadKeysAndTheLastRemarkNumberOfEveryRepository) {
  test::TempDir dir;
  cache::Connection db = test::progress_db(dir);
  const std::vector<cache::NoteRow> mine = {stored("c3"), stored("c12")};
  // The highest number sits under the other repository and is 2^32, one more than 32 bits can
  // hold, so a narrower counter would fail here.
  const std::vector<cache::NoteRow> theirs = {stored("c2"), stored("d40"), stored("c"),
                                              stored("c4294967296")};
  const cache::MarkChange mark{"v2:read", cache::MarkKind::File, true};
  ASSERT_TRUE(cache::save_scope_notes(db, "scope:mine", "/repo/mine", mine).has_value());
  ASSERT_TRUE(cache::save_scope_notes(db, "scope:theirs", "/repo/theirs", theirs).has_value());
  ASSERT_TRUE(cache::set_marks(db, std::span(&mark, 1), "/repo/theirs").has_value());
  // The connection is moved into the notebook, so every row and mark has to be saved before this.
  std::shared_ptr<model::ProgressStore> store =
      std::make_shared<cache::NotebookStore>(std::make_shared<cache::Notebook>(std::move(db)));

  const ReviewStart start = new_review_state({}, View::Auto, std::nullopt, store);
  EXPECT_EQ(start.state.last_remark_number, 4294967296u);
  // Two rows of one repository and four of the other: idents such as "c" and "d40" still count as
  // notes.
  EXPECT_EQ(start.state.progress.notes.size(), 6u);
  EXPECT_TRUE(start.state.progress.read->contains("v2:read"));
  EXPECT_EQ(start.state.progress.store, store);
  EXPECT_EQ(start.effects.size(), 1u);
}

}  // namespace
}  // namespace drevik::review
