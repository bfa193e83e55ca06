// Moving through a review, drafts and remarks, ticking off, and the find bar, each as a short
// script over the three-commit fixture.

#include <gtest/gtest.h>

#include "review/submit_key.hpp"

#include <functional>

#include "diff_fixtures.hpp"
#include "regex/regex.hpp"
#include "review/actions.hpp"
#include "review/cursors.hpp"
#include "review/drafts.hpp"
#include "review/search.hpp"
#include "review/window_script.hpp"

namespace drevik::test {
namespace {

using keymap::Action;
using keymap::KeyPress;
using keymap::NamedKey;
using review::Panel;
using Side = records::Side;

// A review with the revset and every commit keyed.
struct Keyed : Window {
  explicit Keyed(const Store& store) : Window(Repo{"p"}, store.open()) {
    deliver("ResolveRevset");
    settle({"KeyCommit"});
  }

  // Shows listed file `index` of the run.
  void show(std::size_t index) {
    std::erase_if(asked, [](const Query& q) { return describe(q).starts_with("RenderDiff"); });
    (void)apply(ReviewChange::ClickFile{index});
    const auto* files = std::get_if<review::FileList::Listed>(&state.file_list);
    ASSERT_NE(files, nullptr);
    deliver(fmt::format("RenderDiff {}..{} {}", repo.id(state.run_first), repo.id(state.run_last),
                        files->files.at(index).path));
    ASSERT_NE(diff(), nullptr);
  }

