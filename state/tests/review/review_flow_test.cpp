// Whole reviews as sequences of messages: from the revset to the submitted review, later reviews
// over the same store, late and failed answers, and ticks that reach other runs.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "review/actions.hpp"
#include "review/cursors.hpp"
#include "review/waiting_draft.hpp"
#include "review/window_script.hpp"

namespace drevik::test {
namespace {

using keymap::Action;
using review::Panel;
using Side = records::Side;

const keymap::KeyPress ctrl_enter{keymap::NamedKey::Enter, false, true, false};

std::vector<cache::NoteRow> stored_notes(const Store& store) {
  auto rows = store.open()->read_notes();
  EXPECT_TRUE(rows);
  return rows ? rows->rows : std::vector<cache::NoteRow>{};
}

std::vector<std::string> sorted_bodies(const std::vector<cache::NoteRow>& rows) {
  std::vector<std::string> bodies;
  for (const auto& row : rows) {
    bodies.push_back(row.body);
  }
  std::ranges::sort(bodies);
  return bodies;
}

// Opens a review and lets the revset and the keying chain arrive.
void open_and_key(Window& w) {
  ASSERT_EQ(w.opened, (Lines{"ResolveRevset (default)"}));
  w.deliver("ResolveRevset");
  w.settle({"KeyCommit"});
}

// Picks the run of commits 1 and 2.
void pick_run_of_two(Window& w) {
  (void)w.apply(ReviewChange::ClickCommit{1, false});
  (void)w.apply(ReviewChange::ClickCommit{2, true});
  ASSERT_EQ(std::pair(w.state.run_first, w.state.run_last),
            std::pair(std::size_t{1}, std::size_t{2}));
}

void file_remark(Window& w, keymap::Action action, std::string text) {
  (void)w.key(action);
  (void)w.apply(ReviewChange::DraftEdited{std::move(text)});
  (void)w.key(Action::submit);
  ASSERT_FALSE(w.state.draft);
}

// A whole earlier review over the store: the remark `body` filed on the run of commits 1 and 2.
void review_run_of_two(const Store& store, std::string body) {
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  pick_run_of_two(w);
  file_remark(w, Action::comment_commit, std::move(body));
}

TEST(ReviewFlow, OpenToSubmit) {
  Store store;
  Window w(Repo{"p"}, store.open());
  EXPECT_EQ(w.opened, (Lines{"ResolveRevset (default)"}));
  EXPECT_EQ(w.deliver("ResolveRevset"),
            (Lines{"Reveal files", "RenderNext src/lex.cc", "KeyCommit p0 #0"}));
  EXPECT_FALSE(w.state.selected_file);
  EXPECT_EQ(w.deliver("KeyCommit p0"), (Lines{"KeyCommit p1 #1"}));
  EXPECT_EQ(w.deliver("KeyCommit p1"), (Lines{"KeyCommit p2 #2"}));
  EXPECT_EQ(w.deliver("KeyCommit p2"), (Lines{}));
  EXPECT_EQ(w.state.keyed_files, 4U);

  EXPECT_EQ(w.press(chr(']')), (Lines{"Reveal files", "RenderDiff p0..p0 src/lex.cc"}));
  EXPECT_TRUE(std::holds_alternative<review::FileView::Rendering>(w.state.file_view));
  EXPECT_EQ(w.deliver("RenderDiff"), (Lines{"Reveal diff"}));
  ASSERT_NE(w.diff(), nullptr);
  EXPECT_EQ(w.cursor(), (std::pair{std::size_t{3}, Side::New}));  // the first row of the first hunk

  EXPECT_EQ(w.apply(ReviewChange::ClickLine{4, Side::New, false}), (Lines{}));
  EXPECT_EQ(w.state.focus, Panel::DiffPanel);
  EXPECT_EQ(w.press(chr('x')), (Lines{}));
  EXPECT_TRUE(progress::is_key_read(w.state.progress, w.diff()->hunks[0]));
  EXPECT_FALSE(progress::is_file_read(w.state.progress, 0, 0, "src/lex.cc"));
  EXPECT_EQ(w.press(chr('n')), (Lines{"RevealJump diff"}));
  EXPECT_EQ(w.press(chr('x')), (Lines{}));
  EXPECT_TRUE(progress::is_file_read(w.state.progress, 0, 0, "src/lex.cc"));  // the file follows

  (void)w.apply(ReviewChange::ClickLine{21, Side::New, false});
  EXPECT_EQ(w.press(chr('c')), (Lines{"Focus draft"}));
  EXPECT_EQ(w.state.selection, (records::Selection{22, 22, Side::New, true}));
  EXPECT_EQ(w.apply(ReviewChange::DraftEdited{"  Looks off.\n"}), (Lines{}));
  EXPECT_EQ(w.press(ctrl_enter, review::TextBox::RemarkDraft), (Lines{}));
  EXPECT_FALSE(w.state.draft);
  const auto rows = stored_notes(store);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].ident, "c1");
  EXPECT_EQ(rows[0].quoted, "lex new 21");
  EXPECT_EQ(rows[0].body, "Looks off.");

