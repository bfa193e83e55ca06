// Rounds of a whole review on the real program, each ended at a random moment: by kill -9,
// SIGTERM, SIGINT, SIGHUP or a close of the window. Outside the default suite (it is disabled):
//
//   DREVIK_KILL_ROUNDS=1000 build/app_tests --gtest_also_run_disabled_tests
//       --gtest_filter='XvfbKillRounds.*'
//
// Each round files a remark, ticks a file, types a summary, picks a decision and types a draft,
// then ends; the next run's store must hold the remark, the tick and the decision, and the
// summary and the draft short of their last letters only. It prints what was lost per way of
// ending.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "cache/notebook.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

struct Tally {
  int rounds = 0;
  int remarks_lost = 0;
  int ticks_lost = 0;
  int decisions_lost = 0;
  std::size_t summary_letters_lost = 0;
  std::size_t summary_worst = 0;
  std::size_t draft_letters_lost = 0;
  std::size_t draft_worst = 0;
};

// Letters of `typed` the store does not hold: all of them unless what it holds begins it.
std::size_t letters_lost(const std::string& typed, const std::string& kept) {
  return typed.starts_with(kept) ? typed.size() - kept.size() : typed.size();
}

TEST(XvfbKillRounds, DISABLED_ARoundEndedAtARandomMomentLosesOnlyItsLastLetters) {
  const char* asked = std::getenv("DREVIK_KILL_ROUNDS");
  const int rounds = asked != nullptr ? std::atoi(asked) : 1000;
  std::mt19937 random(48);
  const std::vector<std::pair<std::string, int>> endings{{"kill -9", SIGKILL},
                                                         {"SIGTERM", SIGTERM},
                                                         {"SIGINT", SIGINT},
                                                         {"SIGHUP", SIGHUP},
                                                         {"close", 0}};
  std::map<std::string, Tally> tallies;
  const auto word = [&](int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
      text += static_cast<char>('a' + random() % 26);
    }
    return text;
  };
  for (int round = 0; round < rounds; ++round) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    const auto& [how, signal] = endings[random() % endings.size()];
    const std::string remark = word(5 + static_cast<int>(random() % 10));
    const std::string summary = word(5 + static_cast<int>(random() % 10));
    const std::string draft = word(3 + static_cast<int>(random() % 10));
    // A round that cannot be played to its end is a failure of its own; the others go on.
    const auto play = [&] {
      auto running = program.start(program.argv(), 60s);
      const auto window = program.server().find_window("drevik", 30s);
      ASSERT_TRUE(window) << program.log();
      ASSERT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
      ASSERT_TRUE(program.keys(*window, {"bracketright"}));
      ASSERT_TRUE(program.wait_for_log("a.txt opened")) << program.log();
      ASSERT_TRUE(program.keys(*window, {"x", "ctrl+Tab", "ctrl+Tab", "c"}));
      ASSERT_TRUE(program.wait_for_place("draft")) << program.log();
      ASSERT_TRUE(program.type(remark));
      ASSERT_TRUE(program.keys(*window, {"ctrl+Return", "ctrl+Tab", "c"}));
      ASSERT_TRUE(program.wait_for_log_count("key c: comment", 2)) << program.log();
      ASSERT_TRUE(program.type(summary));
      ASSERT_TRUE(program.keys(*window, {"Escape", "D", "r", "ctrl+shift+Tab", "c"}));
      ASSERT_TRUE(program.wait_for_log_count("key c: comment", 3)) << program.log();
      ASSERT_TRUE(program.type(draft));
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
      if (signal == 0) {
        ASSERT_TRUE(program.server().send_delete_window(*window));
      } else {
        const pid_t pid = program.pid_of_window(*window);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, signal), 0);
      }
      (void)running.get();
    };
    play();
    Tally& tally = tallies[how];
    ++tally.rounds;
    const auto db = program.progress_db();
    auto connection = db ? cache::open_progress_db(*db) : fail("no store was made");
    if (!connection) {
      ADD_FAILURE() << how << " round " << round << ": " << connection.error().one_line();
      continue;
    }
    const auto notes = cache::read_notes(*connection).value_or(model::StoredNotes{});
    tally.remarks_lost += notes.rows.size() == 1 && notes.rows.front().body == remark ? 0 : 1;
    tally.ticks_lost +=
        cache::read_mark_keys(*connection).value_or(std::unordered_set<std::string>{}).empty() ? 1
                                                                                               : 0;
    std::string kept_summary;
    std::string kept_draft;
    bool decided = false;
    for (const auto& row :
         cache::read_drafts(*connection).value_or(std::vector<model::DraftRow>{})) {
      if (row.kind == "summary") {
        kept_summary = row.body;
      } else if (row.kind == "decision") {
        decided = row.body == "request_changes";
      } else if (row.kind == "new") {
        kept_draft = row.body;
      }
    }
    tally.decisions_lost += decided ? 0 : 1;
    const std::size_t summary_lost = letters_lost(summary, kept_summary);
    const std::size_t draft_lost = letters_lost(draft, kept_draft);
    tally.summary_letters_lost += summary_lost;
    tally.summary_worst = std::max(tally.summary_worst, summary_lost);
    tally.draft_letters_lost += draft_lost;
    tally.draft_worst = std::max(tally.draft_worst, draft_lost);
    // Typed well before the end: the summary is whole, the decision and the remark are there.
    EXPECT_EQ(summary_lost, 0U) << how << " round " << round;
  }
  for (const auto& [how, t] : tallies) {
    std::printf(
        "%-8s %4d rounds: remarks lost %d, ticks lost %d, decisions lost %d, summary letters "
        "lost %zu (worst %zu), draft letters lost %zu (worst %zu)\n",
        how.c_str(), t.rounds, t.remarks_lost, t.ticks_lost, t.decisions_lost,
        t.summary_letters_lost, t.summary_worst, t.draft_letters_lost, t.draft_worst);
    EXPECT_EQ(t.remarks_lost, 0) << how;
    EXPECT_EQ(t.ticks_lost, 0) << how;
    EXPECT_EQ(t.decisions_lost, 0) << how;
  }
}

}  // namespace
}  // namespace drevik::test
