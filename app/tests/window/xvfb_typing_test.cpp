// What a person types and picks on the real program under an X server of its own: a remark begun
// while the diff is still being drawn keeps every key, Shift+click quotes the lines it paints, the
// selection bar names only chords that act, a sent remark says so, and two windows on one range
// never give one ident to two remarks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cache/notebook.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// One line changed between two kept ones: unified, "-two" and "+TWO" stand between "one" and
// "three"; side by side they share a row.
constexpr std::string_view typing_before = "one\ntwo\nthree\n";
constexpr std::string_view typing_after = "one\nTWO\nthree\n";

// Waits for the program to show a one-line text that starts with `head`, and gives it.
std::optional<TextLine> typing_wait_text(const XvfbProgram& program, const std::string& head) {
  std::optional<TextLine> found;
  (void)XvfbProgram::eventually(
      [&] { return (found = text_starting(program.log(), head)).has_value(); });
  return found;
}

// Presses "Submit review" and gives what the program printed.
process::Outcome typing_submit(const XvfbProgram& program, std::uint32_t window,
                               std::future<process::Outcome>& running) {
  const auto button = typing_wait_text(program, "Submit review");
  EXPECT_TRUE(button) << program.log();
  if (button) {
    EXPECT_TRUE(program.click(window, button->place));
  }
  auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program.log();
  return outcome;
}

// The printed review's remarks (JSON).
nlohmann::json typing_comments(const process::Outcome& outcome) {
  const auto review = nlohmann::json::parse(outcome.stdout_bytes, nullptr, false);
  return review.is_discarded() ? nlohmann::json::array()
                               : review.value("comments", nlohmann::json::array());
}

// Waits for the draft box, types `text` into it and waits until every key reached it.
void typing_into_draft(const XvfbProgram& program, const std::string& text) {
  ASSERT_TRUE(program.wait_for_place("draft")) << program.log();
  const std::size_t typed = program.log_count(": a text box has it");
  ASSERT_TRUE(program.type(text));
  ASSERT_TRUE(program.wait_for_log_count(": a text box has it", typed + text.size()))
      << program.log();
}

std::string typing_real_git() {
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin");
  for (std::string dir; std::getline(path, dir, ':');) {
    if (std::filesystem::exists(std::filesystem::path(dir) / "git")) {
      return (std::filesystem::path(dir) / "git").string();
    }
  }
  return "/usr/bin/git";
}

// A run of the program on its window, the first file opened (keys in the commits panel).
struct TypingRun {
  std::future<process::Outcome> running;
  std::uint32_t window = 0;
};

TypingRun typing_open(const XvfbProgram& program, const std::vector<std::string>& command) {
  TypingRun run{program.start(command, 90s), 0};
  const auto window = program.server().find_window("drevik", 30s);
  EXPECT_TRUE(window) << program.log();
  run.window = window.value_or(0);
  EXPECT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
  const std::size_t opened = program.log_count("a.txt opened");
  EXPECT_TRUE(program.keys(run.window, {"bracketright"}));
  EXPECT_TRUE(program.wait_for_log_count("a.txt opened", opened + 1)) << program.log();
  return run;
}

// Unified, JSON out, the first file open and the cursor on new line 3, "three".
TypingRun typing_unified_on_three(XvfbProgram& program) {
  program.dir().write("config/drevik/config.toml", "view = \"unified\"\n");
  auto command = program.argv();
  command.insert(command.end(), {"--format", "json"});
  TypingRun run = typing_open(program, command);
  EXPECT_TRUE(program.keys(run.window, {"j", "j", "j"}));
  EXPECT_TRUE(program.wait_for_log_count("key j: row_down", 3)) << program.log();
  EXPECT_TRUE(program.wait_for_log("Comment on new line 3")) << program.log();
  return run;
}

// Writes `body` with c on the cursor's line, files it and submits with the button: what was
// printed and the one remark's lines (null when there is not exactly one remark).
std::pair<process::Outcome, nlohmann::json> typing_one_remark(
    const XvfbProgram& program, std::uint32_t window, std::future<process::Outcome>& running,
    const std::string& body) {
  EXPECT_TRUE(program.keys(window, {"c"}));
  typing_into_draft(program, body);
  EXPECT_TRUE(program.keys(window, {"ctrl+Return"}));
  EXPECT_TRUE(program.wait_for_no_place("draft")) << program.log();
  auto outcome = typing_submit(program, window, running);
  const auto comments = typing_comments(outcome);
  EXPECT_EQ(comments.size(), 1U) << outcome.stdout_bytes;
  nlohmann::json where = comments.size() == 1 ? comments[0]["location"]["lines"] : nlohmann::json();
  return {std::move(outcome), std::move(where)};
}