  EXPECT_EQ(w.apply(ReviewChange::SummaryEdited{" \t "}), (Lines{}));
  EXPECT_EQ(w.log, (Lines{"key ]: file_next", "key x: toggle_read", "key n: hunk_next",
                          "key x: toggle_read", "key c: comment", "key Ctrl+Enter: submit"}));
  // The press resolves the range again; the review goes out with its answer.
  const Query again = Query::ResolveRevset{.revset = std::nullopt, .again = true};
  EXPECT_EQ(review::handle_key(w.state, ctrl_enter, std::nullopt).effects,
            (review::Effects{Effect::RunQuery{again}}));
  const review::Effects effects = review::merge_query_result(w.state, w.repo.answer(again));
  ASSERT_EQ(effects.size(), 1U);
  const review::Review expected{
      review::Decision::Comment,
      std::nullopt,
      "jj",
      "trunk()..@",
      {"p0", "p1", "p2"},
      "/repo",
      {review::ReviewComment{
          "c1",
          {review::CommitRef{"p0", "p0", "Lex"}},
          review::Location{"src/lex.cc", review::QuotedLines{Side::New, 22, 22, "lex new 21"}},
          "Looks off.",
          std::nullopt}}};
  EXPECT_EQ(std::get<review::Effect::Submitted>(effects[0]).review, expected);
}

// A `c` in the diff panel while the picked file's diff is still being drawn: the draft opens at
// once, takes what is typed, files nothing (and submits nothing) until its lines are shown, and
// goes on the cursor line when they are; a diff that fails or has no line takes it on the file.
TEST(ReviewFlow, ACommentBeforeTheRowsArriveWaitsForThem) {
  const struct Case {
    const char* what;
    std::set<std::string> failing;
    std::optional<model::FileDiff> made;
    records::DraftScope scope;
    std::optional<records::QuotedLines> lines;
  } cases[] = {
      {"the diff comes",
       {},
       std::nullopt,
       records::DraftScope::NewLines,
       records::QuotedLines{Side::New, 4, 4, "same text 3"}},
      {"the diff fails",
       {"src/lex.cc"},
       std::nullopt,
       records::DraftScope::WholeFile,
       std::nullopt},
      {"the diff has no line",
       {},
       model::FileDiff{.path = "src/lex.cc"},
       records::DraftScope::WholeFile,
       std::nullopt},
  };
  for (const Case& c : cases) {
    Store store;
    Window w(Repo{"p", c.failing}, store.open());
    open_and_key(w);
    EXPECT_EQ(w.press(chr(']')), (Lines{"Reveal files", "RenderDiff p0..p0 src/lex.cc"})) << c.what;
    (void)w.apply(ReviewChange::FocusPanel{Panel::DiffPanel});
    ASSERT_TRUE(review::action_applies(w.state, Action::comment)) << c.what;
    EXPECT_EQ(w.press(chr('c')), (Lines{"Focus draft"})) << c.what;
    ASSERT_TRUE(w.state.draft) << c.what;
    EXPECT_EQ(review::key_bar_notice(w.state), std::string(review::waiting_draft_notice)) << c.what;
    // What is typed is the draft's, and the submit chord neither files it nor submits.
    EXPECT_EQ(w.press(chr('d'), review::TextBox::RemarkDraft), (Lines{})) << c.what;
    (void)w.apply(ReviewChange::DraftEdited{"drawn late"});
    EXPECT_EQ(w.press(ctrl_enter, review::TextBox::RemarkDraft), (Lines{})) << c.what;
    EXPECT_TRUE(w.state.remarks.empty()) << c.what;
    ASSERT_TRUE(w.state.draft) << c.what;

    if (c.made) {
      (void)w.deliver("RenderDiff",
                      QueryResult::RenderDiff{w.state.file_generation,
                                              std::make_shared<const model::FileDiff>(*c.made)});
    } else {
      (void)w.deliver("RenderDiff");
    }
    ASSERT_TRUE(w.state.draft) << c.what;
    EXPECT_EQ(w.state.draft->scope, c.scope) << c.what;
    EXPECT_EQ(w.state.draft->text, "drawn late") << c.what;
    EXPECT_NE(review::key_bar_notice(w.state), std::string(review::waiting_draft_notice)) << c.what;
    EXPECT_EQ(w.press(ctrl_enter, review::TextBox::RemarkDraft), (Lines{})) << c.what;
    ASSERT_EQ(w.state.remarks.size(), 1U) << c.what;
    const records::Remark& filed = w.state.remarks.front();
    EXPECT_EQ(filed.body, "drawn late") << c.what;
    ASSERT_TRUE(filed.location) << c.what;
    EXPECT_EQ(filed.location->path, "src/lex.cc") << c.what;
    EXPECT_EQ(filed.location->lines, c.lines) << c.what;
    EXPECT_EQ(w.log, (Lines{"key ]: file_next", "key c: comment", "key d: a text box has it",
                            "key Ctrl+Enter: submit", "key Ctrl+Enter: submit"}))
        << c.what;
  }
}