  // Delivers a made diff as the answer to the render asked last.
  void show_made(model::FileDiff made) {
    (void)apply(ReviewChange::ClickFile{0});
    deliver("RenderDiff",
            QueryResult::RenderDiff{state.file_generation,
                                    std::make_shared<const model::FileDiff>(std::move(made))});
    ASSERT_NE(diff(), nullptr);
  }
};

// A file whose rows leave content out (cut at the row limit, binary, too large) is read only by
// its own tick, and counts as never shown until then.
TEST(ReviewSteps, ACutFileIsReadOnlyByItsOwnTick) {
  Store store;
  Keyed w(store);
  EXPECT_EQ(review::never_shown_files(w.state), 3U) << "lex.cc, parse.cc and README";
  w.show(0);
  model::FileDiff cut = *w.diff();
  ASSERT_FALSE(cut.hunks.empty());
  cut.cut = true;
  Keyed c(store);
  c.show_made(cut);
  c.state.focus = Panel::DiffPanel;
  EXPECT_EQ(review::never_shown_files(c.state), 3U) << "shown, but not whole";
  for (std::size_t h = 0; h < cut.hunks.size(); ++h) {
    (void)c.apply(ReviewChange::TickOff{review::TickTarget::Hunk, h});
    EXPECT_TRUE(progress::is_key_read(c.state.progress, cut.hunks[h]));
  }
  EXPECT_FALSE(progress::is_file_read(c.state.progress, 0, 0, "src/lex.cc"))
      << "every hunk shown is read, not the file";
  (void)c.apply(ReviewChange::TickOff{review::TickTarget::File, 0});
  EXPECT_TRUE(progress::is_file_read(c.state.progress, 0, 0, "src/lex.cc"));
  EXPECT_EQ(review::never_shown_files(c.state), 2U);
  // The same file whole: its last hunk reads it.
  EXPECT_EQ(review::never_shown_files(w.state), 2U);
}

TEST(ReviewSteps, RunsFilesFoldsAndPanels) {
  Store store;
  Keyed w(store);
  // Shift-clicks never cross row 1, which is not linked to row 0.
  struct Extend {
    std::size_t anchor, row, first, last;
  };
  for (const Extend& c :
       {Extend{0, 2, 0, 0}, Extend{1, 2, 1, 2}, Extend{2, 0, 1, 2}, Extend{2, 1, 1, 2}}) {
    (void)w.apply(ReviewChange::ClickCommit{c.anchor, false});
    (void)w.apply(ReviewChange::ClickCommit{c.row, true});
    EXPECT_EQ(std::pair(w.state.run_first, w.state.run_last), std::pair(c.first, c.last))
        << c.anchor << c.row;
    EXPECT_EQ(w.state.commit_cursor, c.anchor);
  }
  // In the commits panel: row_up leaves a run for the commit before it; page_down goes to the last.
  EXPECT_EQ(w.key(Action::row_up),
            (Lines{"Reveal commits", "Reveal files", "RenderNext src/lex.cc"}));
  EXPECT_EQ(w.state.run_last, 0U);
  (void)w.key(Action::page_down);
  EXPECT_EQ(w.state.run_first, 2U);

  // file_next on the last file renders it again; file_prev on the first shows the commits.
  (void)w.apply(ReviewChange::ClickCommit{1, false});
  (void)w.apply(ReviewChange::ClickFile{1});
  EXPECT_EQ(w.key(Action::file_next), (Lines{"Reveal files", "RenderDiff p1..p1 README"}));
  (void)w.apply(ReviewChange::ClickFile{0});
  EXPECT_EQ(w.key(Action::file_prev), (Lines{"Reveal files", "RenderNext src/parse.cc"}));
  EXPECT_FALSE(w.state.selected_file);

  // Past the last unread hunk, unread_next goes on to the next unread file, on its first hunk.
  w.show(0);
  (void)w.apply(ReviewChange::FocusPanel{Panel::DiffPanel});
  EXPECT_EQ(w.key(Action::unread_next), (Lines{"Reveal files", "RenderDiff p1..p1 README"}));
  EXPECT_EQ(w.state.unread_step, review::UnreadStep::Next);
  w.deliver("RenderDiff");
  EXPECT_EQ(w.cursor().first, 0U);
  // open on the last hunk, which reaches the end of README, opens the fold above it upward.
  w.put_cursor(7);
  EXPECT_EQ(w.key(Action::open), (Lines{}));
  EXPECT_EQ(w.state.unfolded.at(0), (layout::FoldOpen{0, 10}));
  EXPECT_EQ(w.cursor().first, 7U);
  // unread_prev from the first unread hunk goes back to the previous unread file, on its last.
  w.put_cursor(0);
  EXPECT_EQ(w.key(Action::unread_prev), (Lines{"Reveal files", "RenderDiff p1..p1 src/parse.cc"}));
  EXPECT_EQ(w.state.unread_step, review::UnreadStep::Previous);

  // Unfolding keeps the cursor on its line though its position moves.
  (void)w.apply(ReviewChange::ClickCommit{0, false});
  w.show(0);
  w.put_cursor(20);
  const std::size_t before = w.state.diff_cursor;
  EXPECT_EQ(w.apply(ReviewChange::Unfold{1, layout::UnfoldDirection::Down}), (Lines{}));
  EXPECT_EQ(w.cursor().first, 20U);
  EXPECT_EQ(w.state.diff_cursor, before + 10);
  EXPECT_EQ(w.apply(ReviewChange::Unfold{7, layout::UnfoldDirection::Down}),
            (Lines{}));  // no such fold
  EXPECT_EQ(w.state.unfolded.size(), 1U);

  // A plain click keeps a run started by select, which follows the cursor; select again drops it.
  w.state.focus = Panel::DiffPanel;
  (void)w.key(Action::select);
  (void)w.key(Action::row_down);
  EXPECT_EQ(w.state.selection, (records::Selection{21, 22, Side::New, false}));
  (void)w.apply(ReviewChange::ClickLine{4, Side::New, false});
  EXPECT_TRUE(w.state.selection.side);
  (void)w.key(Action::select);
  EXPECT_FALSE(w.state.selection.side);

  // Panels: panel_prev from the diff with the navigation hidden lands on the review panel; hiding
  // the navigation while the files panel has the keyboard hands it to the diff.
  w.state.nav_shown = false;
  (void)w.key(Action::panel_prev);
  EXPECT_EQ(w.state.focus, Panel::ReviewPanel);
  w.state.nav_shown = true;
  w.state.focus = Panel::FilesPanel;
  (void)w.key(Action::toggle_nav);
  EXPECT_EQ(w.state.focus, Panel::DiffPanel);
  EXPECT_EQ(w.state.commit_cursor, 0U);
}

TEST(ReviewSteps, DraftsAndRemarks) {
  Store store;
  {
    const std::vector<cache::NoteRow> rows{
        {"elsewhere", "c7", std::nullopt, std::nullopt, 0, 0, "", "old", std::nullopt}};
    ASSERT_TRUE(store.open()->save_scope_notes("elsewhere", "/other", rows));
  }
  Keyed w(store);
  EXPECT_EQ(w.apply(ReviewChange::Submit{}).size(), 1U);
  w.show(0);
  // A run picked from line 24 up to line 21 files a remark on lines 21 to 24.
  (void)w.apply(ReviewChange::ClickLine{23, Side::New, false});
  (void)w.key(Action::select);
  for (int i = 0; i < 3; ++i) {
    (void)w.key(Action::row_up);
  }
  EXPECT_EQ(w.key(Action::comment), (Lines{"Focus draft"}));
  EXPECT_EQ(review::draft_caption(*w.state.draft, "src/lex.cc", 1), "new remark · new lines 21–24");
  (void)w.apply(ReviewChange::DraftEdited{"four lines"});
  (void)w.apply(ReviewChange::FileDraft{});
  ASSERT_EQ(w.state.remarks.size(), 1U);
  EXPECT_EQ(w.state.remarks[0].ident, "c8");
  EXPECT_EQ(w.state.remarks[0].location->lines->start, 21U);
  EXPECT_EQ(w.state.remarks[0].location->lines->end, 24U);
  // The remark under the cursor is taken back; the next remark gets c9.
  EXPECT_EQ(review::remark_at_cursor(w.state), std::optional<std::size_t>(0));
  (void)w.key(Action::comment_delete);
  (void)w.key(Action::comment_delete);
  EXPECT_TRUE(w.state.remarks.empty());
  (void)w.key(Action::comment);
  (void)w.apply(ReviewChange::DraftEdited{"\u00a0"});  // NBSP alone files nothing
  (void)w.apply(ReviewChange::FileDraft{});
  EXPECT_TRUE(w.state.draft);
  (void)w.apply(ReviewChange::DraftEdited{"again"});
  (void)w.apply(ReviewChange::FileDraft{});
  EXPECT_EQ(w.state.remarks.at(0).ident, "c9");

  // With a line draft open and a selection present, comment opens an empty draft on the cursor
  // line.
  (void)w.apply(ReviewChange::ClickLine{4, Side::New, false});
  (void)w.key(Action::select);
  (void)w.key(Action::row_down);
  (void)w.key(Action::comment);
  (void)w.apply(ReviewChange::DraftEdited{"first"});
  (void)w.key(Action::row_down);
  EXPECT_EQ(w.state.selection, (records::Selection{5, 6, Side::New, false}));
  (void)w.apply(ReviewChange::CommentOnSelection{});
  EXPECT_EQ(w.state.draft->text, "");
  EXPECT_EQ(w.state.draft->anchor_start, 7U);
  EXPECT_EQ(w.state.draft->anchor_end, 7U);

  // A whole-file draft on a file with a whole-file remark edits it: same ident, sent cleared.
  (void)w.key(Action::cancel);
  (void)w.key(Action::comment_file);
  (void)w.apply(ReviewChange::DraftEdited{"the file"});
  (void)w.key(Action::submit);
  ASSERT_EQ(w.state.remarks.size(), 2U);
  w.state.remarks[1].sent = "2026-12-01T10:00:00Z";
  EXPECT_EQ(w.key(Action::comment_file), (Lines{"Focus draft"}));
  EXPECT_EQ(w.state.draft->edited_ident, std::optional<std::string>("c10"));
  (void)w.apply(ReviewChange::DraftEdited{"the whole file"});
  (void)w.key(Action::submit);
  ASSERT_EQ(w.state.remarks.size(), 2U);
  EXPECT_EQ(w.state.remarks[1].body, "the whole file");
  EXPECT_FALSE(w.state.remarks[1].sent);
  EXPECT_EQ(w.state.last_remark_number, 10U);

  // In the review panel: comment focuses the summary; removing the last remark moves the cursor up.
  w.state.focus = Panel::ReviewPanel;
  EXPECT_EQ(w.key(Action::comment), (Lines{"Focus summary"}));
  EXPECT_FALSE(w.state.draft);
  w.state.remark_cursor = 1;
  (void)w.key(Action::comment_delete);
  (void)w.key(Action::comment_delete);
  EXPECT_EQ(w.state.remark_cursor, 0U);
  // Editing a remark on another run goes there and reopens its draft when the diff arrives.
  (void)w.apply(ReviewChange::ClickCommit{2, false});
  EXPECT_EQ(w.apply(ReviewChange::EditRemark{0}),
            (Lines{"Reveal commits", "Reveal files", "RenderDiff p0..p0 src/lex.cc"}));
  EXPECT_EQ(w.deliver("RenderDiff"), (Lines{"Reveal diff", "Focus draft"}));
  EXPECT_EQ(w.cursor().first, 20U);
  EXPECT_EQ(w.state.draft->edited_ident, std::optional<std::string>("c9"));
  // comment_file with no file picked opens a draft on the commits.
  (void)w.key(Action::cancel);
  (void)w.apply(ReviewChange::ShowCommits{});
  (void)w.key(Action::comment_file);
  EXPECT_EQ(w.state.draft->scope, records::DraftScope::WholeCommits);
}

// Shift+click extends from where the selection or the cursor stood, on the clicked line's side.
TEST(ReviewSteps, ShiftClickExtendsTheSelection) {
  Store store;
  Keyed w(store);
  w.show(0);
  // Unified, so that the changed rows 4, 5, 21 and 22 can be clicked on either side; row r is
  // line r + 1 of both sides.
  (void)w.key(Action::toggle_split);
  ASSERT_EQ(w.state.view, config::View::Unified);
  // From the cursor line: the run reaches the clicked line and is closed.
  (void)w.apply(ReviewChange::ClickLine{21, Side::New, false});
  EXPECT_EQ(w.apply(ReviewChange::ClickLine{23, Side::New, true}), (Lines{}));
  EXPECT_EQ(w.state.selection, (records::Selection{22, 24, Side::New, true}));
  EXPECT_EQ(w.cursor(), std::pair(std::size_t{23}, Side::New));
  // A selection on the clicked side keeps its start, also past it the other way.
  (void)w.apply(ReviewChange::ClickLine{20, Side::New, true});
  EXPECT_EQ(w.state.selection, (records::Selection{22, 21, Side::New, true}));
  // A draft on lines goes with the old selection; one on the whole file stays, and so does the
  // selection at a plain click while it is open.
  (void)w.apply(ReviewChange::ClickLine{4, Side::Old, false});
  (void)w.key(Action::comment);
  ASSERT_TRUE(w.state.draft);
  (void)w.apply(ReviewChange::ClickLine{5, Side::Old, true});
  EXPECT_FALSE(w.state.draft);
  EXPECT_EQ(w.state.selection, (records::Selection{5, 6, Side::Old, true}));
  (void)w.key(Action::comment_file);
  (void)w.apply(ReviewChange::ClickLine{21, Side::Old, true});
  EXPECT_TRUE(w.state.draft);
  EXPECT_EQ(w.state.selection, (records::Selection{5, 22, Side::Old, true}));
  (void)w.apply(ReviewChange::ClickLine{3, Side::New, false});
  EXPECT_EQ(w.state.selection, (records::Selection{5, 22, Side::Old, true}));
  // Without a draft a plain click drops a closed selection.
  (void)w.key(Action::cancel);
  (void)w.apply(ReviewChange::ClickLine{4, Side::Old, false});
  EXPECT_FALSE(w.state.selection.side);
}

// The diff panel's keys act on what lies under the diff cursor, never on the review panel's.
TEST(ReviewSteps, DiffPanelKeysOnFoldsRemarksAndUnreadHunks) {
  Store store;
  Keyed w(store);
  w.show(0);  // src/lex.cc: hunks on rows 3..6 and 20..23, the fold between them 7..19
  w.state.focus = Panel::DiffPanel;
  const auto folds = layout::fold_ranges(*w.diff());
  ASSERT_GE(folds.size(), 2U);
  ASSERT_EQ(std::pair(folds[1].first, folds[1].end), std::pair(std::size_t{7}, std::size_t{20}));
  // open on a hunk's first row opens the fold below it downward.
  w.put_cursor(3);
  EXPECT_EQ(w.key(Action::open), (Lines{}));
  EXPECT_EQ(w.state.unfolded, (layout::Unfolded{{1, layout::FoldOpen{10, 0}}}));
  EXPECT_EQ(w.cursor().first, 3U);

  // Two remarks: c1 on new lines 4..5, c2 on new lines 21..22.
  for (const std::size_t row : {3U, 20U}) {
    (void)w.apply(ReviewChange::ClickLine{row, Side::New, false});
    (void)w.key(Action::select);
    (void)w.key(Action::row_down);
    (void)w.key(Action::comment);
    (void)w.apply(ReviewChange::DraftEdited{fmt::format("on {}", row)});
    (void)w.apply(ReviewChange::FileDraft{});
  }
  ASSERT_EQ(w.state.remarks.size(), 2U);
  w.state.remark_cursor = 0;
  (void)w.apply(ReviewChange::ClickLine{20, Side::New, false});
  // comment_edit takes the remark under the diff cursor to its last line and edits it there.
  EXPECT_EQ(w.key(Action::comment_edit), (Lines{"Reveal diff", "Focus draft"}));
  ASSERT_TRUE(w.state.draft);
  EXPECT_EQ(w.state.draft->edited_ident, std::optional<std::string>("c2"));
  EXPECT_EQ(w.state.draft->text, "on 20");
  EXPECT_EQ(w.cursor(), std::pair(std::size_t{21}, Side::New));
  (void)w.key(Action::cancel);
  // Off every remark, neither key touches one, whatever the review cursor is on.
  (void)w.apply(ReviewChange::ClickLine{10, Side::New, false});
  EXPECT_EQ(w.key(Action::comment_edit), (Lines{}));
  EXPECT_FALSE(w.state.draft);
  (void)w.key(Action::comment_delete);
  (void)w.key(Action::comment_delete);
  EXPECT_EQ(w.state.remarks.size(), 2U);
  // comment_delete takes back the one under the diff cursor.
  (void)w.apply(ReviewChange::ClickLine{21, Side::New, false});
  (void)w.key(Action::comment_delete);
  (void)w.key(Action::comment_delete);
  ASSERT_EQ(w.state.remarks.size(), 1U);
  EXPECT_EQ(w.state.remarks[0].ident, "c1");

  // Stepping back into a file with two unread hunks lands on the last of them.
  (void)w.apply(ReviewChange::ClickCommit{1, false});
  (void)w.apply(ReviewChange::ClickCommit{2, true});
  w.deliver("ListFiles");
  w.show(1);  // src/parse.cc of the run; README, file 0, changes rows 0..3 and 6..9
  w.state.focus = Panel::DiffPanel;
  w.put_cursor(2);
  EXPECT_EQ(w.key(Action::unread_prev), (Lines{"Reveal files", "RenderDiff p1..p2 README"}));
  w.deliver("RenderDiff");
  EXPECT_EQ(w.cursor().first, 6U);
}

TEST(ReviewSteps, SubmittingBeforeTheRevsetResolvedDoesNothing) {
  Store store;
  Window w(Repo{"p"}, store.open());
  EXPECT_EQ(w.apply(ReviewChange::Submit{}), (Lines{}));
  EXPECT_EQ(w.key(Action::row_down), (Lines{}));
  EXPECT_EQ(w.apply(ReviewChange::ClickCommit{0, false}), (Lines{}));
  EXPECT_EQ(w.apply(ReviewChange::SetBlend{250}), (Lines{}));
  EXPECT_EQ(w.state.blend, 100U);
}

TEST(ReviewSteps, TickingOff) {
  Store store;
  {
    // A run whose commits are not keyed yet cannot be ticked.
    Window w(Repo{"p"}, store.open());
    w.deliver("ResolveRevset");
    (void)w.apply(ReviewChange::ClickCommit{1, false});
    (void)w.apply(ReviewChange::ClickCommit{2, true});
    (void)w.key(Action::toggle_read);
    EXPECT_FALSE(progress::is_commit_read(w.state.progress, 1));
  }
  Keyed w(store);
  (void)w.apply(ReviewChange::ClickCommit{2, false});
  (void)w.key(Action::toggle_read);
  ASSERT_TRUE(progress::is_commit_read(w.state.progress, 2));
  (void)w.apply(ReviewChange::ClickCommit{1, false});
  (void)w.apply(ReviewChange::ClickCommit{2, true});
  // One of the two read: both get ticked; again: both cleared.
  (void)w.key(Action::toggle_read);
  EXPECT_TRUE(progress::is_commit_read(w.state.progress, 1) &&
              progress::is_commit_read(w.state.progress, 2));
  EXPECT_EQ(review::messages_read_state(w.state), review::MessagesRead::Read);
  (void)w.key(Action::toggle_read_file);  // no file picked: the commits of the run
  EXPECT_FALSE(progress::is_commit_read(w.state.progress, 1) ||
               progress::is_commit_read(w.state.progress, 2));
  // For one commit it is its message.
  (void)w.apply(ReviewChange::ClickCommit{0, false});
  (void)w.key(Action::toggle_read_file);
  EXPECT_TRUE(progress::is_message_read(w.state.progress, review::loaded_commits(w.state)[0]));
  EXPECT_EQ(review::files_read_count(w.state), (std::pair<std::size_t, std::size_t>{1, 2}));

  // The last unread hunk ticks the file; clearing one hunk clears the file and no other hunk.
  w.show(0);
  w.state.focus = Panel::DiffPanel;
  const auto hunks = w.diff()->hunks;
  (void)w.apply(ReviewChange::TickOff{review::TickTarget::Hunk, 0});
  (void)w.apply(ReviewChange::TickOff{review::TickTarget::Hunk, 1});
  EXPECT_TRUE(progress::is_file_read(w.state.progress, 0, 0, "src/lex.cc"));
  (void)w.apply(ReviewChange::TickOff{review::TickTarget::Hunk, 1});
  EXPECT_FALSE(progress::is_file_read(w.state.progress, 0, 0, "src/lex.cc"));
  EXPECT_TRUE(progress::is_key_read(w.state.progress, hunks[0]));
  EXPECT_FALSE(progress::is_key_read(w.state.progress, hunks[1]));
  // Clearing the file clears the hunks shown.
  (void)w.apply(ReviewChange::TickOff{review::TickTarget::Hunk, 1});
  (void)w.apply(ReviewChange::TickOff{review::TickTarget::File, 0});
  EXPECT_FALSE(progress::is_key_read(w.state.progress, hunks[0]));
  EXPECT_EQ(w.apply(ReviewChange::TickOff{review::TickTarget::Hunk, 5}), (Lines{}));

  // toggle_split from Auto: a two-sided file goes unified, a one-sided one side by side.
  (void)w.key(Action::toggle_split);
  EXPECT_EQ(w.state.view, config::View::Unified);
  w.state.view = config::View::Auto;
  model::FileDiff added = text_diff("src/lex.cc", 12, {{0, 12}}, "added");
  for (auto& row : added.rows) {
    row.old_side.reset();
  }
  w.show_made(added);
  EXPECT_TRUE(w.state.one_sided);
  (void)w.key(Action::toggle_split);
  EXPECT_EQ(w.state.view, config::View::Split);
  // A picture without an old side is never compared.
  added.pictures = model::PicturePair{std::nullopt, std::string("png")};
  w.show_made(added);
  (void)w.key(Action::toggle_compare);
  EXPECT_EQ(w.state.picture_mode, review::PictureMode::SideBySide);
  EXPECT_FALSE(review::action_applies(w.state, Action::toggle_compare));
}

TEST(ReviewSteps, NarrowPanelDrawsAutoUnifiedKeepingTheCursorLine) {
  Store store;
  Keyed w(store);
  w.show(0);
  ASSERT_EQ(review::layout_in_force(w.state), layout::LayoutView::SideBySide);
  w.state.diff_cursor = 3;
  const layout::CursorRow on = w.state.diff_rows[3];
  const std::size_t side_by_side = w.state.diff_rows.size();
  (void)w.apply(ReviewChange::PanelColumns{layout::split_least_columns - 1});
  EXPECT_TRUE(w.state.narrow_panel);
  EXPECT_EQ(review::layout_in_force(w.state), layout::LayoutView::Unified);
  EXPECT_GT(w.state.diff_rows.size(), side_by_side);
  ASSERT_LT(w.state.diff_cursor, w.state.diff_rows.size());
  EXPECT_EQ(w.state.diff_rows[w.state.diff_cursor], on);
  // The view setting stays "auto": a wide panel brings two sides back.
  EXPECT_EQ(w.state.view, config::View::Auto);
  (void)w.apply(ReviewChange::PanelColumns{layout::split_least_columns});
  EXPECT_EQ(review::layout_in_force(w.state), layout::LayoutView::SideBySide);
  EXPECT_EQ(w.state.diff_rows.size(), side_by_side);
  // The toggle from a narrow unified panel picks "split", which keeps two sides when narrow.
  (void)w.apply(ReviewChange::PanelColumns{10});
  (void)w.key(Action::toggle_split);
  EXPECT_EQ(w.state.view, config::View::Split);
  EXPECT_EQ(review::layout_in_force(w.state), layout::LayoutView::SideBySide);
  EXPECT_EQ(w.state.diff_rows.size(), side_by_side);
}

// Keys that no binding takes scroll a cut diff sideways: l, Right and $ while the cursor's row is
// wider than a side (unified, than the panel beside its gutter), h, Left and 0 while any row of
// the file is; never wrapped or outside the diff panel, and a key that [keys] binds keeps its
// meaning.
TEST(ReviewSteps, SidewaysKeysScrollTwoCutSides) {
  Store store;
  Keyed w(store);
  model::FileDiff wide = text_diff("src/lex.cc", 12, {{0, 4}}, "wide");
  wide.rows[2].new_side->runs[0].text = std::string(120, 'x');
  w.show_made(wide);
  // 100 columns a side: too few for the change, so auto draws it unified until split.
  (void)w.apply(ReviewChange::PanelColumns{200});
  ASSERT_EQ(review::layout_in_force(w.state), layout::LayoutView::Unified);
  (void)w.key(Action::toggle_split);
  ASSERT_EQ(review::layout_in_force(w.state), layout::LayoutView::SideBySide);
  w.state.focus = Panel::DiffPanel;
  const auto at_row = [&](std::size_t row) {
    const auto position = review::position_of(w.state, {row, Side::New});
    ASSERT_TRUE(position);
    w.state.diff_cursor = *position;
  };
  const keymap::KeyPress right{NamedKey::Right, false, false, false};
  const keymap::KeyPress left{NamedKey::Left, false, false, false};
  struct Case {
    const char* what;
    std::function<void()> set;
    keymap::KeyPress press;
    std::string line;
  };
  const std::vector<Case> cases{
      {"on the cut row", [&] { at_row(2); }, chr('l'), "key l: sideways right"},
      {"", [] {}, right, "key Right: sideways right"},
      {"", [] {}, chr('$', true), "key $: sideways to the line's end"},
      {"", [] {}, chr('h'), "key h: sideways left"},
      {"", [] {}, left, "key Left: sideways left"},
      {"", [] {}, chr('0'), "key 0: sideways to the line's start"},
      {"Shift or Ctrl", [] {}, chr('l', true), "key L: nothing"},
      {"", [] {}, KeyPress{U'l', false, true, false}, "key Ctrl+l: nothing"},
      {"on a row that fits: only back", [&] { at_row(0); }, chr('l'), "key l: nothing"},
      {"", [] {}, chr('$', true), "key $: nothing"},
      {"", [] {}, chr('0'), "key 0: sideways to the line's start"},
      {"a wider panel holds the row", [&] { (void)w.apply(ReviewChange::PanelColumns{300}); },
       chr('h'), "key h: nothing"},
      {"narrow again, wrapped",
       [&] {
         (void)w.apply(ReviewChange::PanelColumns{200});
         at_row(2);
         (void)w.key(Action::toggle_wrap);
       },
       chr('l'), "key l: nothing"},
      {"unwrapped, unified: the panel holds the row beside its gutter",
       [&] {
         (void)w.key(Action::toggle_wrap);
         (void)w.key(Action::toggle_split);
       },
       chr('l'), "key l: nothing"},
      {"unified in a narrower panel", [&] { (void)w.apply(ReviewChange::PanelColumns{120}); },
       chr('l'), "key l: sideways right"},
      {"side by side, the files panel",
       [&] {
         (void)w.apply(ReviewChange::PanelColumns{200});
         (void)w.key(Action::toggle_split);
         at_row(2);
         w.state.focus = Panel::FilesPanel;
       },
       chr('l'), "key l: nothing"},
      {"a layer pending",
       [&] {
         w.state.focus = Panel::DiffPanel;
         (void)w.press(chr('g'));
       },
       chr('l'), "key l: nothing"},
      {"bound by [keys]",
       [&] {
         w.state.keymap = keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain,
                                               {{"row_up", "l"}})
                              .keymap;
       },
       chr('l'), "key l: row_up"},
  };
  for (const Case& c : cases) {
    c.set();
    w.log.clear();
    const Lines effects = w.press(c.press);
    ASSERT_EQ(w.log, Lines{c.line}) << c.what;
    const std::size_t named = c.line.find(": sideways");
    if (named != std::string::npos) {
      EXPECT_EQ(effects, Lines{"Sideways " + c.line.substr(named + 2)}) << c.line;
    } else {
      EXPECT_TRUE(std::ranges::none_of(effects, [](const std::string& effect) {
        return effect.starts_with("Sideways");
      })) << c.line;
    }
  }
}

TEST(ReviewSteps, ActionsOnTheShownFile) {
  Store store;
  Keyed w(store);
  EXPECT_EQ(w.key(Action::copy_path), (Lines{}));  // no file picked
  (void)w.key(Action::open);
  EXPECT_EQ(w.state.focus, Panel::FilesPanel);
  (void)w.key(Action::open);
  EXPECT_EQ(w.state.focus, Panel::DiffPanel);
  w.show(0);
  w.state.focus = Panel::DiffPanel;
  w.put_cursor(21);
  EXPECT_EQ(w.key(Action::copy_path), (Lines{"Copy src/lex.cc"}));
  EXPECT_EQ(w.key(Action::copy_lines), (Lines{"Copy lex new 21"}));
  (void)w.key(Action::select);
  (void)w.key(Action::row_down);
  EXPECT_EQ(w.key(Action::copy_lines), (Lines{"Copy lex new 21\nlex new 22"}));
  (void)w.key(Action::cancel);
  EXPECT_EQ(w.key(Action::hunk_prev), (Lines{"RevealJump diff"}));
  EXPECT_EQ(w.cursor().first, 20U);
  (void)w.key(Action::hunk_prev);
  EXPECT_EQ(w.cursor().first, 3U);
  EXPECT_EQ(w.key(Action::hunk_prev), (Lines{}));
  EXPECT_EQ(w.key(Action::bottom), (Lines{"Reveal diff"}));
  EXPECT_EQ(w.cursor().first, 23U);
  // more_above in the hunk below a fold opens that fold upward.
  EXPECT_EQ(w.key(Action::more_above), (Lines{}));
  EXPECT_EQ(w.state.unfolded.at(1), (layout::FoldOpen{0, 10}));
  EXPECT_EQ(w.key(Action::top), (Lines{"Reveal diff"}));
  EXPECT_EQ(w.cursor().first, 3U);
  for (const auto& [action, decision] :
       {std::pair{Action::decide_approve, review::Decision::Approve},
        std::pair{Action::decide_changes, review::Decision::RequestChanges},
        std::pair{Action::decide_comment, review::Decision::Comment}}) {
    EXPECT_EQ(w.key(action), (Lines{}));
    EXPECT_EQ(w.state.decision, decision);
  }
  (void)w.key(Action::toggle_wrap);
  EXPECT_TRUE(w.state.wrap);
  w.state.focus = Panel::ReviewPanel;
  (void)w.key(Action::toggle_review);
  EXPECT_FALSE(w.state.review_shown);
  EXPECT_EQ(w.state.focus, Panel::DiffPanel);
  // The commits of a run whose keys are unknown have no known read state.
  w.state.progress.commits[2].commit_key.reset();
  (void)w.apply(ReviewChange::ClickCommit{1, false});
  (void)w.apply(ReviewChange::ClickCommit{2, true});
  EXPECT_EQ(review::messages_read_state(w.state), review::MessagesRead::Unknown);
  EXPECT_FALSE(review::action_applies(w.state, Action::toggle_read_file));
}

// Shift+click extends the run from its anchor on the one side that holds both ends: a context
// line stands on both sides, a deleted or an added line on its own.
TEST(ReviewSteps, ShiftClickExtendsTheRunAcrossContextLines) {
  // Laid out unified: 1/1, 2/2, -3, +3, +4, 4/5, then a row whose sides were changed into each
  // other (-5 and +6, as a side-by-side diff pairs them) and 6/7.
  model::FileDiff made;
  made.path = "src/lex.cc";
  const auto row = [&](std::optional<std::uint32_t> old_line, std::optional<std::uint32_t> new_line,
                       bool paired_change = false) {
    model::DiffRow r;
    const bool changed = paired_change || !old_line || !new_line;
    if (old_line) {
      r.old_side = side_of(*old_line, fmt::format("old {}", *old_line), changed);
    }
    if (new_line) {
      r.new_side = side_of(*new_line, fmt::format("new {}", *new_line), changed);
    }
    made.rows.push_back(std::move(r));
  };
  row(1, 1);
  row(2, 2);
  row(3, std::nullopt);
  row(std::nullopt, 3);
  row(std::nullopt, 4);
  row(4, 5);
  row(5, 6, true);
  row(6, 7);
  model::DiffHunk hunk = keys::hunk_key(made.rows);
  hunk.start = 0;
  hunk.end = made.rows.size();
  made.hunks.push_back(std::move(hunk));
  using records::Selection;
  struct Click {
    std::size_t row;
    Side side;
  };
  const struct Case {
    const char* what;
    Click from;
    std::vector<Click> shift_clicks;
    Selection run;
    records::DraftScope scope;
  } cases[] = {
      {"down from a context line to a deleted line",
       {0, Side::New},
       {{2, Side::Old}},
       Selection{1, 3, Side::Old, true},
       records::DraftScope::OldLines},
      {"up from a deleted line to a context line",
       {2, Side::Old},
       {{0, Side::New}},
       Selection{3, 1, Side::Old, true},
       records::DraftScope::OldLines},
      {"from a context line to an added line",
       {0, Side::New},
       {{4, Side::New}},
       Selection{1, 4, Side::New, true},
       records::DraftScope::NewLines},
      {"a run across sides grows from its own start",
       {0, Side::New},
       {{2, Side::Old}, {5, Side::New}},
       Selection{1, 4, Side::Old, true},
       records::DraftScope::OldLines},
      {"no side holds a deleted and an added line: the clicked line alone",
       {2, Side::Old},
       {{4, Side::New}},
       Selection{4, 4, Side::New, true},
       records::DraftScope::NewLines},
      {"up from a context line to a deleted line with an added one beside it",
       {7, Side::New},
       {{6, Side::Old}},
       Selection{6, 5, Side::Old, true},
       records::DraftScope::OldLines},
      {"down from a context line to an added line with a deleted one beside it",
       {5, Side::New},
       {{6, Side::New}},
       Selection{5, 6, Side::New, true},
       records::DraftScope::NewLines},
      {"from the deleted half of a changed row to the added half: the clicked line alone",
       {6, Side::Old},
       {{6, Side::New}},
       Selection{6, 6, Side::New, true},
       records::DraftScope::NewLines},
  };
  for (const Case& c : cases) {
    Store store;
    Keyed w(store);
    w.state.view = config::View::Unified;
    w.show_made(made);
    (void)w.apply(ReviewChange::ClickLine{c.from.row, c.from.side, false});
    for (const Click& click : c.shift_clicks) {
      (void)w.apply(ReviewChange::ClickLine{click.row, click.side, true});
    }
    EXPECT_EQ(w.state.selection, c.run) << c.what;
    EXPECT_EQ(w.cursor().first, c.shift_clicks.back().row) << c.what;
    // The run is what a comment is written on.
    EXPECT_EQ(w.key(Action::comment), (Lines{"Focus draft"})) << c.what;
    ASSERT_TRUE(w.state.draft) << c.what;
    EXPECT_EQ(w.state.draft->scope, c.scope) << c.what;
    EXPECT_EQ(std::minmax(w.state.draft->anchor_start, w.state.draft->anchor_end),
              std::minmax(c.run.start, c.run.end))
        << c.what;
    // The filed remark quotes exactly the picked lines, each a line of the run's side.
    (void)w.apply(ReviewChange::DraftEdited{"here"});
    (void)w.key(Action::submit);
    ASSERT_EQ(w.state.remarks.size(), 1U) << c.what;
    const auto& lines = w.state.remarks.front().location->lines;
    ASSERT_TRUE(lines) << c.what;
    std::string quoted;
    for (auto n = std::min(c.run.start, c.run.end); n <= std::max(c.run.start, c.run.end); ++n) {
      quoted += fmt::format("{}{} {}", quoted.empty() ? "" : "\n",
                            c.run.side == Side::Old ? "old" : "new", n);
    }
    EXPECT_EQ(lines->quoted, quoted) << c.what;
  }
}

// A file for the find bar: a fold of 30 rows between its two hunks.
model::FileDiff search_diff() {
  model::FileDiff diff = text_diff("src/lex.cc", 50, {{2, 8}, {38, 44}}, "x");
  const auto set = [&](std::size_t row, std::string old_text, std::string new_text) {
    diff.rows[row].old_side->runs = {model::StyledRun{std::move(old_text)}};
    diff.rows[row].new_side->runs = {model::StyledRun{std::move(new_text)}};
  };
  set(4, "a.b", "axb");
  set(5, "FOO", "foo");
  set(34, "needle in the fold", "needle in the fold");
  set(40, "a.b and a.b", "end");
  return diff;
}

TEST(ReviewSteps, Search) {
  Store store;
  Keyed w(store);
  w.show_made(search_diff());
  w.state.focus = Panel::DiffPanel;
  EXPECT_EQ(w.key(Action::search), (Lines{"Focus search"}));
  EXPECT_EQ(w.key(Action::search), (Lines{"Focus search"}));
  const auto matched = [&] {
    std::vector<std::pair<std::size_t, Side>> lines;
    for (const auto& [line, spans] : w.state.search.matches) {
      lines.emplace_back(line.row, line.side);
    }
    return lines;
  };
  // Literal: a.b is found on its own line, twice on row 40, never as axb; with ".*" axb too.
  EXPECT_EQ(w.apply(ReviewChange::SearchEdited{"a.b"}), (Lines{"Reveal diff"}));
  EXPECT_EQ(matched(),
            (std::vector<std::pair<std::size_t, Side>>{{4, Side::Old}, {40, Side::Old}}));
  EXPECT_EQ(w.state.search.matches.at({40, Side::Old}),
            (std::vector<records::ByteSpan>{{0, 3}, {8, 11}}));
  (void)w.apply(ReviewChange::ToggleSearchOption{review::SearchOption::Expression});
  EXPECT_EQ(matched(), (std::vector<std::pair<std::size_t, Side>>{
                           {4, Side::Old}, {4, Side::New}, {40, Side::Old}}));
  // Case: foo finds FOO until "Aa" is on.
  (void)w.apply(ReviewChange::SearchEdited{"foo"});
  EXPECT_EQ(matched().size(), 2U);
  (void)w.apply(ReviewChange::ToggleSearchOption{review::SearchOption::MatchCase});
  EXPECT_EQ(matched(), (std::vector<std::pair<std::size_t, Side>>{{5, Side::New}}));
  EXPECT_EQ(w.cursor().first, 5U);
  EXPECT_EQ(review::search_position(w.state), (std::pair<std::size_t, std::size_t>{1, 1}));
  // Typing on while the cursor's own line still matches leaves the cursor there.
  (void)w.apply(ReviewChange::ToggleSearchOption{review::SearchOption::MatchCase});
  (void)w.apply(ReviewChange::SearchEdited{"a"});
  w.put_cursor(40);
  (void)w.apply(ReviewChange::SearchEdited{"a."});
  EXPECT_EQ(w.cursor().first, 40U);

  // Faults of the pattern.
  std::string big;
  for (int i = 0; i < 600; ++i) {
    big += "[a-z]{1000}";
  }
  struct Fault {
    std::string text;
    std::string error;
  };
  for (const Fault& c :
       {Fault{"(", "missing ): ("}, Fault{"a{2,1001}", "invalid repetition size: {2,1001}"},
        Fault{big, "Compiled regex exceeds size limit of 10485760 bytes."},
        Fault{std::string(251, '(') + std::string(251, ')'), "groups nested deeper than 250"}}) {
    (void)w.apply(ReviewChange::SearchEdited{c.text});
    EXPECT_EQ(w.state.search.error, std::optional(c.error)) << c.text;
    EXPECT_TRUE(w.state.search.matches.empty()) << c.text;
  }
  (void)w.apply(ReviewChange::SearchEdited{std::string(250, '(') + "x" + std::string(250, ')')});
  EXPECT_FALSE(w.state.search.error);

  // A match in the fold opens it from its nearer edge just far enough.
  (void)w.apply(ReviewChange::SearchEdited{"needle"});
  EXPECT_EQ(w.cursor().first, 34U);
  EXPECT_EQ(w.state.unfolded.at(1), (layout::FoldOpen{0, 4}));
  // Stepping wraps around both ways, skipping the cursor's own line.
  (void)w.apply(ReviewChange::SearchEdited{"a.b|foo"});
  EXPECT_EQ(w.cursor().first, 40U);
  EXPECT_EQ(review::search_position(w.state), (std::pair<std::size_t, std::size_t>{3, 3}));
  EXPECT_EQ(w.key(Action::search_next), (Lines{"Reveal diff"}));
  EXPECT_EQ(w.cursor().first, 4U);
  EXPECT_EQ(w.key(Action::search_prev), (Lines{"Reveal diff"}));
  EXPECT_EQ(w.cursor().first, 40U);
  w.put_cursor(3);
  EXPECT_EQ(review::search_position(w.state), (std::pair<std::size_t, std::size_t>{0, 3}));
  // cancel with a draft open drops the draft; the next one closes the bar, and search finds again.
  (void)w.key(Action::comment);
  (void)w.key(Action::cancel);
  EXPECT_FALSE(w.state.draft);
  EXPECT_TRUE(w.state.search.open);
  (void)w.key(Action::cancel);
  EXPECT_FALSE(w.state.search.open);
  EXPECT_TRUE(w.state.search.matches.empty());
  (void)w.key(Action::search);
  EXPECT_EQ(w.state.search.matches.size(), 5U);
}

// Lines where a literal search is easy to get wrong: letters the engine folds beyond ASCII
// (KELVIN SIGN with k, LONG S with s), non-ASCII letters in both cases, runs of one letter, an
// empty line, a row with one side only and a line split over several runs.
model::FileDiff tricky_search_diff() {
  model::FileDiff diff = text_diff("src/fold.cc", 12, {{0, 12}}, "x");
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"key KEY kEy", "\u212Aey and \u017Ftring"},
      {"\u00C9COLE \u00E9cole", "aaaaa"},
      {"", "Straße STRASSE"},
      {"keys, keys", "\xEF\xBF\xBD key"},
      {"K", "k\u212A"},
  };
  for (std::size_t row = 0; row < texts.size(); ++row) {
    diff.rows[row].old_side->runs = {model::StyledRun{texts[row].first}};
    diff.rows[row].new_side->runs = {model::StyledRun{texts[row].second}};
  }
  diff.rows[6].old_side.reset();
  diff.rows[7].new_side->runs = {model::StyledRun{"ke"}, model::StyledRun{"y an"},
                                 model::StyledRun{"d aa"}};
  return diff;
}

