// What was written and not sent on commits that were rewritten since (amended, rebased) comes
// back on the commits that stand in their place, or stays in sight as from an earlier version.

#include <gtest/gtest.h>

#include "remarks/remarks.hpp"
#include "review/cursors.hpp"
#include "review/drafts.hpp"
#include "review/earlier.hpp"
#include "review/kept_drafts.hpp"
#include "review/window_script.hpp"

namespace drevik::test {
namespace {

using keymap::Action;

void earlier_show_lex(Window& w) {
  show_listed_file(w, 0);
  ASSERT_EQ(w.diff()->path, "src/lex.cc");
}

// Puts the cursor on the new-side line, opens a draft there and types the text. The draft is left
// open: the caller files it with submit or puts it aside with cancel.
void earlier_write_on(Window& w, std::uint32_t line, const std::string& text) {
  const auto row = review::cursor_row_of_line(w.state, records::Side::New, line);
  ASSERT_TRUE(row);
  w.state.diff_cursor = *row;
  (void)w.key(Action::comment);
  (void)w.apply(ReviewChange::DraftEdited{.text = text});
}

// Reads the comment bodies out of the effects a submit would have. The effects are not handed back
// to the window, so the check sends nothing.
std::vector<std::string> submitted_bodies(const Window& w) {
  std::vector<std::string> bodies;
  for (const Effect& effect : review::submit_review(w.state)) {
    if (const auto* sent = std::get_if<Effect::Submitted>(&effect)) {
      for (const auto& comment : sent->review.comments) {
        bodies.push_back(comment.body);
      }
    }
  }
  return bodies;
}

// The first window leaves a filed remark, an unfiled draft, a summary and a decision in the store;
// later windows open that store over the rewritten repo. All four must come back in each case, and
// only the remark's place depends on the rewrite.
TEST(EarlierRows, WhatWasWrittenOnARewrittenCommitIsShownOnItsNewVersionOrAsEarlier) {
  struct Case {
    const char* what;
    const char* prefix;
    const char* rewrite;
    // Whether the filed remark is expected on the new commit; if not, it keeps commit id p0 and
    // counts as from an earlier version.
    bool placed;
  };
  const std::vector<Case> cases{
      {"the same change id, a line changed elsewhere", "p", "elsewhere", true},
      {"a new commit id with the same subject", "q", "elsewhere", true},
      {"the remarked lines are gone", "q", "gone", false},
  };
  for (const Case& c : cases) {
    // Declared outside the first window's block, so that it outlives that window and carries its
    // writes to the later ones.
    Store store;
    {
      Window w(Repo{"p"}, store.open());
      resolve_and_key(w);
      earlier_show_lex(w);
      earlier_write_on(w, 5, "five reads wrong");
      (void)w.key(Action::submit);
      ASSERT_EQ(w.state.remarks.size(), 1u) << c.what;
      earlier_write_on(w, 22, "half a thought");
      (void)w.key(Action::cancel);
      (void)w.apply(ReviewChange::SummaryEdited{.text = "Mostly fine."});
      (void)w.key(Action::decide_changes);
    }
    Repo rewritten{c.prefix};
    rewritten.lex_rewrite = c.rewrite;
    // The second run opens the store after the first has used it, so a remark moved or left behind
    // once must come out the same again, still as c1.
    for (const char* run : {"first run after the rewrite", "the run after it"}) {
      Window w(rewritten, store.open());
      resolve_and_key(w);
      EXPECT_EQ(w.state.summary, "Mostly fine.") << c.what << ", " << run;
      EXPECT_EQ(w.state.decision, review::Decision::RequestChanges) << c.what << ", " << run;
      ASSERT_EQ(w.state.remarks.size(), 1u) << c.what << ", " << run;
      EXPECT_EQ(review::from_earlier_version(w.state, w.state.remarks[0]), !c.placed)
          << c.what << ", " << run;
      earlier_show_lex(w);
      const records::Remark& remark = w.state.remarks[0];
      // Asked once before the file is shown and again here, so the answer must not change when the
      // diff is drawn.
      EXPECT_EQ(review::from_earlier_version(w.state, remark), !c.placed) << c.what << ", " << run;
      ASSERT_TRUE(remark.location && remark.location->lines) << c.what;
      EXPECT_EQ(remark.location->lines->start, 5u) << c.what;
      EXPECT_EQ(remark.commits.front().id, c.placed ? rewritten.id(0) : "p0") << c.what;
      EXPECT_EQ(remark.ident, "c1") << c.what << ", " << run;
      // Its card stands in the diff only when it stands on the new version.
      EXPECT_EQ(std::ranges::any_of(review::panel_rows(w.state),
                                    [](const remarks::PanelRow& row) {
                                      return std::holds_alternative<remarks::RemarkCard>(row);
                                    }),
                c.placed)
          << c.what << ", " << run;
      EXPECT_EQ(review::kept_draft_note(w.state).value_or(""),
                "draft kept on src/lex.cc · new line 22: c there brings it back")
          << c.what << ", " << run;
      EXPECT_EQ(submitted_bodies(w), std::vector<std::string>{"five reads wrong"})
          << c.what << ", " << run;
    }
  }
}

}  // namespace
}  // namespace drevik::test