// The submit chord right after the one that filed a remark only asks, on the key-hint bar; the
// next press sends. Anything else in between, and the "Submit review" button, send at once.
TEST(ReviewFlow, AStraySubmitAfterFilingAsksFirst) {
  const keymap::KeyPress unbound{U'\u00e9', false, false, false};
  const struct Case {
    const char* what;
    std::function<Lines(Window&)> between;
    Lines second;
  } cases[] = {
      // The draft box reports its text after the chord that filed it, as the window's box does.
      {"the chord again",
       [](Window& w) { return w.apply(ReviewChange::DraftEdited{"one remark"}); }, Lines{}},
      {"a decision picked",
       [](Window& w) {
         (void)w.press(chr('d', true));
         return w.press(chr('r'));
       },
       Lines{"Submitted"}},
      {"the summary written",
       [](Window& w) { return w.apply(ReviewChange::SummaryEdited{"fine"}); }, Lines{"Submitted"}},
      {"a key that does nothing", [&](Window& w) { return w.press(unbound); }, Lines{"Submitted"}},
  };
  for (const Case& c : cases) {
    Store store;
    Window w(Repo{"p"}, store.open());
    open_and_key(w);
    (void)w.key(Action::comment_commit);
    (void)w.apply(ReviewChange::DraftEdited{"one remark"});
    EXPECT_EQ(w.press(ctrl_enter, review::TextBox::RemarkDraft), (Lines{})) << c.what;
    ASSERT_EQ(w.state.remarks.size(), 1U) << c.what;
    EXPECT_EQ(review::key_bar_notice(w.state), std::nullopt) << c.what;
    (void)c.between(w);
    EXPECT_EQ(w.press(ctrl_enter), c.second) << c.what;
    if (c.second.empty()) {
      EXPECT_EQ(review::key_bar_notice(w.state),
                "press Ctrl+Enter again to submit the review as comment, with no summary")
          << c.what;
      EXPECT_EQ(w.press(ctrl_enter), (Lines{"Submitted"})) << c.what;
    }
  }
  // The button sends at once, even right after the chord filed a remark.
  Store store;
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  (void)w.key(Action::comment_commit);
  (void)w.apply(ReviewChange::DraftEdited{"one remark"});
  (void)w.press(ctrl_enter, review::TextBox::RemarkDraft);
  EXPECT_EQ(w.apply(ReviewChange::Submit{}), (Lines{"Submitted"}));
}