// What the engine finds for the query on every line of the diff, with nothing kept or narrowed.
std::map<records::RowLine, std::vector<records::ByteSpan>> engine_matches(
    const model::FileDiff& diff, const records::SearchState& search) {
  const auto regex = regex::Regex::compile(
      search.expression ? search.text : regex::escape(search.text),
      {.case_insensitive = !search.match_case, .max_mem = review::search_max_mem});
  std::map<records::RowLine, std::vector<records::ByteSpan>> out;
  for (std::size_t row = 0; row < diff.rows.size(); ++row) {
    for (const Side side : {Side::Old, Side::New}) {
      const auto& half = side == Side::Old ? diff.rows[row].old_side : diff.rows[row].new_side;
      if (!half) {
        continue;
      }
      std::string text;
      for (const auto& run : half->runs) {
        text += run.text;
      }
      for (const regex::Span& span : regex->find_all(text)) {
        out[{row, side}].push_back({span.start, span.end});
      }
    }
  }
  return out;
}

// Typed letter by letter, rubbed out, with the toggles between: every step finds exactly what
// the engine finds over the whole file.
TEST(ReviewSteps, SearchFindsWhatTheEngineFinds) {
  Store store;
  Keyed w(store);
  const model::FileDiff diff = tricky_search_diff();
  w.show_made(diff);
  w.state.focus = Panel::DiffPanel;
  (void)w.key(Action::search);
  struct Step {
    std::string text;
    std::optional<review::SearchOption> toggle;
  };
  const std::vector<Step> steps = {
      {"k"},
      {"ke"},
      {"key"},
      {"key "},
      {"key"},
      {"ke"},
      {"k"},
      {"s"},
      {"st"},
      {"str"},
      {"a"},
      {"aa"},
      {"aaa"},
      {"\u00E9"},
      {"\u00E9c"},
      {"c"},
      {"ec"},
      {"k"},
      {"k", review::SearchOption::MatchCase},
      {"ke"},
      {"key"},
      {"KEY"},
      {"K"},
      {"K", review::SearchOption::MatchCase},
      {"K"},
      {"k", review::SearchOption::Expression},
      {"k.y"},
      {"key"},
      {"key", review::SearchOption::Expression},
      {"keys"},
      {"ke"},
      {"\xEF\xBF\xBD"},
  };
  for (const Step& step : steps) {
    (void)w.apply(ReviewChange::SearchEdited{step.text});
    if (step.toggle) {
      (void)w.apply(ReviewChange::ToggleSearchOption{*step.toggle});
    }
    EXPECT_EQ(w.state.search.matches, engine_matches(diff, w.state.search))
        << step.text << (w.state.search.match_case ? " Aa" : "")
        << (w.state.search.expression ? " .*" : "");
  }
  // Another file under the same query: found on its own lines, not the first file's.
  (void)w.apply(ReviewChange::SearchEdited{"same"});
  model::FileDiff other = text_diff("src/other.cc", 8, {{2, 5}}, "same");
  w.show_made(other);
  (void)w.apply(ReviewChange::SearchEdited{"same t"});
  EXPECT_EQ(w.state.search.matches, engine_matches(other, w.state.search));
  EXPECT_FALSE(w.state.search.matches.empty());
  // A file opened with the texts its rendering job made beside it is searched in those; texts
  // made for another diff are left, and the search finds on the shown diff's own lines.
  (void)w.apply(ReviewChange::SearchEdited{"key"});
  const auto shown = std::make_shared<const model::FileDiff>(diff);
  const auto made = review::make_search_texts(shown);
  (void)w.apply(ReviewChange::ClickFile{0});
  w.deliver("RenderDiff", QueryResult::RenderDiff{w.state.file_generation, shown, made});
  EXPECT_EQ(w.state.search_texts, made);
  EXPECT_EQ(w.state.search.matches, engine_matches(diff, w.state.search));
  (void)w.apply(ReviewChange::ClickFile{0});
  w.deliver("RenderDiff",
            QueryResult::RenderDiff{w.state.file_generation,
                                    std::make_shared<const model::FileDiff>(other), made});
  EXPECT_NE(w.state.search_texts, made);
  EXPECT_EQ(w.state.search.matches, engine_matches(other, w.state.search));
}

