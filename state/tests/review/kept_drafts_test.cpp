// What the person wrote and has not sent outlives every key and the window: drafts put aside come
// back at their place, and the summary, the decision and the drafts come back on the next run
// over the same commits until the review is sent; a submit names the drafts it would leave, and
// no single press takes back a filed remark.

#include <gtest/gtest.h>

#include "review/cursors.hpp"
#include "review/drafts.hpp"
#include "review/kept_drafts.hpp"
#include "review/kept_scopes.hpp"
#include "review/keypress.hpp"
#include "review/removal.hpp"
#include "review/stored_rows.hpp"
#include "review/submit_key.hpp"
#include "review/window_script.hpp"

namespace drevik::test {
namespace {

using keymap::Action;

// The diff cursor on new line 21 of the shown file.
void kept_cursor_on_line(Window& w) {
  const auto row = review::cursor_row_of_line(w.state, records::Side::New, 21);
  ASSERT_TRUE(row);
  w.state.diff_cursor = *row;
}

// A fresh window over the commits, keyed, on the first commit's first file.
void kept_on_first_file(Window& w) {
  resolve_and_key(w);
  show_listed_file(w, 0);
  kept_cursor_on_line(w);
}

std::string kept_reopened_text(Window& w) {
  (void)w.key(Action::comment);
  EXPECT_TRUE(w.state.draft);
  return w.state.draft ? w.state.draft->text : std::string();
}

TEST(KeptDrafts, ATypedDraftComesBackAtItsPlaceWhateverPutItAside) {
  struct Case {
    const char* what;
    void (*aside)(Window& w);
  };
  const std::vector<Case> cases{
      {"Esc in the box",
       [](Window& w) {
         (void)w.press({keymap::NamedKey::Esc, false, false, false}, review::TextBox::RemarkDraft);
       }},
      {"cancel outside the box", [](Window& w) { (void)w.key(Action::cancel); }},
      {"c on another line",
       [](Window& w) {
         (void)w.key(Action::row_down);
         (void)w.key(Action::comment);
         (void)w.apply(ReviewChange::DraftEdited{.text = "another"});
         (void)w.key(Action::row_up);
       }},
      {"[ and back with ]",
       [](Window& w) {
         (void)w.key(Action::file_prev);
         ASSERT_FALSE(w.state.selected_file);
         (void)w.key(Action::file_next);
         w.settle({"RenderDiff"});
         (void)w.apply(ReviewChange::FocusPanel{review::Panel::DiffPanel});
         kept_cursor_on_line(w);
       }},
      {"another commit and back",
       [](Window& w) {
         (void)w.apply(ReviewChange::ClickCommit{1, false});
         w.settle({"ListFiles", "RenderNext"});
         (void)w.apply(ReviewChange::ClickCommit{0, false});
         w.settle({"ListFiles", "RenderNext"});
         show_listed_file(w, 0);
         kept_cursor_on_line(w);
       }},
  };
  for (const Case& c : cases) {
    Store store;
    Window w(Repo{"p"}, store.open());
    kept_on_first_file(w);
    (void)w.key(Action::comment);
    ASSERT_TRUE(w.state.draft) << c.what;
    (void)w.apply(ReviewChange::DraftEdited{.text = "half a thought"});
    c.aside(w);
    if (!w.state.draft || w.state.draft->text != "half a thought") {
      EXPECT_EQ(review::bar_notice(w.state).value_or(""),
                "draft kept on src/lex.cc · new line 21: c there brings it back")
          << c.what;
    }
    EXPECT_EQ(kept_reopened_text(w), "half a thought") << c.what;
  }
}

TEST(KeptDrafts, TheDraftsTheSummaryAndTheDecisionComeBackOnTheNextRunUntilSent) {
  Store store;
  {
    Window w(Repo{"p"}, store.open());
    kept_on_first_file(w);
    (void)w.key(Action::comment);
    (void)w.apply(ReviewChange::DraftEdited{.text = "half a thought"});
    (void)w.apply(ReviewChange::SummaryEdited{.text = "Mostly fine."});
    (void)w.key(Action::decide_changes);
    EXPECT_EQ(review::kept_texts_line(w.state).value_or(""),
              "kept for the next run over these commits: the summary, the decision "
              "(request_changes), 1 draft(s)");
  }
  {
    Window w(Repo{"p"}, store.open());
    kept_on_first_file(w);
    EXPECT_EQ(w.state.summary, "Mostly fine.");
    EXPECT_TRUE(w.state.kept.summary_restored);
    EXPECT_EQ(w.state.decision, review::Decision::RequestChanges);
    EXPECT_EQ(review::bar_notice(w.state).value_or(""),
              "draft kept on src/lex.cc · new line 21: c there brings it back");
    EXPECT_EQ(kept_reopened_text(w), "half a thought");
    // Filing ends the draft for good; the review is then sent.
    (void)w.key(Action::submit);
    EXPECT_FALSE(w.state.draft);
    EXPECT_EQ(review::bar_notice(w.state), std::nullopt);
    EXPECT_EQ(kept_reopened_text(w), "");
    (void)w.key(Action::cancel);
    (void)w.apply(ReviewChange::SummaryEdited{.text = "Mostly fine, now."});
    (void)w.key(Action::row_down);
    (void)w.key(Action::comment);
    (void)w.apply(ReviewChange::DraftEdited{.text = "not filed"});
    (void)w.key(Action::cancel);
    (void)w.take(review::forget_kept_texts(w.state));
  }
  Window w(Repo{"p"}, store.open());
  kept_on_first_file(w);
  EXPECT_EQ(w.state.summary, "");
  EXPECT_EQ(w.state.decision, review::Decision::Comment);
  EXPECT_TRUE(w.state.kept.drafts.empty());
  EXPECT_EQ(review::bar_notice(w.state), std::nullopt);
  EXPECT_EQ(review::kept_texts_line(w.state), std::nullopt);
}

// Keying may never end (the file bound, a `show` that hangs): what is written is kept under the
// range's commit ids meanwhile, comes back on the next run that is not keyed either, and moves
// under the scope key once the commits are keyed.
TEST(KeptDrafts, WhatIsWrittenBeforeTheCommitsAreKeyedIsKeptAndMoves) {
  Store store;
  const auto unkeyed_window = [&] {
    auto w = std::make_unique<Window>(Repo{"p"}, store.open());
    w->deliver("ResolveRevset");
    return w;
  };
  {
    auto w = unkeyed_window();
    (void)w->apply(ReviewChange::SummaryEdited{.text = "Mostly fine."});
    (void)w->key(Action::decide_changes);
    (void)w->key(Action::comment);
    (void)w->apply(ReviewChange::DraftEdited{.text = "on the commits"});
    (void)w->key(Action::cancel);
    EXPECT_EQ(review::kept_texts_line(w->state).value_or(""),
              "kept for the next run over these commits: the summary, the decision "
              "(request_changes), 1 draft(s)");
  }
  {
    auto w = unkeyed_window();
    EXPECT_EQ(w->state.summary, "Mostly fine.");
    EXPECT_TRUE(w->state.kept.summary_restored);
    EXPECT_EQ(w->state.decision, review::Decision::RequestChanges);
    EXPECT_EQ(kept_reopened_text(*w), "on the commits");
    (void)w->key(Action::cancel);
    // Keyed now: everything moves under the scope key, and nothing stays under the ids.
    w->settle({"KeyCommit"});
    EXPECT_FALSE(w->state.kept.range_by_ids);
    EXPECT_EQ(review::kept_texts_line(w->state).value_or(""),
              "kept for the next run over these commits: the summary, the decision "
              "(request_changes), 1 draft(s)");
  }
  {
    auto w = unkeyed_window();
    EXPECT_EQ(w->state.summary, "");
    EXPECT_TRUE(w->state.kept.drafts.empty());
  }
  Window w(Repo{"p"}, store.open());
  resolve_and_key(w);
  EXPECT_EQ(w.state.summary, "Mostly fine.");
  EXPECT_EQ(w.state.decision, review::Decision::RequestChanges);
  EXPECT_EQ(kept_reopened_text(w), "on the commits");
  // Sent: neither key keeps anything.
  (void)w.key(Action::cancel);
  (void)w.take(review::forget_kept_texts(w.state));
  auto after = unkeyed_window();
  EXPECT_EQ(after->state.summary, "");
  EXPECT_EQ(after->state.decision, review::Decision::Comment);
}

// The kept rows of one kind (or every draft's, for "draft"), sorted.
std::vector<std::string> kept_bodies(const Store& store, std::string_view kind) {
  auto rows = store.open()->read_drafts();
  EXPECT_TRUE(rows);
  std::vector<std::string> out;
  for (const auto& row : rows ? *rows : std::vector<model::DraftRow>{}) {
    const bool draft = row.kind != "summary" && row.kind != "decision";
    if (row.kind == kind || (kind == "draft" && draft)) {
      out.push_back(row.body);
    }
  }
  std::ranges::sort(out);
  return out;
}

void kept_draft_typed(Window& w, std::string text) {
  (void)w.key(Action::comment);
  ASSERT_TRUE(w.state.draft);
  (void)w.apply(ReviewChange::DraftEdited{.text = std::move(text)});
}

// Two windows open on one range at once, over one store: neither overwrites what the other kept
// without a word. Texts written at different places both stay; a text written over one that the
// other window kept since this one read it keeps both; a decision replaces the other's, saying so.
TEST(KeptDrafts, TwoWindowsOnOneRangeKeepEachOthersTexts) {
  struct Case {
    const char* what;
    /// What window a does before b opens; may be none.
    void (*before)(Window& a);
    void (*steps)(Window& a, Window& b);
    std::vector<std::string> drafts;
    std::vector<std::string> summary;
    std::vector<std::string> decision;
    /// What the window written last is told; empty: nothing.
    std::string told;
  };
  const std::vector<Case> cases{
      {"drafts on different lines",
       nullptr,
       [](Window& a, Window& b) {
         kept_draft_typed(a, "from a");
         (void)b.key(Action::row_down);
         kept_draft_typed(b, "from b");
       },
       {"from a", "from b"},
       {},
       {},
       ""},
      {"drafts on the same line",
       nullptr,
       [](Window& a, Window& b) {
         kept_draft_typed(a, "from a");
         kept_draft_typed(b, "from b");
       },
       {"from a\n\nfrom b"},
       {},
       {},
       "another window had kept a draft on src/lex.cc new line 21: both texts are in it"},
      {"one draft edited in two parts of it",
       [](Window& a) { kept_draft_typed(a, "one two three"); },
       [](Window& a, Window& b) {
         kept_draft_typed(a, "ONE two three");
         kept_draft_typed(b, "one two three FOUR");
       },
       {"ONE two three FOUR"},
       {},
       {},
       "another window had kept a draft on src/lex.cc new line 21: both texts are in it"},
      {"summaries both edited",
       nullptr,
       [](Window& a, Window& b) {
         (void)a.apply(ReviewChange::SummaryEdited{.text = "A says."});
         (void)b.apply(ReviewChange::SummaryEdited{.text = "B says."});
       },
       {},
       {"A says.\n\nB says."},
       {},
       "another window had kept its own summary of these commits: both texts are in the summary"},
      {"a summary typed on while its writes are on their way",
       nullptr,
       [](Window& a, Window& b) {
         (void)a.apply(ReviewChange::SummaryEdited{.text = "A says."});
         b.hold_writes = true;
         (void)b.apply(ReviewChange::SummaryEdited{.text = "S"});
         (void)b.apply(ReviewChange::SummaryEdited{.text = "Su"});
         b.land();
         b.hold_writes = false;
         (void)b.apply(ReviewChange::SummaryEdited{.text = b.state.summary + "m."});
       },
       {},
       {"A says.\n\nSum."},
       {},
       "another window had kept its own summary of these commits: both texts are in the summary"},
      {"a summary edited over what the store held",
       [](Window& a) { (void)a.apply(ReviewChange::SummaryEdited{.text = "A says."}); },
       [](Window&, Window& b) {
         (void)b.apply(ReviewChange::SummaryEdited{.text = "A says. B agrees."});
       },
       {},
       {"A says. B agrees."},
       {},
       ""},
      {"decisions both picked",
       nullptr,
       [](Window& a, Window& b) {
         (void)a.key(Action::decide_approve);
         (void)b.key(Action::decide_changes);
       },
       {},
       {},
       {"request_changes"},
       "the decision request_changes replaced approve, which another window had kept"},
  };
  for (const Case& c : cases) {
    Store store;
    Window a(Repo{"p"}, store.open());
    kept_on_first_file(a);
    if (c.before != nullptr) {
      c.before(a);
    }
    Window b(Repo{"p"}, store.open());
    kept_on_first_file(b);
    c.steps(a, b);
    EXPECT_EQ(kept_bodies(store, "draft"), c.drafts) << c.what;
    EXPECT_EQ(kept_bodies(store, "summary"), c.summary) << c.what;
    EXPECT_EQ(kept_bodies(store, "decision"), c.decision) << c.what;
    EXPECT_EQ(b.state.progress.errors,
              c.told.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.told})
        << c.what;
    EXPECT_EQ(review::bar_notice(b.state).value_or(""), c.told) << c.what;
    if (!c.summary.empty()) {
      EXPECT_EQ(b.state.summary, c.summary.front()) << c.what;
    }
    // The next run finds what both kept.
    Window next(Repo{"p"}, store.open());
    kept_on_first_file(next);
    EXPECT_EQ(next.state.summary, c.summary.empty() ? "" : c.summary.front()) << c.what;
    EXPECT_EQ(next.state.kept.drafts.size(), c.drafts.size()) << c.what;
  }
}

// What the close could not keep is logged with its real reason.
TEST(KeptDrafts, TheCloseNamesWhyTheSummaryIsNotKept) {
  {
    Store store;
    Window w(Repo{"p"}, store.open());
    w.deliver("ResolveRevset");
    w.state.progress.not_kept = "the progress store cannot be written";
    (void)w.apply(ReviewChange::SummaryEdited{.text = "Mostly fine."});
    EXPECT_EQ(review::kept_texts_line(w.state).value_or(""),
              "nothing written is kept for the next run; not kept: the progress store cannot be "
              "written");
    // The window says it beside the summary and the decision too.
    EXPECT_EQ(review::review_texts_note(w.state).value_or(""),
              "not kept: the progress store cannot be written");
  }
  // The revset has not answered: there are no commits to keep it under yet.
  Store store;
  Window w(Repo{"p"}, store.open());
  (void)w.apply(ReviewChange::SummaryEdited{.text = "Mostly fine."});
  EXPECT_EQ(review::kept_texts_line(w.state).value_or(""),
            "nothing written is kept for the next run; not kept: what was written before the "
            "commits were listed");
}

// What the person already wrote in this window is theirs: a stored summary or decision that
// arrives later does not overwrite it.
TEST(KeptDrafts, AStoredSummaryDoesNotOverwriteOneTypedMeanwhile) {
  Store store;
  {
    Window w(Repo{"p"}, store.open());
    resolve_and_key(w);
    (void)w.apply(ReviewChange::SummaryEdited{.text = "old"});
  }
  Window w(Repo{"p"}, store.open());
  w.deliver("ResolveRevset");
  (void)w.apply(ReviewChange::SummaryEdited{.text = "new"});
  w.settle({"KeyCommit"});
  EXPECT_EQ(w.state.summary, "new");
  EXPECT_FALSE(w.state.kept.summary_restored);
  Window again(Repo{"p"}, store.open());
  resolve_and_key(again);
  EXPECT_EQ(again.state.summary, "new");
}

// Two drafts put aside on lines 21 and 22 of the shown file.
void kept_two_aside(Window& w) {
  for (const char* text : {"first thought", "second thought"}) {
    (void)w.key(Action::comment);
    (void)w.apply(ReviewChange::DraftEdited{.text = text});
    (void)w.press({keymap::NamedKey::Esc, false, false, false}, review::TextBox::RemarkDraft);
    (void)w.key(Action::cancel);
    (void)w.key(Action::row_down);
  }
}

bool sent(const Lines& lines) { return std::ranges::find(lines, "Submitted") != lines.end(); }

// A submit never leaves drafts put aside behind unasked: the press that would send asks once,
// naming how many and where, by key, by the button and for drafts of an earlier run alike, and
// the press right after sends without them.
TEST(KeptDrafts, ASubmitLeavingDraftsUnfiledAsksOnceNamingThem) {
  struct Case {
    const char* what;
    bool earlier_run;
    Lines (*submit)(Window& w);
    const char* again;
  };
  const std::vector<Case> cases{
      {"the submit key", false, [](Window& w) { return w.key(Action::submit); }, "Ctrl+Enter"},
      {"the Submit button", false, [](Window& w) { return w.apply(ReviewChange::Submit{}); },
       "Submit"},
      {"drafts of an earlier run", true, [](Window& w) { return w.key(Action::submit); },
       "Ctrl+Enter"},
  };
  for (const Case& c : cases) {
    Store store;
    std::optional<Window> first(std::in_place, Repo{"p"}, store.open());
    kept_on_first_file(*first);
    kept_two_aside(*first);
    if (c.earlier_run) {
      first.reset();
      first.emplace(Repo{"p"}, store.open());
      resolve_and_key(*first);
    }
    Window& w = *first;
    const std::string question =
        std::string(
            "2 drafts not filed: src/lex.cc new line 21, new line 22 — Enter goes to the "
            "first, ") +
        c.again + " again sends without them";
    EXPECT_FALSE(sent(c.submit(w))) << c.what;
    EXPECT_EQ(review::unfiled_drafts_question(w.state, c.again).value_or(""), question) << c.what;
    // Anything in between asks again.
    (void)w.key(Action::row_up);
    EXPECT_EQ(review::unfiled_drafts_question(w.state, c.again), std::nullopt) << c.what;
    EXPECT_FALSE(sent(c.submit(w))) << c.what;
    EXPECT_TRUE(sent(c.submit(w))) << c.what;
  }
}

// While the question stands, Enter goes to the first draft it names, on its run, file and line,
// where c brings the draft back.
TEST(KeptDrafts, EnterGoesToTheFirstDraftASubmitWouldLeave) {
  Store store;
  Window w(Repo{"p"}, store.open());
  kept_on_first_file(w);
  kept_two_aside(w);
  (void)w.apply(ReviewChange::ClickCommit{1, false});
  w.settle({"ListFiles", "RenderNext"});
  EXPECT_FALSE(sent(w.key(Action::submit)));
  (void)w.key(Action::open);
  EXPECT_EQ(review::submit_prompt(w.state), std::nullopt);
  w.settle({"RenderDiff"});
  EXPECT_EQ(w.state.run_first, 0U);
  EXPECT_EQ(w.state.focus, review::Panel::DiffPanel);
  EXPECT_EQ(review::cursor_line(w.state), (records::SideLine{records::Side::New, 21}));
  EXPECT_EQ(kept_reopened_text(w), "first thought");
}

// Unified shows a changed line as two rows, one per side: Enter lands on the side the draft was
// written on.
TEST(KeptDrafts, EnterGoesToTheDraftsOwnSideOfAChangedLine) {
  Store store;
  Window w(Repo{"p"}, store.open());
  kept_on_first_file(w);
  (void)w.key(Action::toggle_split);
  ASSERT_EQ(review::layout_in_force(w.state), layout::LayoutView::Unified);
  const model::FileDiff* diff = w.diff();
  ASSERT_NE(diff, nullptr);
  const auto at = std::ranges::find_if(w.state.diff_rows, [&](const layout::CursorRow& r) {
    const auto& line = diff->rows.at(r.row).new_side;
    return r.side == records::Side::New && line && line->line_number == 23;
  });
  ASSERT_NE(at, w.state.diff_rows.end());
  w.state.diff_cursor = static_cast<std::size_t>(at - w.state.diff_rows.begin());
  (void)w.key(Action::comment);
  (void)w.apply(ReviewChange::DraftEdited{.text = "on the new side"});
  (void)w.key(Action::cancel);
  (void)w.key(Action::top);
  EXPECT_FALSE(sent(w.key(Action::submit)));
  (void)w.key(Action::open);
  EXPECT_EQ(review::cursor_line(w.state), (records::SideLine{records::Side::New, 23}));
  EXPECT_EQ(kept_reopened_text(w), "on the new side");
}

// Cancel discards on purpose; the last draft discarded with text comes back once at its place,
// until another is discarded, and the key-hint bar says how.
TEST(KeptDrafts, ADiscardedDraftComesBackOnceUntilAnotherIsDiscarded) {
  Store store;
  Window w(Repo{"p"}, store.open());
  kept_on_first_file(w);
  (void)w.key(Action::comment);
  (void)w.apply(ReviewChange::DraftEdited{.text = "on second thought"});
  (void)w.apply(ReviewChange::DiscardDraft{});
  EXPECT_FALSE(w.state.draft);
  EXPECT_TRUE(w.state.kept.drafts.empty());
  EXPECT_EQ(review::bar_notice(w.state).value_or(""),
            "draft discarded on src/lex.cc · new line 21: c there brings it back once");
  EXPECT_TRUE(sent(w.key(Action::submit)));
  EXPECT_EQ(kept_reopened_text(w), "on second thought");
  (void)w.apply(ReviewChange::DiscardDraft{});
  (void)w.key(Action::row_down);
  (void)w.key(Action::comment);
  (void)w.apply(ReviewChange::DraftEdited{.text = "another"});
  (void)w.apply(ReviewChange::DiscardDraft{});
  (void)w.key(Action::row_up);
  EXPECT_EQ(kept_reopened_text(w), "");
  (void)w.key(Action::cancel);
  (void)w.key(Action::row_down);
  EXPECT_EQ(kept_reopened_text(w), "another");
  EXPECT_EQ(kept_reopened_text(w), "another");
}

// Taking back a filed remark asks first, by key and by button alike; only the remove right after
// the question takes it back, and anything in between keeps it.
TEST(KeptDrafts, ARemoveAsksFirstAndAnythingElseKeepsTheRemark) {
  struct Case {
    const char* what;
    void (*between)(Window& w);
    bool removed;
  };
  const auto remove = [](Window& w, bool button) {
    return button ? w.apply(ReviewChange::RemoveRemark{0}) : w.key(Action::comment_delete);
  };
  const std::vector<Case> cases{
      {"nothing", [](Window&) {}, true},
      {"a move", [](Window& w) { (void)w.key(Action::row_down); }, false},
      {"a letter in a box",
       [](Window& w) {
         (void)w.press({U'x', false, false, false}, review::TextBox::Summary);
       },
       false},
      {"an unbound key",
       [](Window& w) {
         (void)w.press({U'q', false, false, false});
       },
       false},
  };
  for (const bool button : {false, true}) {
    for (const Case& c : cases) {
      Store store;
      Window w(Repo{"p"}, store.open());
      kept_on_first_file(w);
      (void)w.key(Action::comment);
      (void)w.apply(ReviewChange::DraftEdited{.text = "filed"});
      (void)w.key(Action::submit);
      ASSERT_EQ(w.state.remarks.size(), 1U);
      (void)remove(w, button);
      EXPECT_EQ(w.state.remarks.size(), 1U) << c.what;
      EXPECT_EQ(review::key_bar_notice(w.state).value_or(""),
                "d or \"remove\" again takes back c1 · new line 21 of src/lex.cc; anything "
                "else keeps it")
          << c.what;
      c.between(w);
      if (!c.removed) {
        w.state.diff_cursor = *review::cursor_row_of_line(w.state, records::Side::New, 21);
      }
      (void)remove(w, button);
      EXPECT_EQ(w.state.remarks.empty(), c.removed) << c.what << button;
      EXPECT_EQ(review::removal_prompt(w.state).has_value(), !c.removed) << c.what << button;
    }
  }
}

// The keyboard and the cursor stay where the next remark is to be written: `]` and `[` from any
// panel leave the keyboard in the diff of the file they open, and a change of layout or wrap
// keeps the cursor on its line, whatever rows the layout makes of it.
TEST(KeptDrafts, TheNextRemarkIsWrittenWhereTheCursorWas) {
  for (const review::Panel panel :
       {review::Panel::CommitsPanel, review::Panel::FilesPanel, review::Panel::ReviewPanel}) {
    Store store;
    Window w(Repo{"p"}, store.open());
    resolve_and_key(w);
    (void)w.apply(ReviewChange::FocusPanel{panel});
    (void)w.key(Action::file_next);
    w.deliver("RenderDiff");
    EXPECT_EQ(w.state.focus, review::Panel::DiffPanel) << static_cast<int>(panel);
    (void)w.key(Action::comment);
    ASSERT_TRUE(w.state.draft);
    EXPECT_EQ(w.state.draft->scope, records::DraftScope::NewLines) << static_cast<int>(panel);
  }
  const std::vector<std::vector<Action>> sequences{
      {Action::toggle_split},
      {Action::toggle_split, Action::toggle_split},
      {Action::toggle_wrap, Action::toggle_split, Action::toggle_wrap, Action::toggle_split},
  };
  // An unchanged line, and a changed one after a hunk that unified shows in more rows.
  for (const std::uint32_t line : {21U, 23U}) {
    for (const auto& keys : sequences) {
      Store store;
      Window w(Repo{"p"}, store.open());
      resolve_and_key(w);
      show_listed_file(w, 0);
      const auto row = review::cursor_row_of_line(w.state, records::Side::New, line);
      ASSERT_TRUE(row);
      w.state.diff_cursor = *row;
      const auto before = review::cursor_line(w.state);
      ASSERT_TRUE(before);
      for (const Action key : keys) {
        (void)w.key(key);
        EXPECT_EQ(review::cursor_line(w.state), before) << keys.size();
      }
      (void)w.key(Action::comment);
      ASSERT_TRUE(w.state.draft);
      EXPECT_EQ(w.state.draft->anchor_start, before->line) << keys.size();
    }
  }
}

// A remark typed while its file's rows are still being drawn is kept on no line yet; once the
// rows come it stands on the cursor's line, and filing it leaves nothing kept, here or in the
// store, that names a line 0.
TEST(KeptDrafts, ADraftTypedBeforeTheRowsCameIsKeptWhereItLands) {
  Store store;
  {
    Window w(Repo{"p"}, store.open());
    resolve_and_key(w);
    (void)w.apply(ReviewChange::ClickFile{0});
    (void)w.apply(ReviewChange::FocusPanel{review::Panel::DiffPanel});
    (void)w.key(Action::comment);
    ASSERT_TRUE(w.state.draft);
    (void)w.apply(ReviewChange::DraftEdited{.text = "typed while drawn"});
    w.deliver("RenderDiff");
    ASSERT_TRUE(w.state.draft);
    ASSERT_EQ(w.state.kept.drafts.size(), 1U);
    EXPECT_NE(w.state.kept.drafts[0].start, 0U);
    (void)w.key(Action::cancel);
    EXPECT_EQ(review::bar_notice(w.state).value_or("").find("line 0"), std::string::npos)
        << review::bar_notice(w.state).value_or("");
    (void)w.key(Action::comment);
    EXPECT_EQ(w.state.draft->text, "typed while drawn");
    (void)w.key(Action::submit);
    EXPECT_TRUE(w.state.kept.drafts.empty());
    EXPECT_EQ(review::bar_notice(w.state), std::nullopt);
  }
  Window w(Repo{"p"}, store.open());
  resolve_and_key(w);
  EXPECT_TRUE(w.state.kept.drafts.empty());
}

}  // namespace
}  // namespace drevik::test