// An approve while some file was never shown asks once, on the key-hint bar, naming how many;
// the next press of the chord or of the button sends it. Other decisions never ask.
TEST(ReviewFlow, AnApproveWithFilesNeverShownAsksOnce) {
  for (const bool button : {false, true}) {
    Store store;
    Window w(Repo{"p"}, store.open());
    open_and_key(w);
    const auto submit = [&] {
      return button ? w.apply(ReviewChange::Submit{}) : w.press(ctrl_enter);
    };
    (void)w.press(chr('d', true));
    (void)w.press(chr('a'));
    EXPECT_EQ(submit(), (Lines{})) << button;
    EXPECT_EQ(review::key_bar_notice(w.state),
              "3 files were never shown (not opened, or binary, too large or cut): press "
              "Ctrl+Enter or the button again to approve anyway")
        << button;
    EXPECT_EQ(submit(), (Lines{"Submitted"})) << button;
  }
  Store store;
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  (void)w.press(chr(']'));
  (void)w.deliver("RenderDiff");
  (void)w.press(chr('d', true));
  (void)w.press(chr('a'));
  EXPECT_EQ(w.press(ctrl_enter), (Lines{}));
  EXPECT_NE(review::key_bar_notice(w.state)->find("2 files were never shown"), std::string::npos);
  // Anything in between asks again.
  (void)w.press(chr('d', true));
  (void)w.press(chr('a'));
  EXPECT_EQ(w.press(ctrl_enter), (Lines{}));
  (void)w.press(chr('d', true));
  (void)w.press(chr('c'));
  EXPECT_EQ(w.press(ctrl_enter), (Lines{"Submitted"})) << "a comment does not ask";
}

// Ticks the message and the first hunk of commit 0 and files c1 on a line of it.
void first_review(const Store& store) {
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  (void)w.key(Action::file_next);
  w.deliver("RenderDiff");
  (void)w.apply(ReviewChange::FocusPanel{Panel::DiffPanel});
  (void)w.key(Action::toggle_read);
  (void)w.apply(ReviewChange::TickOff{review::TickTarget::Messages, 0});
  file_remark(w, Action::comment, "Looks off.");
}

TEST(ReviewFlow, LaterReviewsOverTheSameStore) {
  Store store;
  first_review(store);

  // Other commit ids, the same contents: the read message opens the first file at once.
  Window w(Repo{"q"}, store.open());
  EXPECT_EQ(w.state.last_remark_number, 1U);
  EXPECT_EQ(w.deliver("ResolveRevset"),
            (Lines{"Reveal files", "RenderDiff q0..q0 src/lex.cc", "KeyCommit q0 #0"}));
  EXPECT_TRUE(w.state.remarks.empty());
  EXPECT_EQ(w.deliver("KeyCommit q0"), (Lines{"KeyCommit q1 #1"}));
  ASSERT_EQ(w.state.remarks.size(), 1U);  // c1 returns once its commit is keyed
  EXPECT_EQ(w.state.remarks[0].ident, "c1");
  EXPECT_EQ(w.state.remarks[0].commits, (std::vector{review::CommitRef{"q0", "q0", "Lex"}}));
  EXPECT_EQ(w.deliver("RenderDiff"), (Lines{"Reveal diff"}));
  EXPECT_TRUE(progress::is_key_read(w.state.progress, w.diff()->hunks[0]));
  EXPECT_FALSE(progress::is_key_read(w.state.progress, w.diff()->hunks[1]));
  w.settle({"KeyCommit"});

  (void)w.apply(ReviewChange::ClickCommit{1, false});
  EXPECT_EQ(w.apply(ReviewChange::ClickCommit{2, true}),
            (Lines{"Reveal commits", "ListFiles q1..q2"}));
  EXPECT_EQ(w.deliver("ListFiles"),
            (Lines{"Reveal files", "RenderDiff q1..q2 README", "KeySpan 1-2 README src/parse.cc"}));
  EXPECT_EQ(w.key(Action::comment_commit),
            (Lines{"Reveal files", "RenderNext README", "Focus draft"}));
  (void)w.apply(ReviewChange::DraftEdited{"Split these."});
  EXPECT_EQ(w.apply(ReviewChange::FileDraft{}), (Lines{}));
  ASSERT_EQ(w.state.remarks.size(), 2U);
  EXPECT_EQ(w.state.remarks[1].ident, "c2");

  // A third review finds the two-commit remark when that run is picked.
  Window third(Repo{"r"}, store.open());
  open_and_key(third);
  ASSERT_EQ(third.state.remarks.size(), 1U);
  pick_run_of_two(third);
  ASSERT_EQ(third.state.remarks.size(), 2U);
  EXPECT_EQ(third.state.remarks[1].ident, "c2");
  EXPECT_EQ(third.state.remarks[1].body, "Split these.");
  EXPECT_EQ(third.state.remarks[1].commits.size(), 2U);
  EXPECT_EQ(stored_notes(store).size(), 2U);
}