// One row and one page of 20 rows, exactly, in each panel, stopping at either end. The files
// panel's row 0 is the commits' message, so its rows are the files' positions plus one.
TEST(ReviewSteps, RowAndPageMovesGoTheirDistanceInEveryPanel) {
  struct Case {
    Panel panel;
    std::size_t from;
    Action action;
    std::size_t to;
  };
  const Case cases[] = {
      {Panel::CommitsPanel, 2, Action::row_up, 1},
      {Panel::CommitsPanel, 1, Action::row_up, 0},
      {Panel::CommitsPanel, 0, Action::row_up, 0},
      {Panel::CommitsPanel, 1, Action::row_down, 2},
      {Panel::CommitsPanel, 2, Action::page_up, 0},
      {Panel::FilesPanel, 2, Action::row_up, 1},
      {Panel::FilesPanel, 1, Action::row_up, 0},
      {Panel::FilesPanel, 1, Action::row_down, 2},
      {Panel::FilesPanel, 2, Action::row_down, 2},
      {Panel::DiffPanel, 2, Action::row_up, 1},
      {Panel::DiffPanel, 1, Action::row_up, 0},
      {Panel::DiffPanel, 50, Action::page_up, 30},
      {Panel::DiffPanel, 30, Action::page_down, 50},
      {Panel::DiffPanel, 12, Action::page_up, 0},
      {Panel::DiffPanel, 70, Action::page_down, 79},
      {Panel::ReviewPanel, 2, Action::row_up, 1},
      {Panel::ReviewPanel, 25, Action::page_up, 5},
      {Panel::ReviewPanel, 5, Action::page_down, 25},
      {Panel::ReviewPanel, 25, Action::page_down, 29},
  };
  Store store;
  for (const Case& c : cases) {
    Keyed w(store);
    const auto what =
        fmt::format("{} from {} by {}", panel_name(c.panel), c.from, keymap::action_name(c.action));
    const std::function<std::size_t()> position = [&]() -> std::size_t {
      switch (c.panel) {
        case Panel::CommitsPanel:
          EXPECT_EQ(w.state.run_first, w.state.run_last) << what;
          return w.state.run_first;
        case Panel::FilesPanel:
          return review::file_position(w.state);
        case Panel::DiffPanel:
          return w.state.diff_cursor;
        case Panel::ReviewPanel:
          return w.state.remark_cursor;
      }
      return 0;
    };
    switch (c.panel) {
      case Panel::CommitsPanel:
        (void)w.apply(ReviewChange::ClickCommit{c.from, false});
        break;
      case Panel::FilesPanel:
        (void)w.apply(ReviewChange::ClickCommit{1, false});
        if (c.from > 0) {
          (void)w.apply(ReviewChange::ClickFile{c.from - 1});
        }
        break;
      case Panel::DiffPanel:
        // 40 changed rows: 80 rows laid out unified, an old and a new line each.
        w.state.view = config::View::Unified;
        w.show_made(make_diff(std::string(40, '~'), {{0, 40}}));
        ASSERT_EQ(w.state.diff_rows.size(), 80U);
        w.state.diff_cursor = c.from;
        break;
      case Panel::ReviewPanel:
        w.state.remarks.resize(30);
        w.state.remark_cursor = c.from;
        break;
    }
    ASSERT_EQ(position(), c.from) << what;
    (void)w.apply(ReviewChange::FocusPanel{c.panel});
    (void)w.key(c.action);
    EXPECT_EQ(position(), c.to) << what;
  }
}

