// A submit resolves the range again before it sends: when the commits are no longer those shown,
// it says how they moved and the next press sends the review of what was shown.

#include <gtest/gtest.h>

#include "review/submit_key.hpp"
#include "review/window_script.hpp"

namespace drevik::test {
namespace {

using keymap::Action;

const Query again = Query::ResolveRevset{.revset = std::nullopt, .again = true};

// A press of the submit key or button, the range resolved again and its answer merged: the
// review sent, if any.
std::optional<review::Review> press(Window& w, bool button) {
  const Effects asked = button
                            ? review::apply_to_review(w.state, ReviewChange::Submit{})
                            : review::apply_to_review(w.state, ReviewChange::Key{Action::submit});
  if (asked.empty()) {
    return std::nullopt;
  }
  EXPECT_EQ(asked, (Effects{Effect::RunQuery{again}}));
  const Effects effects = review::merge_query_result(w.state, w.repo.answer(again));
  if (effects.empty()) {
    return std::nullopt;
  }
  EXPECT_EQ(effects.size(), 1U);
  return std::get<Effect::Submitted>(effects.front()).review;
}

model::Commit commit(std::string id) { return {.id = id, .short_id = id}; }

TEST(SubmitRange, AMovedRangeAsksOnceAndTheNextPressSendsWhatWasShown) {
  struct Case {
    const char* what;
    std::function<void(std::expected<model::RevsetLog, std::string>&)> move;
    /// None: the first press sends.
    std::optional<std::string> question;
  };
  const auto log = Repo{"p"}.log();
  const std::vector<Case> cases{
      {"unchanged", [](auto&) {}, std::nullopt},
      {"a commit added", [](auto& now) { now->commits.push_back(commit("abc1234def")); },
       "1 commit added (abc1234)"},
      {"commits removed",
       [](auto& now) { now->commits.erase(now->commits.begin() + 1, now->commits.end()); },
       "2 commits removed (p1, p2)"},
      {"the head rewritten", [](auto& now) { now->commits.back() = commit("9f8e7d6c5b"); },
       "rewritten: 1 commit removed (p2), 1 commit added (9f8e7d6)"},
      {"four added, three named",
       [](auto& now) {
         for (const char* id : {"a1", "a2", "a3", "a4"}) {
           now->commits.push_back(commit(id));
         }
       },
       "4 commits added (a1, a2, a3, …)"},
      {"reordered", [](auto& now) { std::swap(now->commits[0], now->commits[1]); },
       "its commits are in another order"},
      {"not resolved again",
       [](auto& now) { now = std::unexpected(std::string("git log failed")); }, std::nullopt},
  };
  for (const Case& c : cases) {
    for (const bool button : {false, true}) {
      Window w(Repo{"p"}, nullptr);
      w.deliver("ResolveRevset");
      w.hold_rechecks = true;
      std::expected<model::RevsetLog, std::string> now = log;
      c.move(now);
      w.repo.range_now = now;
      const char* chord = button ? "Submit" : "Ctrl+Enter";
      const std::vector<std::string> shown{"p0", "p1", "p2"};
      auto sent = press(w, button);
      if (!c.question) {
        ASSERT_TRUE(sent) << c.what;
        EXPECT_EQ(sent->commit_ids, shown) << c.what;
        continue;
      }
      EXPECT_FALSE(sent) << c.what;
      const std::string question = "the range moved since it was shown: " + *c.question + " — " +
                                   chord + " again submits the review of what was shown";
      EXPECT_EQ(review::range_moved_question(w.state, chord).value_or(""), question) << c.what;
      if (!button) {
        EXPECT_EQ(review::submit_prompt(w.state).value_or(""), question) << c.what;
      }
      // Anything in between resolves the range again, and asks again.
      (void)w.key(Action::row_down);
      EXPECT_EQ(review::range_moved_question(w.state, chord), std::nullopt) << c.what;
      EXPECT_FALSE(press(w, button)) << c.what;
      const Effects effects =
          button ? review::apply_to_review(w.state, ReviewChange::Submit{})
                 : review::apply_to_review(w.state, ReviewChange::Key{Action::submit});
      ASSERT_EQ(effects.size(), 1U) << c.what;
      EXPECT_EQ(std::get<Effect::Submitted>(effects.front()).review.commit_ids, shown) << c.what;
    }
  }
}

// The range is on its way: another press asks nothing again, a key meanwhile keeps the submit,
// and a draft opened meanwhile holds it back, so that its text is not left out.
TEST(SubmitRange, ASubmitWaitingForTheRangeGoesOutOnceItComes) {
  for (const bool draft : {false, true}) {
    Window w(Repo{"p"}, nullptr);
    w.deliver("ResolveRevset");
    w.hold_rechecks = true;
    EXPECT_EQ(w.key(Action::submit), (Lines{"ResolveRevset (default) again"}));
    EXPECT_EQ(w.key(Action::submit), (Lines{}));
    (void)w.key(Action::row_down);
    if (draft) {
      (void)w.key(Action::comment);
      ASSERT_TRUE(w.state.draft);
    }
    EXPECT_EQ(w.deliver("ResolveRevset (default) again"), draft ? Lines{} : Lines{"Submitted"})
        << draft;
  }
}

}  // namespace
}  // namespace drevik::test