TEST(ReviewFlow, LateAndFailedAnswers) {
  Store store;
  {
    Window w(Repo{"p"}, store.open());
    open_and_key(w);
    // A file list asked for one run lands after another run was picked.
    pick_run_of_two(w);
    (void)w.apply(ReviewChange::ClickCommit{0, false});
    EXPECT_EQ(w.deliver("ListFiles"), (Lines{}));
    EXPECT_EQ(std::get<review::FileList::Listed>(w.state.file_list).files.size(), 1U);
    // Of two renders of one file only the one asked last lands.
    (void)w.apply(ReviewChange::ClickFile{0});
    (void)w.apply(ReviewChange::ClickFile{0});
    EXPECT_EQ(w.deliver("RenderDiff"), (Lines{}));
    EXPECT_TRUE(std::holds_alternative<review::FileView::Rendering>(w.state.file_view));
    EXPECT_EQ(w.deliver("RenderDiff"), (Lines{"Reveal diff"}));
    // A target whose line is gone falls back to the first hunk, and is used up.
    (void)w.apply(ReviewChange::ClickFile{0});
    w.state.pending_target = {review::PendingTarget::Kind::File, "src/lex.cc", std::nullopt,
                              Side::New, 999};
    EXPECT_EQ(w.deliver("RenderDiff"), (Lines{"Reveal diff"}));
    EXPECT_EQ(w.cursor().first, 3U);
    EXPECT_EQ(w.state.pending_target, review::PendingTarget{});
  }
  {
    // A commit with a file that could not be keyed stays unkeyed; its keyed file is kept and
    // keying goes on.
    Window w(Repo{"p"}, store.open());
    w.deliver("ResolveRevset");
    w.deliver("KeyCommit p0");
    const review::QueryResult::KeyCommit partial{
        1, {{model::FileChange{"README"}, keying_of(w.repo.diff(1, 1, "README"), false)}}, false};
    EXPECT_EQ(w.deliver("KeyCommit p1", partial), (Lines{"KeyCommit p2 #2"}));
    EXPECT_FALSE(w.state.progress.commits[1].commit_key);
    EXPECT_TRUE(progress::file_key_of(w.state.progress, 1, 1, "README"));
  }
  {
    // Keying stops at the commit that crosses 4000 keyed files.
    Window w(Repo{"p"}, store.open());
    w.deliver("ResolveRevset");
    w.state.keyed_files = 3999;
    EXPECT_EQ(w.deliver("KeyCommit p0"), (Lines{}));
    EXPECT_TRUE(w.state.progress.commits[0].commit_key);
  }
  {
    // An answer that brings the commits after its own keys each of them as its own answer would,
    // and the chain goes on after the last; a commit out of order, or past the cap, is cut off.
    Window one_by_one(Repo{"p"}, store.open());
    one_by_one.deliver("ResolveRevset");
    one_by_one.settle({"KeyCommit"});
    const auto keyed = [](const Window& w, std::size_t i) {
      return std::get<review::QueryResult::KeyCommit>(w.repo.answer(review::Query::KeyCommit{
          .commit_id = w.repo.id(i), .files = w.repo.log().commits[i].files, .index = i}));
    };
    struct Case {
      const char* what;
      std::vector<std::size_t> later;
      std::uint64_t keyed_before;
      Lines effects;
      std::size_t commits_keyed;
    };
    for (const Case& c : {Case{"both after it", {1, 2}, 0, {}, 3},
                          Case{"the next one", {1}, 0, {"KeyCommit p2 #2"}, 2},
                          Case{"one skipped", {2}, 0, {"KeyCommit p1 #1"}, 1},
                          Case{"past the cap", {1, 2}, 3999, {}, 1}}) {
      Window w(Repo{"p"}, store.open());
      w.deliver("ResolveRevset");
      w.state.keyed_files = c.keyed_before;
      auto answer = keyed(w, 0);
      for (const std::size_t i : c.later) {
        answer.later.push_back(keyed(w, i));
      }
      EXPECT_EQ(w.deliver("KeyCommit p0", answer), c.effects) << c.what;
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(w.state.progress.commits[i].commit_key.has_value(), i < c.commits_keyed)
            << c.what << " " << i;
        EXPECT_EQ(progress::file_key_of(w.state.progress, i, i, "src/parse.cc").has_value(),
                  i == 1 ? c.commits_keyed > 1 : i == 2 && c.commits_keyed > 2)
            << c.what << " " << i;
      }
      if (c.commits_keyed == 3) {
        EXPECT_EQ(w.state.progress.commits, one_by_one.state.progress.commits);
        EXPECT_EQ(w.state.keyed_files, one_by_one.state.keyed_files);
      }
    }
  }
  struct Case {
    const char* what;
    Repo repo;
    Lines effects;
  };
  for (const Case& c :
       {Case{"a failing revset", Repo{"p", {}, true}, {"EndReview revset `nope` does not resolve"}},
        Case{"no commits",
             Repo{"p", {}, false, true},
             {"EndReview the revset selected no commits"}}}) {
    Window w(c.repo, store.open());
    EXPECT_EQ(w.deliver("ResolveRevset"), c.effects) << c.what;
    EXPECT_TRUE(w.asked.empty()) << c.what;
  }
}