// The next and previous unread commit, passing over read ones; none left, the run stays.
TEST(ReviewSteps, UnreadStepsInTheCommitsPanel) {
  struct Case {
    std::vector<std::size_t> read;
    std::size_t from;
    Action action;
    std::size_t to;
  };
  const Case cases[] = {
      {{}, 0, Action::unread_next, 1},     {{1}, 0, Action::unread_next, 2},
      {{1, 2}, 0, Action::unread_next, 0}, {{}, 2, Action::unread_prev, 1},
      {{1}, 2, Action::unread_prev, 0},    {{0, 1}, 2, Action::unread_prev, 2},
  };
  for (const Case& c : cases) {
    const auto what =
        fmt::format("{} from {}, {} read", keymap::action_name(c.action), c.from, c.read.size());
    Store own;
    Keyed w(own);
    (void)w.apply(ReviewChange::FocusPanel{Panel::CommitsPanel});
    for (const std::size_t r : c.read) {
      (void)w.apply(ReviewChange::ClickCommit{r, false});
      (void)w.key(Action::toggle_read);
      ASSERT_TRUE(progress::is_commit_read(w.state.progress, r)) << what;
    }
    (void)w.apply(ReviewChange::ClickCommit{c.from, false});
    (void)w.key(c.action);
    EXPECT_EQ(std::pair(w.state.run_first, w.state.run_last), std::pair(c.to, c.to)) << what;
  }
}