TEST(XvfbTyping, ACommentWhileTheDiffIsDrawnTakesEveryKeyAndSubmitsNothing) {
  XvfbProgram program(typing_before, typing_after);
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  // A git whose show takes 4 s: the first fetch of a.txt's sides, which its diff waits for.
  const auto git = program.dir().write(
      "bin/git", "#!/bin/sh\ncase \" $* \" in *\" show \"*) sleep 4;; esac\nexec " +
                     typing_real_git() + " \"$@\"\n");
  std::filesystem::permissions(git, std::filesystem::perms::owner_all);
  auto command = program.argv(
      {"env", "PATH=" + git.parent_path().string() + ":" + std::string(std::getenv("PATH"))});
  command.insert(command.end(), {"--format", "json"});
  auto running = program.start(command, 120s);
  const auto window = program.server().find_window("drevik", 30s);
  ASSERT_TRUE(window) << program.log();
  ASSERT_TRUE(program.wait_for_log("commit(s) to review")) << program.log();
  ASSERT_TRUE(program.keys(*window, {"bracketright", "c"}));
  ASSERT_TRUE(program.wait_for_log("key c: comment")) << program.log();
  // Letters that are commands outside the box: d removes, w, g and y open layers, x ticks.
  const std::string body = "dwgyx typed while drawn";
  typing_into_draft(program, body);
  ASSERT_EQ(program.log().find("a.txt opened"), std::string::npos)
      << "the diff came before the remark was typed";
  EXPECT_TRUE(text_starting(program.log(), "the diff is still being drawn")) << program.log();
  // The submit chord files nothing while the lines are not shown, and submits nothing.
  ASSERT_TRUE(program.keys(*window, {"ctrl+Return"}));
  ASSERT_TRUE(program.wait_for_log("key Ctrl+Enter: submit")) << program.log();
  ASSERT_TRUE(program.wait_for_log("a.txt opened")) << program.log();
  EXPECT_EQ(program.log().find("submitted with"), std::string::npos) << program.log();
  // The draft is on the cursor line now, with the keyboard: the last key and the chord file it.
  const std::size_t typed = program.log_count(": a text box has it");
  ASSERT_TRUE(program.type("!"));
  ASSERT_TRUE(program.wait_for_log_count(": a text box has it", typed + 1)) << program.log();
  ASSERT_TRUE(program.keys(*window, {"ctrl+Return"}));
  ASSERT_TRUE(program.wait_for_no_place("draft")) << program.log();
  const auto outcome = typing_submit(program, *window, running);
  const auto comments = typing_comments(outcome);
  ASSERT_EQ(comments.size(), 1U) << outcome.stdout_bytes;
  EXPECT_EQ(comments[0]["body"], body + "!") << outcome.stdout_bytes;
  EXPECT_EQ(comments[0]["location"]["path"], "a.txt") << outcome.stdout_bytes;
  EXPECT_EQ(comments[0]["location"]["lines"]["quoted"], "one") << outcome.stdout_bytes;
  // No key between the c and the chord was taken for a command.
  const std::string log = program.log();
  const auto from = log.find("key c: comment");
  std::istringstream typed_after(log.substr(from, log.find("key Ctrl+Enter") - from));
  std::size_t keys = 0;
  for (std::string line; std::getline(typed_after, line);) {
    if (line.find("] key ") != std::string::npos) {
      ++keys;
      EXPECT_NE(line.find(": a text box has it"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(keys, body.size()) << log;
}

// Unified shows "-two" and "+TWO" in two rows, side by side in one: w s, w w and w s again leave
// the cursor on "three", and the remark typed next is filed on new line 3.
TEST(XvfbTyping, ALayoutSwitchLeavesTheNextRemarkOnTheCursorsLine) {
  XvfbProgram program(typing_before, typing_after);
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  auto [running, window] = typing_unified_on_three(program);
  // Each step waits for the layout button to name the layout it made, or for the wrap's key.
  const std::pair<const char*, const char*> steps[] = {
      {"s", "side by side  (w s)"}, {"w", "key w: toggle_wrap"}, {"s", "unified  (w s)"}};
  for (const auto& [key, drawn] : steps) {
    const std::size_t seen = program.log_count(drawn);
    ASSERT_TRUE(program.keys(window, {"w", key}));
    ASSERT_TRUE(program.wait_for_log_count(drawn, seen + 1)) << program.log();
    ASSERT_TRUE(XvfbProgram::eventually([&] {
      const auto bar = text_starting(program.log(), "Comment on new line");
      return bar && bar->text == "Comment on new line 3  (c)";
    })) << drawn
        << program.log();
  }
  const auto [outcome, where] = typing_one_remark(program, window, running, "after the layouts");
  EXPECT_EQ(where["side"], "new") << outcome.stdout_bytes;
  EXPECT_EQ(where["start"], 3) << outcome.stdout_bytes;
  EXPECT_EQ(where["quoted"], "three") << outcome.stdout_bytes;
}

// Unified, the cursor on "three", Shift+click on "-two": the run is old lines 2–3, painted,
// named and quoted so; the added line between is not in it.
TEST(XvfbTyping, ShiftClickFromAKeptLineToARemovedOneQuotesWhatItPaints) {
  XvfbProgram program(typing_before, typing_after);
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  auto [running, window] = typing_unified_on_three(program);
  const auto line = program.wait_for_place("line here");
  ASSERT_TRUE(line);
  // Two rows up: "-two", above "+TWO".
  const Place removed{line->x, line->y - 2 * line->height, line->width / 2, line->height};
  ASSERT_TRUE(program.click(window, removed, true));
  const auto bar = typing_wait_text(program, "Comment on old lines 2–3");
  ASSERT_TRUE(bar) << program.log();
  EXPECT_EQ(bar->text, "Comment on old lines 2–3  (c)");
  const auto [outcome, where] = typing_one_remark(program, window, running, "picked");
  EXPECT_EQ(where["side"], "old") << outcome.stdout_bytes;
  EXPECT_EQ(where["start"], 2) << outcome.stdout_bytes;
  EXPECT_EQ(where["end"], 3) << outcome.stdout_bytes;
  EXPECT_EQ(where["quoted"], "two\nthree") << outcome.stdout_bytes;
}

// After ] the keyboard is the diff panel's, where c opens a line draft: the bar names c. Back in
// the commits panel, whose c is not the bar's, it names no chord; in the diff again it does.
TEST(XvfbTyping, TheSelectionBarNamesOnlyAChordThatActs) {
  XvfbProgram program(typing_before, typing_after);
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  auto [running, window] = typing_open(program, program.argv());
  std::optional<TextLine> bar;
  const auto bar_names_c = [&](bool names) {
    return XvfbProgram::eventually([&] {
      bar = text_starting(program.log(), "Comment on new line");
      return bar && bar->text.ends_with("  (c)") == names;
    });
  };
  ASSERT_TRUE(bar_names_c(true)) << program.log();
  ASSERT_TRUE(program.keys(window, {"ctrl+shift+Tab", "ctrl+shift+Tab"}));
  ASSERT_TRUE(program.wait_for_log_count("key Ctrl+Shift+Tab: panel_prev", 2)) << program.log();
  ASSERT_TRUE(bar_names_c(false)) << program.log();
  ASSERT_TRUE(program.keys(window, {"ctrl+Tab", "ctrl+Tab"}));
  ASSERT_TRUE(program.wait_for_log_count("key Ctrl+Tab: panel_next", 2)) << program.log();
  ASSERT_TRUE(bar_names_c(true)) << program.log();
  ASSERT_TRUE(program.keys(window, {"c"}));
  ASSERT_TRUE(program.wait_for_place("draft")) << program.log();
  EXPECT_TRUE(typing_wait_text(program, "new remark · new line 1")) << program.log();
  ASSERT_TRUE(program.server().send_delete_window(window));
  EXPECT_EQ(running.get().exit_code, 1);
}

// Files a remark on the first file's cursor line and submits with the button.
void typing_file_and_submit(const XvfbProgram& program, const std::vector<std::string>& command,
                            const std::string& body) {
  auto [running, window] = typing_open(program, command);
  ASSERT_TRUE(program.keys(window, {"c"}));
  typing_into_draft(program, body);
  ASSERT_TRUE(program.keys(window, {"ctrl+Return"}));
  ASSERT_TRUE(program.wait_for_no_place("draft")) << program.log();
  (void)typing_submit(program, window, running);
}

TEST(XvfbTyping, ARemarkSentBeforeSaysSoOnItsCards) {
  XvfbProgram program(typing_before, typing_after);
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  typing_file_and_submit(program, program.argv(), "sent once");
  std::filesystem::remove(program.log_path());
  char today[16] = {};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  (void)std::strftime(today, sizeof today, "%Y-%m-%d", gmtime_r(&now, &utc));
  auto [running, window] = typing_open(program, program.argv());
  // The review panel's card and the card under the line, in two places.
  const std::string sign = std::string(" sent ") + today;
  ASSERT_TRUE(XvfbProgram::eventually([&] {
    std::set<std::pair<int, int>> places;
    for (const TextLine& t : text_lines(program.log())) {
      if (t.shown && (" " + t.text).ends_with(sign)) {
        places.emplace(t.place.x, t.place.y);
      }
    }
    return places.size() >= 2;
  })) << program.log();
  ASSERT_TRUE(program.server().send_delete_window(window));
  EXPECT_EQ(running.get().exit_code, 1);
}

// The remarks of a printed Markdown review: each ident "cN" and the body "remark M" under it.
std::vector<std::pair<std::string, std::string>> typing_printed_remarks(
    const std::string& printed) {
  std::vector<std::pair<std::string, std::string>> remarks;
  for (auto at = printed.find("### [c"); at != std::string::npos;
       at = printed.find("### [c", at + 1)) {
    const auto body = printed.find("remark ", at);
    remarks.emplace_back(printed.substr(at + 5, printed.find(']', at) - at - 5),
                         printed.substr(body, printed.find('\n', body) - body));
  }
  return remarks;
}

TEST(XvfbTyping, TwoWindowsOnOneRangeNeverPrintOneIdentTwice) {
  XvfbProgram a(typing_before, typing_after);
  XvfbProgram b;
  ASSERT_FALSE(a.server().display().empty() || b.server().display().empty()) << "no Xvfb";
  // Both windows on a's repository and store, each on its own display and log.
  const std::string h = a.home();
  const std::vector<std::string> b_command{"env",
                                           "HOME=" + h,
                                           "XDG_CONFIG_HOME=" + h + "/config",
                                           "XDG_STATE_HOME=" + h + "/state",
                                           "XDG_CACHE_HOME=" + h + "/cache",
                                           test::binary_dir() + "/app/drevik",
                                           "--repo",
                                           a.repo().string(),
                                           "--log",
                                           b.log_path()};
  auto a_running = a.start(a.argv(), 120s);
  auto b_running = b.start(b_command, 120s);
  const auto a_window = a.server().find_window("drevik", 30s);
  const auto b_window = b.server().find_window("drevik", 30s);
  ASSERT_TRUE(a_window && b_window) << a.log() << b.log();
  for (const XvfbProgram* p : {&a, &b}) {
    ASSERT_TRUE(p->wait_for_log("commit 0 keyed")) << p->log();
  }
  const auto open = [](const XvfbProgram& p, std::uint32_t w) {
    ASSERT_TRUE(p.keys(w, {"bracketright"}));
    ASSERT_TRUE(p.wait_for_log("a.txt opened")) << p.log();
  };
  open(a, *a_window);
  open(b, *b_window);
  // Turn about, each window unaware of the other's last remark until it writes.
  int n = 0;
  for (const auto& [p, w] : {std::pair{&a, *a_window}, std::pair{&b, *b_window},
                             std::pair{&a, *a_window}, std::pair{&b, *b_window}}) {
    ASSERT_TRUE(p->keys(w, {"c"}));
    typing_into_draft(*p, "remark " + std::to_string(++n));
    ASSERT_TRUE(p->keys(w, {"ctrl+Return"}));
    ASSERT_TRUE(p->wait_for_no_place("draft")) << p->log();
  }
  // a saw b's first remark when it wrote its second; b saw all four. One ident names one remark
  // in both reviews.
  std::map<std::string, std::string> named;
  for (const auto& [p, w, running, count] :
       {std::tuple{&a, *a_window, &a_running, 3U}, std::tuple{&b, *b_window, &b_running, 4U}}) {
    ASSERT_TRUE(p->keys(w, {"j"}));
    ASSERT_TRUE(p->keys(w, {"ctrl+Return"}));
    const auto outcome = running->get();
    ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << p->log();
    const auto remarks = typing_printed_remarks(outcome.stdout_bytes);
    EXPECT_EQ(remarks.size(), count) << outcome.stdout_bytes;
    std::set<std::string> idents;
    for (const auto& [ident, body] : remarks) {
      EXPECT_TRUE(idents.insert(ident).second) << ident << " twice in\n" << outcome.stdout_bytes;
      EXPECT_EQ(named.try_emplace(ident, body).first->second, body) << ident;
    }
  }
  const auto db = a.progress_db();
  ASSERT_TRUE(db);
  auto connection = cache::open_progress_db(*db);
  ASSERT_TRUE(connection) << connection.error().one_line();
  const auto notes = cache::read_notes(*connection);
  ASSERT_TRUE(notes) << notes.error().one_line();
  std::vector<std::string> stored;
  for (const auto& row : notes->rows) {
    stored.push_back(row.ident);
  }
  EXPECT_EQ(stored.size(), 4U);
  std::ranges::sort(stored);
  EXPECT_EQ(std::ranges::adjacent_find(stored), stored.end());
}

}  // namespace
}  // namespace drevik::test