TEST(ReviewFlow, AHunkTickedInOneRunTicksTheSameChangeInAnother) {
  Store store;
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  pick_run_of_two(w);
  w.deliver("ListFiles");
  w.settle();
  (void)w.apply(ReviewChange::ClickFile{1});
  w.deliver("RenderDiff p1..p2 src/parse.cc");
  ASSERT_EQ(w.diff()->path, "src/parse.cc");
  EXPECT_FALSE(progress::is_file_read(w.state.progress, 1, 1, "src/parse.cc"));
  // Hunk 0 of the run's file holds the lines of commit 1's only hunk.
  EXPECT_EQ(w.apply(ReviewChange::TickOff{review::TickTarget::Hunk, 0}),
            (Lines{"DrawFiles 1-1 src/parse.cc"}));
  EXPECT_FALSE(progress::is_file_read(w.state.progress, 1, 2, "src/parse.cc"));  // hunk 1 is unread
  EXPECT_EQ(review::key_bar_notice(w.state), std::nullopt);
  EXPECT_EQ(w.deliver("DrawFiles"), (Lines{}));
  EXPECT_TRUE(progress::is_file_read(w.state.progress, 1, 1, "src/parse.cc"));
  // The person is told, until the next thing they do.
  EXPECT_EQ(review::key_bar_notice(w.state), "also read: parse.cc (the same lines)");
  (void)w.press(chr('j'));
  EXPECT_EQ(review::key_bar_notice(w.state), std::nullopt);
}

TEST(ReviewFlow, ADiffAskedUnderAnotherRunNeverLands) {
  Store store;
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  pick_run_of_two(w);
  file_remark(w, Action::comment_commit, "on the run");
  (void)w.apply(ReviewChange::ClickCommit{0, false});
  (void)w.key(Action::file_next);  // a render asked under run (0, 0)
  EXPECT_EQ(w.apply(ReviewChange::OpenRemark{0}), (Lines{"Reveal commits", "ListFiles p1..p2"}));
  EXPECT_EQ(w.deliver("RenderDiff p0..p0"), (Lines{}));
  EXPECT_TRUE(std::holds_alternative<review::FileView::None>(w.state.file_view));
  EXPECT_EQ(w.apply(ReviewChange::CommentOnSelection{}), (Lines{}));
  EXPECT_FALSE(w.state.draft);
}

TEST(ReviewFlow, ARemarkTargetNeverSteersAnotherFile) {
  Store store;
  for (const bool fails : {true, false}) {
    Window w(Repo{"p"}, store.open());
    open_and_key(w);
    (void)w.apply(ReviewChange::ClickCommit{1, false});
    (void)w.apply(ReviewChange::ClickFile{0});
    w.deliver("RenderDiff");
    (void)w.apply(ReviewChange::ClickLine{7, Side::New, false});
    file_remark(w, Action::comment, "line 8");
    (void)w.apply(ReviewChange::ClickCommit{0, false});
    if (fails) {
      w.repo.failing_paths.insert("src/parse.cc");
    }
    EXPECT_EQ(w.apply(ReviewChange::OpenRemark{0}),
              (Lines{"Reveal commits", "Reveal files", "RenderDiff p1..p1 src/parse.cc"}));
    w.state.kept_cursor = 5;
    if (fails) {
      EXPECT_EQ(w.deliver("RenderDiff"), (Lines{}));
      EXPECT_TRUE(std::holds_alternative<review::FileView::Failed>(w.state.file_view));
      EXPECT_EQ(w.state.pending_target, review::PendingTarget{});
      EXPECT_FALSE(w.state.kept_cursor);
    }
    (void)w.key(Action::file_next);
    EXPECT_FALSE(w.state.kept_cursor);
    w.deliver("RenderDiff p1..p1 README");
    const model::FileDiff* shown = w.diff();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->path, "README");
    EXPECT_EQ(w.cursor().first, 0U) << fails;  // README opens on its first hunk
    EXPECT_EQ(w.state.pending_target, review::PendingTarget{});
  }
}