// Whatever lays the rows out anew with fewer of them, the cursor stays on one of them: the
// toggle from unified to two sides, and a re-render (after a theme change) of a shorter diff
// with the cursor kept.
TEST(ReviewSteps, TheCursorStaysOnARowWhenTheRowsGetFewer) {
  Store store;
  const std::function<void(Keyed&)> relayouts[] = {
      [](Keyed& w) { (void)w.key(Action::toggle_split); },
      [](Keyed& w) {
        const std::size_t position = w.state.diff_cursor;
        (void)w.apply(ReviewChange::ClickFile{0});
        w.state.kept_cursor = position;
        w.deliver("RenderDiff", QueryResult::RenderDiff{w.state.file_generation,
                                                        std::make_shared<const model::FileDiff>(
                                                            make_diff("~~~~~", {{0, 5}}))});
      },
  };
  for (std::size_t k = 0; k < std::size(relayouts); ++k) {
    Keyed w(store);
    w.state.view = config::View::Unified;
    w.show_made(make_diff(std::string(20, '~'), {{0, 20}}));
    ASSERT_EQ(w.state.diff_rows.size(), 40U);
    w.state.focus = Panel::DiffPanel;
    (void)w.key(Action::bottom);
    relayouts[k](w);
    ASSERT_NE(w.diff(), nullptr) << k;
    ASSERT_FALSE(w.state.diff_rows.empty()) << k;
    EXPECT_EQ(w.state.diff_cursor, w.state.diff_rows.size() - 1) << k;
    w.state.focus = Panel::DiffPanel;
    EXPECT_EQ(w.key(Action::row_up), (Lines{"Reveal diff"})) << k;
  }
}