TEST(ReviewFlow, RerenderingTheShownFileKeepsTheWork) {
  Store store;
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  (void)w.key(Action::file_next);
  w.deliver("RenderDiff");
  (void)w.apply(ReviewChange::Unfold{1, layout::UnfoldDirection::Down});
  (void)w.apply(ReviewChange::Unfold{2, layout::UnfoldDirection::Down});
  (void)w.apply(ReviewChange::ClickLine{10, Side::New, false});
  EXPECT_EQ(w.key(Action::comment), (Lines{"Focus draft"}));
  (void)w.apply(ReviewChange::DraftEdited{"half typed"});
  const auto unfolded = w.state.unfolded;
  const auto selection = w.state.selection;
  const auto cursor = w.cursor();
  ASSERT_EQ(unfolded.size(), 2U);

  // As the window does after a theme change: pick the file again and keep the cursor.
  const std::size_t position = w.state.diff_cursor;
  (void)w.apply(ReviewChange::ClickFile{0});
  w.state.kept_cursor = position;
  w.deliver("RenderDiff");
  ASSERT_TRUE(w.state.draft);
  EXPECT_EQ(w.state.draft->text, "half typed");
  EXPECT_EQ(w.state.selection, selection);
  EXPECT_EQ(w.state.unfolded, unfolded);
  EXPECT_EQ(w.cursor(), cursor);
}

TEST(ReviewFlow, StoredRemarksAreNeverReplacedUnseen) {
  Store store;
  review_run_of_two(store, "old remark");
  // Filed on that run before its commits are keyed; the person moves on, then the keys arrive.
  Window w(Repo{"p"}, store.open());
  w.deliver("ResolveRevset");
  pick_run_of_two(w);
  file_remark(w, Action::comment_commit, "new remark");
  (void)w.apply(ReviewChange::ClickCommit{0, false});
  w.settle({"KeyCommit"});
  file_remark(w, Action::comment_commit, "on lex");
  const auto bodies = sorted_bodies(stored_notes(store));
  EXPECT_EQ(bodies, (std::vector<std::string>{"new remark", "old remark", "on lex"}));
  std::vector<std::string> listed;
  for (const auto& remark : w.state.remarks) {
    listed.push_back(remark.body);
  }
  std::ranges::sort(listed);
  EXPECT_EQ(listed, bodies);
}

TEST(ReviewFlow, SubmitWithADraftOpenFilesItFirst) {
  Store store;
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  (void)w.key(Action::comment_commit);
  (void)w.apply(ReviewChange::DraftEdited{"typed"});
  EXPECT_EQ(w.apply(ReviewChange::Submit{}), (Lines{}));
  ASSERT_EQ(w.state.remarks.size(), 1U);
  EXPECT_FALSE(w.state.draft);
  EXPECT_EQ(w.apply(ReviewChange::Submit{}), (Lines{"Submitted"}));
}