// A remark on old lines, edited from the review panel on its own run or from another, comes back
// as a draft on those old lines, and filed again stays there.
TEST(ReviewSteps, AnOldSideRemarkIsEditedOnTheOldSide) {
  for (const bool from_another_run : {false, true}) {
    Store store;
    Keyed w(store);
    w.state.view = config::View::Unified;
    w.show(0);
    // Rows 4 and 5 of src/lex.cc are changed: old lines 5 and 6, then new lines 5 and 6.
    (void)w.apply(ReviewChange::ClickLine{4, Side::Old, false});
    (void)w.key(Action::select);
    (void)w.apply(ReviewChange::ClickLine{5, Side::Old, true});
    (void)w.key(Action::comment);
    ASSERT_TRUE(w.state.draft);
    ASSERT_EQ(w.state.draft->scope, records::DraftScope::OldLines);
    (void)w.apply(ReviewChange::DraftEdited{"the old lines"});
    (void)w.apply(ReviewChange::FileDraft{});
    ASSERT_EQ(w.state.remarks.size(), 1U);
    const records::QuotedLines lines = *w.state.remarks[0].location->lines;
    ASSERT_EQ(lines.side, Side::Old);

    (void)w.apply(ReviewChange::ClickCommit{from_another_run ? 2U : 0U, false});
    w.state.focus = Panel::ReviewPanel;
    (void)w.apply(ReviewChange::EditRemark{0});
    if (from_another_run) {
      w.deliver("RenderDiff p0..p0 src/lex.cc");
    }
    ASSERT_TRUE(w.state.draft) << from_another_run;
    EXPECT_EQ(w.state.draft->scope, records::DraftScope::OldLines) << from_another_run;
    EXPECT_EQ(w.state.selection, (records::Selection{lines.start, lines.end, Side::Old, true}))
        << from_another_run;
    EXPECT_EQ(w.cursor(), std::pair(std::size_t{5}, Side::Old)) << from_another_run;
    (void)w.apply(ReviewChange::DraftEdited{"the old lines, again"});
    (void)w.apply(ReviewChange::FileDraft{});
    ASSERT_EQ(w.state.remarks.size(), 1U);
    EXPECT_EQ(*w.state.remarks[0].location->lines, lines) << from_another_run;
    EXPECT_EQ(w.state.remarks[0].body, "the old lines, again");
  }
}

TEST(ReviewSteps, OneLineReasons) {
  struct Case {
    std::string_view message;
    std::string_view reason;
  };
  for (const Case& c :
       {Case{"missing ): (", "missing ): ("},
        Case{"regex parse error:\n  (\n  ^\nerror: unclosed group\n\n", "unclosed group"},
        Case{"  \n \n", "  \n \n"}, Case{"first\n  last one  ", "last one"}}) {
    EXPECT_EQ(review::one_line_reason(c.message), c.reason) << c.message;
  }
  EXPECT_EQ(review::group_nesting(R"(((a)(b))[(]\(\Q(((\E)"), 2U);
}

}  // namespace
}  // namespace drevik::test