// A keyed file of another run whose every hunk is read is ticked: when its keys arrive with its
// hunks, and when its hunks are drawn after a tick elsewhere. One unread hunk, or none known,
// leaves it unticked.
TEST(ReviewFlow, AFileOfAnotherRunIsTickedOnlyWithEveryHunkRead) {
  Store store;
  Window w(Repo{"p"}, store.open());
  open_and_key(w);
  (void)w.apply(ReviewChange::ClickFile{0});
  w.deliver("RenderDiff p0..p0 src/lex.cc");
  ASSERT_NE(w.diff(), nullptr);
  const std::vector<model::DiffHunk> read = w.diff()->hunks;
  ASSERT_EQ(read.size(), 2U);
  (void)w.apply(ReviewChange::TickOff{review::TickTarget::Hunk, 0});
  (void)w.apply(ReviewChange::TickOff{review::TickTarget::Hunk, 1});
  const model::DiffHunk unread{0, 2, "hunk:unread", {}};

  struct Case {
    const char* what;
    std::optional<std::vector<model::DiffHunk>> hunks;
    bool ticked;
  };
  const Case cases[] = {
      {"every hunk read", read, true},
      {"one hunk unread", std::vector{read[0], unread}, false},
      {"no hunk", std::vector<model::DiffHunk>{}, false},
      {"hunks not known", std::nullopt, false},
  };
  const model::FileChange lex{"src/lex.cc", std::nullopt, model::ChangeStatus::Modified};
  std::size_t made = 0;
  const auto keyed = [&](bool with_hunks, const Case& c) {
    model::FileKeying keying{keys::file_key("src/lex.cc", "old", fmt::format("made {}", made++)),
                             {},
                             with_hunks ? c.hunks : std::nullopt};
    return QueryResult::KeySpan{1, 2, {review::KeyedFile{lex, std::move(keying)}}};
  };
  for (const Case& c : cases) {
    (void)w.deliver("KeySpan", keyed(true, c));
    EXPECT_EQ(progress::is_file_read(w.state.progress, 1, 2, "src/lex.cc"), c.ticked)
        << "keyed, " << c.what;
    if (!c.hunks) {
      continue;
    }
    (void)w.deliver("KeySpan", keyed(false, c));
    ASSERT_FALSE(progress::is_file_read(w.state.progress, 1, 2, "src/lex.cc")) << c.what;
    (void)w.deliver("DrawFiles", QueryResult::DrawFiles{1, 2, {{"src/lex.cc", *c.hunks}}});
    EXPECT_EQ(progress::is_file_read(w.state.progress, 1, 2, "src/lex.cc"), c.ticked)
        << "drawn, " << c.what;
  }
}

// A later review that picks a run before its commits are keyed finds the run's remarks once the
// last of them is keyed.
TEST(ReviewFlow, KeyingTheLastCommitOfThePickedRunBringsItsRemarks) {
  Store store;
  review_run_of_two(store, "on the run");
  Window w(Repo{"p"}, store.open());
  w.deliver("ResolveRevset");
  pick_run_of_two(w);
  w.deliver("KeyCommit p0");
  w.deliver("KeyCommit p1");
  EXPECT_TRUE(w.state.remarks.empty());
  w.deliver("KeyCommit p2");
  ASSERT_EQ(w.state.remarks.size(), 1U);
  EXPECT_EQ(w.state.remarks[0].body, "on the run");
  EXPECT_EQ(w.state.remarks[0].commits.size(), 2U);
}

TEST(ReviewFlow, EachKeyingJobIsToldOfTheCommitsTheChainKeysNextAndNoFurther) {
  const auto commit = [](std::string id, std::size_t files) {
    model::Commit made;
    made.id = std::move(id);
    for (std::size_t i = 0; i < files; ++i) {
      made.files.push_back(model::FileChange{"f" + std::to_string(i)});
    }
    return made;
  };
  // Two commits of five eighths of the bound each: the second passes it.
  const std::size_t many = review::chain_ahead_files * 5 / 8;
  const std::vector<model::Commit> commits = {commit("c0", 1), commit("c1", 0), commit("c2", many),
                                              commit("c3", many), commit("c4", 1)};
  std::vector<model::Commit> empty;
  for (std::size_t i = 0; i < review::chain_ahead_files + 8; ++i) {
    empty.push_back(commit("e" + std::to_string(i), 0));
  }
  const struct {
    const char* what;
    const std::vector<model::Commit>& commits;
    std::size_t index;
    std::uint64_t keyed;
    std::vector<std::string> ahead;
  } cases[] = {
      {"up to the files' bound, the commit that passes it included",
       commits,
       0,
       0,
       {"c1", "c2", "c3"}},
      {"to the end of the list", commits, 3, 0, {"c4"}},
      {"the last commit", commits, 4, 0, {}},
      {"past the end", commits, 9, 0, {}},
      {"the chain stops after this commit", commits, 0, 3999, {}},
      {"the chain stops after the commit that crosses the keyed files' bound",
       commits,
       0,
       3990,
       {"c1", "c2"}},
      {"commits without files, as many as the bound", empty, 0, 0, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> ids;
    for (const auto& next : review::chain_ahead(c.commits, c.index, c.keyed)) {
      ids.push_back(next.commit_id);
      EXPECT_EQ(next.files, c.commits[ids.size() + c.index].files) << c.what;
    }
    if (&c.commits == &empty) {
      EXPECT_EQ(ids.size(), review::chain_ahead_files) << c.what;
    } else {
      EXPECT_EQ(ids, c.ahead) << c.what;
    }
  }
}

}  // namespace
}  // namespace drevik::test
