// What the person typed and has not sent, on the real program under an X server of its own: a
// draft put aside by a key comes back where it was written, in the same window and, after a close,
// a signal or a kill, in the next one; the summary and the decision come back until the review is
// sent. The text box's own way out is the key map's cancel chord, whatever the style.
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>

#include "cache/notebook.hpp"
#include "support/git_repo.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// The fixture's repository with a second file in the first commit under review and a second
// commit after it, so that `]` and `g c` have somewhere to go.
void two_files_two_commits(XvfbProgram& program) {
  program.dir().write("repo/b.txt", "one\ntwo\n");
  git(program.repo(), {"add", "-A"});
  git(program.repo(), {"commit", "-q", "--amend", "--no-edit"});
  program.dir().write("repo/c.txt", "x\n");
  git(program.repo(), {"add", "-A"});
  git(program.repo(), {"commit", "-q", "-m", "third"});
}

// One run of the program on the fixture, up to the draft box open on a.txt's first line.
struct DraftRun {
  XvfbProgram& program;
  std::future<process::Outcome> running;
  std::uint32_t window = 0;

  explicit DraftRun(XvfbProgram& p, std::vector<std::string> wrapper = {})
      : program(p), running(p.start(p.argv(std::move(wrapper)), 90s)) {
    const auto found = program.server().find_window("drevik", 30s);
    EXPECT_TRUE(found) << program.log();
    window = found.value_or(0);
    EXPECT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
  }

  [[nodiscard]] bool keys(std::vector<std::string> chords) const {
    return program.keys(window, std::move(chords));
  }

  // The diff panel on a.txt, then a draft on the cursor's line.
  void open_draft_on_a() const {
    const std::size_t opened = program.log_count("a.txt opened");
    ASSERT_TRUE(keys({"bracketright"}));
    ASSERT_TRUE(program.wait_for_log_count("a.txt opened", opened + 1)) << program.log();
    comment();
  }

  void comment() const {
    const std::size_t pressed = program.log_count("key c: comment");
    ASSERT_TRUE(keys({"c"}));
    ASSERT_TRUE(program.wait_for_log_count("key c: comment", pressed + 1)) << program.log();
    ASSERT_TRUE(program.wait_for_place("draft")) << program.log();
  }

  // Files the open draft, picks a decision in this window and sends the review.
  [[nodiscard]] process::Outcome file_and_send(const std::string& decide = "a") {
    EXPECT_TRUE(keys({"ctrl+Return"}));
    EXPECT_TRUE(program.wait_for_log("key Ctrl+Enter: submit")) << program.log();
    EXPECT_TRUE(keys({"D", decide}));
    EXPECT_TRUE(program.wait_for_log("key " + decide + ": decide_")) << program.log();
    return send();
  }

  // Ctrl+Enter until the review is sent: a build may ask once before it sends.
  [[nodiscard]] process::Outcome send() {
    for (int i = 0; i < 3; ++i) {
      (void)keys({"ctrl+Return"});
      if (running.wait_for(2s) == std::future_status::ready) {
        break;
      }
    }
    return running.get();
  }
};

struct AsideCase {
  const char* what;
  // Puts the open draft aside; the last key leaves a.txt's first line under the cursor again.
  void (*aside)(DraftRun& run);
};

void press_and_wait(DraftRun& run, std::vector<std::string> chords, const std::string& line,
                    std::size_t count_before) {
  ASSERT_TRUE(run.keys(std::move(chords)));
  ASSERT_TRUE(run.program.wait_for_log_count(line, count_before + 1)) << run.program.log();
}

TEST(XvfbDrafts, ATypedDraftComesBackWhereItWasWritten) {
  const std::vector<AsideCase> cases{
      {"Esc", [](DraftRun& run) { press_and_wait(run, {"Escape"}, "key Esc: cancel", 0); }},
      {"Shift+Tab",
       [](DraftRun& run) {
         press_and_wait(run, {"shift+Tab"}, "key Shift+Tab: a text box has it", 0);
       }},
      {"c on another line",
       [](DraftRun& run) {
         press_and_wait(run, {"Escape", "j"}, "key j: row_down", 0);
         run.comment();
         ASSERT_TRUE(run.program.type("other"));
         press_and_wait(run, {"Escape", "k"}, "key k: row_up", 0);
       }},
      {"] and [",
       [](DraftRun& run) {
         press_and_wait(run, {"Escape", "bracketright"}, "b.txt opened", 0);
         press_and_wait(run, {"bracketleft"}, "a.txt opened", 1);
       }},
      {"another commit and back",
       [](DraftRun& run) {
         press_and_wait(run, {"Escape", "g", "c"}, "key c: commit_next", 0);
         press_and_wait(run, {"g", "C"}, "key C: commit_prev", 0);
         press_and_wait(run, {"bracketright"}, "a.txt opened", 1);
       }},
  };
  const std::string text = "half a thought, kept";
  for (const AsideCase& c : cases) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    two_files_two_commits(program);
    DraftRun run(program);
    run.open_draft_on_a();
    ASSERT_TRUE(program.type(text));
    ASSERT_TRUE(program.wait_for_log_count("a text box has it", text.size())) << program.log();
    c.aside(run);
    run.comment();
    const auto outcome = run.file_and_send();
    ASSERT_EQ(outcome.exit_code, 0) << c.what << outcome.stderr_bytes << program.log();
    EXPECT_NE(outcome.stdout_bytes.find("a.txt:1\n"), std::string::npos)
        << c.what << outcome.stdout_bytes;
    EXPECT_NE(outcome.stdout_bytes.find("\n" + text + "\n"), std::string::npos)
        << c.what << outcome.stdout_bytes;
  }
}

// A submit by key or button, with a draft put aside in this run or an earlier one, names it and
// sends nothing; the draft is brought back where it was and filed, and then the review goes.
TEST(XvfbDrafts, ASubmitNamesTheDraftItWouldLeaveUnfiled) {
  struct Case {
    const char* what;
    bool earlier_run;
    bool button;
  };
  const std::string text = "kept aside";
  for (const Case& c : {Case{"Ctrl+Enter", false, false}, Case{"the Submit button", false, true},
                        Case{"a draft of an earlier run", true, false}}) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    two_files_two_commits(program);
    std::optional<DraftRun> run(std::in_place, program);
    run->open_draft_on_a();
    ASSERT_TRUE(program.type(text));
    ASSERT_TRUE(program.wait_for_log_count("a text box has it", text.size())) << program.log();
    press_and_wait(*run, {"Escape", "bracketright"}, "b.txt opened", 0);
    std::size_t a_opened = 1;
    if (c.earlier_run) {
      std::this_thread::sleep_for(500ms);
      ASSERT_TRUE(program.server().send_delete_window(run->window));
      EXPECT_NE(run->running.get().exit_code, 0) << c.what;
      run.emplace(program);
      a_opened = 0;
    }
    const std::string asked = "1 draft not filed: a.txt new line 1 — Enter goes to it, ";
    if (c.button) {
      const auto button = text_starting(program.log(), "Submit review");
      ASSERT_TRUE(button) << program.log();
      ASSERT_TRUE(program.click(run->window, button->place));
      // Beside the button too: under it, wrapped to the column.
      const auto beside = program.wait_for_place("submit question");
      ASSERT_TRUE(beside) << c.what << program.log();
      const auto moved = text_starting(program.log(), "Submit review");
      ASSERT_TRUE(moved);
      EXPECT_GE(beside->y, moved->place.y + moved->place.height) << c.what;
    } else {
      ASSERT_TRUE(run->keys({"ctrl+Return"}));
    }
    ASSERT_TRUE(XvfbProgram::eventually([&] {
      return text_starting(program.log(), asked + "Ctrl+Enter again sends without it").has_value();
    })) << c.what
        << program.log();
    EXPECT_NE(run->running.wait_for(300ms), std::future_status::ready) << c.what;
    // Back on its line, the draft comes back with c and is filed with the review.
    if (c.earlier_run) {
      run->open_draft_on_a();
    } else {
      press_and_wait(*run, {"bracketleft"}, "a.txt opened", a_opened);
      run->comment();
    }
    const auto outcome = run->file_and_send();
    ASSERT_EQ(outcome.exit_code, 0) << c.what << outcome.stderr_bytes << program.log();
    EXPECT_NE(outcome.stdout_bytes.find("a.txt:1\n"), std::string::npos)
        << c.what << outcome.stdout_bytes;
    EXPECT_NE(outcome.stdout_bytes.find("\n" + text + "\n"), std::string::npos)
        << c.what << outcome.stdout_bytes;
  }
}

// A Tab typed in a remark that holds text is the remark's: the letters after it ("d", "e", "n")
// stay in the text and never reach the commands, so the remark filed on the line survives.
TEST(XvfbDrafts, ATabInARemarkKeepsTheLettersAfterItInTheText) {
  XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  two_files_two_commits(program);
  DraftRun run(program);
  run.open_draft_on_a();
  ASSERT_TRUE(program.type("filed first"));
  ASSERT_TRUE(program.wait_for_log_count("a text box has it", 11)) << program.log();
  press_and_wait(run, {"ctrl+Return"}, "key Ctrl+Enter: submit", 0);
  ASSERT_TRUE(program.wait_for_no_place("draft")) << program.log();
  run.comment();
  const std::string typed = "a\tindented line";
  ASSERT_TRUE(program.type("a"));
  ASSERT_TRUE(run.keys({"Tab"}));
  ASSERT_TRUE(program.type("indented line"));
  ASSERT_TRUE(program.wait_for_log_count("a text box has it", 11 + typed.size())) << program.log();
  EXPECT_EQ(program.log().find(": comment_delete"), std::string::npos) << program.log();
  const auto outcome = run.file_and_send();
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program.log();
  EXPECT_NE(outcome.stdout_bytes.find("\nfiled first\n"), std::string::npos)
      << outcome.stdout_bytes;
  EXPECT_NE(outcome.stdout_bytes.find("\n" + typed + "\n"), std::string::npos)
      << outcome.stdout_bytes;
}

// Taking back a filed remark asks first, by key and by the card's button: the key-hint bar and the
// button say so, a key in between keeps the remark, and only the second remove takes it back.
TEST(XvfbDrafts, TakingBackAFiledRemarkAsksFirst) {
  for (const bool button : {false, true}) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    two_files_two_commits(program);
    DraftRun run(program);
    run.open_draft_on_a();
    ASSERT_TRUE(program.type("to take back"));
    ASSERT_TRUE(program.wait_for_log_count("a text box has it", 12)) << program.log();
    press_and_wait(run, {"ctrl+Return"}, "key Ctrl+Enter: submit", 0);
    ASSERT_TRUE(program.wait_for_no_place("draft")) << program.log();
    const auto remove = [&] {
      if (!button) {
        const std::size_t seen = program.log_count("key d: comment_delete");
        ASSERT_TRUE(run.keys({"d"}));
        ASSERT_TRUE(program.wait_for_log_count("key d: comment_delete", seen + 1)) << program.log();
        return;
      }
      std::optional<TextLine> found;
      ASSERT_TRUE(XvfbProgram::eventually([&] {
        found = text_starting(program.log(), "remove");
        if (!found) {
          found = text_starting(program.log(), "really remove?");
        }
        return found.has_value();
      })) << program.log();
      ASSERT_TRUE(program.click(run.window, found->place));
    };
    const std::string asked = "d or \"remove\" again takes back c1 · new line 1 of a.txt";
    // Whether the last word of the log on a text starting with `head` is that it is shown.
    const auto shown_now = [&](const std::string& head) {
      bool shown = false;
      for (const TextLine& t : text_lines(program.log())) {
        if (t.text.starts_with(head)) {
          shown = t.shown;
        }
      }
      return shown;
    };
    for (int round = 0; round < 2; ++round) {
      remove();
      ASSERT_TRUE(XvfbProgram::eventually([&] {
        return text_starting(program.log(), asked).has_value() &&
               text_starting(program.log(), "really remove?").has_value();
      })) << button
          << program.log();
      if (round == 0) {
        // Anything else keeps it: the remark is asked about afresh.
        press_and_wait(run, {"j"}, "key j: row_down", 0);
        press_and_wait(run, {"k"}, "key k: row_up", 0);
        ASSERT_TRUE(XvfbProgram::eventually([&] { return !shown_now(asked); })) << program.log();
      }
    }
    remove();
    const auto outcome = run.send();
    ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program.log();
    EXPECT_EQ(outcome.stdout_bytes.find("to take back"), std::string::npos)
        << button << outcome.stdout_bytes;
  }
}

// pid of the program behind the window.
pid_t drafts_window_pid(const Xvfb& server, std::uint32_t window) {
  const auto found = server.client({"xdotool", "getwindowpid", std::to_string(window)});
  return found.success() ? static_cast<pid_t>(std::stol(found.stdout_bytes)) : -1;
}

// Whether the program's progress store holds a draft of this text; read only, so that the
// program's own writes never wait for the test.
bool draft_stored(const XvfbProgram& program, const std::string& body) {
  const auto db = program.progress_db();
  sqlite3* handle = nullptr;
  bool found = false;
  if (db && sqlite3_open_v2(db->c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(handle, "SELECT 1 FROM drafts WHERE body = ?1", -1, &select, nullptr);
    if (select != nullptr) {
      sqlite3_bind_text(select, 1, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
      found = sqlite3_step(select) == SQLITE_ROW;
    }
    sqlite3_finalize(select);
  }
  sqlite3_close(handle);
  return found;
}

TEST(XvfbDrafts, TheDraftTheSummaryAndTheDecisionOutliveTheWindowUntilSent) {
  struct Case {
    const char* what;
    int signal;  // 0: the window is closed
  };
  const std::string text = "half a thought, kept";
  for (const Case& c :
       {Case{"close", 0}, Case{"SIGTERM", SIGTERM}, Case{"kill -9 after a pause", SIGKILL}}) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    {
      DraftRun run(program);
      run.open_draft_on_a();
      ASSERT_TRUE(program.type(text));
      ASSERT_TRUE(program.wait_for_log_count("a text box has it", text.size())) << program.log();
      // The summary, and a decision picked with the keys.
      ASSERT_TRUE(run.keys({"Escape", "ctrl+Tab", "c"}));
      ASSERT_TRUE(program.wait_for_log_count("key c: comment", 2)) << program.log();
      ASSERT_TRUE(program.type("Mostly fine."));
      ASSERT_TRUE(program.wait_for_log_count("a text box has it", text.size() + 12))
          << program.log();
      ASSERT_TRUE(run.keys({"Escape", "D", "r"}));
      ASSERT_TRUE(program.wait_for_log("key r: decide_changes")) << program.log();
      // Back in the draft box, typing on: a kill takes the box as it is.
      ASSERT_TRUE(run.keys({"ctrl+shift+Tab"}));
      ASSERT_TRUE(program.wait_for_log("key Ctrl+Shift+Tab: panel_prev")) << program.log();
      run.comment();
      ASSERT_TRUE(program.type("!"));
      ASSERT_TRUE(program.wait_for_log_count("a text box has it", text.size() + 13))
          << program.log();
      // The draft as typed has reached the store before the window goes.
      ASSERT_TRUE(program.eventually([&] { return draft_stored(program, text + "!"); }))
          << c.what << program.log();
      if (c.signal == 0) {
        ASSERT_TRUE(program.server().send_delete_window(run.window));
      } else {
        const pid_t pid = drafts_window_pid(program.server(), run.window);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, c.signal), 0);
      }
      const auto outcome = run.running.get();
      EXPECT_NE(outcome.exit_code, 0) << c.what;
      if (c.signal != SIGKILL) {
        EXPECT_NE(program.log().find("kept for the next run over these commits: the summary, the "
                                     "decision (request_changes), 1 draft(s)"),
                  std::string::npos)
            << c.what << program.log();
      }
    }
    DraftRun run(program);
    run.open_draft_on_a();
    const auto outcome = run.file_and_send("r");
    ASSERT_EQ(outcome.exit_code, 0) << c.what << outcome.stderr_bytes << program.log();
    EXPECT_EQ(outcome.stdout_bytes.rfind("# Review: request_changes\n", 0), 0U)
        << c.what << outcome.stdout_bytes;
    EXPECT_NE(outcome.stdout_bytes.find("\nMostly fine.\n"), std::string::npos)
        << c.what << outcome.stdout_bytes;
    EXPECT_NE(outcome.stdout_bytes.find("\n" + text + "!\n"), std::string::npos)
        << c.what << outcome.stdout_bytes;
    // Sent: nothing is kept any more.
    const auto db = program.progress_db();
    ASSERT_TRUE(db);
    auto connection = cache::open_progress_db(*db);
    ASSERT_TRUE(connection) << connection.error().one_line();
    EXPECT_EQ(cache::read_drafts(*connection).value_or(std::vector<model::DraftRow>{1}),
              std::vector<model::DraftRow>{})
        << c.what;
  }
}

// One of two windows of the program open at once on the fixture, over one store, each logging to
// a file of its own.
struct SideWindow {
  XvfbProgram& program;
  std::string log_path;
  std::future<process::Outcome> running;
  std::uint32_t window = 0;

  SideWindow(XvfbProgram& p, const std::string& name, std::uint32_t other = 0)
      : program(p), log_path(p.home() + "/" + name + ".log") {
    auto command = p.argv();
    command.back() = log_path;
    running = p.start(std::move(command), 90s);
    EXPECT_TRUE(XvfbProgram::eventually([&] {
      const auto found =
          p.server().client({"xdotool", "search", "--onlyvisible", "--classname", "^drevik$"});
      std::istringstream ids(found.stdout_bytes);
      for (std::uint32_t id = 0; ids >> id;) {
        if (id != other) {
          window = id;
        }
      }
      return window != 0;
    }));
    EXPECT_TRUE(wait_for("commit 0 keyed")) << log();
  }

  [[nodiscard]] std::string log() const { return read_file(log_path); }

  [[nodiscard]] bool wait_for(const std::string& text, std::size_t times = 1) const {
    return XvfbProgram::eventually([&] { return count_in(log(), text) >= times; });
  }

  // A draft on a.txt's first line and the summary, typed, and the keyboard back in the diff.
  void write(const std::string& draft, const std::string& summary) const {
    ASSERT_TRUE(program.keys(window, {"bracketright"}));
    ASSERT_TRUE(wait_for("a.txt opened")) << log();
    ASSERT_TRUE(program.keys(window, {"c"}));
    ASSERT_TRUE(wait_for("key c: comment")) << log();
    ASSERT_TRUE(program.type(draft));
    ASSERT_TRUE(wait_for("a text box has it", draft.size())) << log();
    ASSERT_TRUE(program.keys(window, {"Escape", "ctrl+Tab", "c"}));
    ASSERT_TRUE(wait_for("key c: comment", 2)) << log();
    ASSERT_TRUE(program.type(summary));
    ASSERT_TRUE(wait_for("a text box has it", draft.size() + summary.size())) << log();
    ASSERT_TRUE(program.keys(window, {"Escape"}));
  }

  [[nodiscard]] process::Outcome close() {
    EXPECT_TRUE(program.server().send_delete_window(window));
    return running.get();
  }
};

// Two windows on one range, each with its own draft on one line and its own summary, closed one
// after the other: the next run has both windows' texts, and the window that wrote second was told.
TEST(XvfbDrafts, TwoWindowsOnOneRangeBothKeepTheirSummaryAndDrafts) {
  XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  {
    SideWindow a(program, "a");
    SideWindow b(program, "b", a.window);
    ASSERT_NE(b.window, a.window);
    a.write("from window a", "Summary of a.");
    ASSERT_TRUE(program.eventually([&] { return draft_stored(program, "Summary of a."); }))
        << a.log();
    ASSERT_TRUE(program.eventually([&] { return draft_stored(program, "from window a"); }))
        << a.log();
    b.write("from window b", "Summary of b.");
    EXPECT_TRUE(
        b.wait_for("another window had kept a draft on a.txt new line 1: both texts are "
                   "in it"))
        << b.log();
    EXPECT_TRUE(
        b.wait_for("another window had kept its own summary of these commits: both "
                   "texts are in the summary"))
        << b.log();
    EXPECT_TRUE(program.eventually([&] {
      return draft_stored(program, "Summary of a.\n\nSummary of b.");
    })) << b.log();
    // The key-hint bar says it, as the person types on.
    EXPECT_TRUE(program.eventually([&] {
      return text_starting(b.log(), "another window had kept its own summary").has_value();
    })) << b.log();
    EXPECT_TRUE(program.eventually([&] {
      return draft_stored(program, "from window a\n\nfrom window b");
    })) << b.log();
    (void)b.close();
    (void)a.close();
  }
  DraftRun run(program);
  run.open_draft_on_a();
  const auto outcome = run.file_and_send("r");
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program.log();
  for (const char* text :
       {"\nSummary of a.\n\nSummary of b.\n", "from window a\n", "from window b\n"}) {
    EXPECT_NE(outcome.stdout_bytes.find(text), std::string::npos) << text << outcome.stdout_bytes;
  }
}

// A review that cannot be delivered (its standard output a pipe nobody reads) keeps what was
// written: the next run brings the summary and the decision back, and sends them as they were.
TEST(XvfbDrafts, AReviewThatWasNotDeliveredKeepsTheSummaryAndTheDecision) {
  XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  {
    DraftRun run(program, {"python3", "-c",
                           "import os, subprocess, sys\nr, w = os.pipe()\nos.close(r)\n"
                           "sys.exit(subprocess.call(sys.argv[1:], stdout=w))"});
    run.open_draft_on_a();
    ASSERT_TRUE(program.type("noted"));
    ASSERT_TRUE(program.wait_for_log_count("a text box has it", 5)) << program.log();
    ASSERT_TRUE(run.keys({"ctrl+Return"}));
    ASSERT_TRUE(program.wait_for_log("key Ctrl+Enter: submit")) << program.log();
    ASSERT_TRUE(run.keys({"ctrl+Tab", "c"}));
    ASSERT_TRUE(program.wait_for_log_count("key c: comment", 2)) << program.log();
    ASSERT_TRUE(program.type("Mostly fine."));
    ASSERT_TRUE(program.wait_for_log_count("a text box has it", 17)) << program.log();
    ASSERT_TRUE(run.keys({"Escape", "D", "r"}));
    ASSERT_TRUE(program.wait_for_log("key r: decide_changes")) << program.log();
    const auto outcome = run.send();
    EXPECT_EQ(outcome.exit_code, 1) << outcome.stderr_bytes << program.log();
    EXPECT_NE(outcome.stderr_bytes.find("drevik: the review was not delivered: what was written "
                                        "for it is kept for the next run\n"),
              std::string::npos)
        << outcome.stderr_bytes;
    EXPECT_NE(outcome.stderr_bytes.find("Broken pipe"), std::string::npos) << outcome.stderr_bytes;
  }
  DraftRun run(program);
  const auto outcome = run.send();
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program.log();
  EXPECT_EQ(outcome.stdout_bytes.rfind("# Review: request_changes\n", 0), 0U)
      << outcome.stdout_bytes;
  EXPECT_NE(outcome.stdout_bytes.find("\nMostly fine.\n"), std::string::npos)
      << outcome.stdout_bytes;
  EXPECT_NE(outcome.stdout_bytes.find("\nnoted\n"), std::string::npos) << outcome.stdout_bytes;
}

// A range whose commits are never all keyed (a commit past the keying bound before the last, or
// a `show` that hangs) keeps the summary and the decision under its commit ids: the next run,
// no better keyed, brings them back and sends them.
TEST(XvfbDrafts, TheSummaryAndTheDecisionOfARangeNeverKeyedOutliveTheWindow) {
  struct Case {
    const char* what;
    // Readies the fixture; the command the program runs under.
    std::vector<std::string> (*set_up)(XvfbProgram& program);
    std::string unkeyed;
  };
  const Case cases[] = {
      {"a commit of 4,100 files before the last",
       [](XvfbProgram& program) -> std::vector<std::string> {
         for (int i = 0; i < 4100; ++i) {
           program.dir().write("repo/d/f" + std::to_string(i), std::to_string(i) + "\n");
         }
         git(program.repo(), {"add", "-A"});
         git(program.repo(), {"commit", "-q", "-m", "wide"});
         program.dir().write("repo/a.txt", "alpha\nbravo\ncharlie\n");
         git(program.repo(), {"commit", "-q", "-am", "last"});
         return {};
       },
       "keying stopped at its cap"},
      {"a show that hangs",
       [](XvfbProgram& program) -> std::vector<std::string> {
         const auto bin =
             program.dir().write("bin/git",
                                 "#!/bin/sh\nfor a; do [ \"$a\" = show ] && exec sleep 600; done\n"
                                 "exec /usr/bin/git \"$@\"\n");
         std::filesystem::permissions(bin, std::filesystem::perms::owner_exec,
                                      std::filesystem::perm_options::add);
         return {"env", "PATH=" + bin.parent_path().string() + ":/usr/bin:/bin"};
       },
       "commit(s) to review"},
  };
  for (const Case& c : cases) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    const auto wrapper = c.set_up(program);
    {
      auto running = program.start(program.argv(wrapper), 90s);
      const auto window = program.server().find_window("drevik", 30s);
      ASSERT_TRUE(window) << program.log();
      ASSERT_TRUE(program.wait_for_log(c.unkeyed)) << c.what << program.log();
      // The first letter tells whether the click gave the summary the keyboard.
      for (int i = 0; i < 3 && program.log_count("key M: a text box has it") == 0; ++i) {
        const std::size_t pressed = program.log_count("key M:");
        ASSERT_TRUE(program.keys(*window, {"Escape"}));
        ASSERT_TRUE(program.click(*window, "summary"));
        ASSERT_TRUE(program.type("M"));
        ASSERT_TRUE(program.wait_for_log_count("key M:", pressed + 1)) << program.log();
      }
      ASSERT_TRUE(program.type("ostly fine."));
      ASSERT_TRUE(program.wait_for_log_count("a text box has it", 12)) << program.log();
      ASSERT_TRUE(program.keys(*window, {"Escape", "D", "r"}));
      ASSERT_TRUE(program.wait_for_log("key r: decide_changes")) << program.log();
      ASSERT_TRUE(program.server().send_delete_window(*window));
      EXPECT_EQ(running.get().exit_code, 1) << c.what;
      EXPECT_NE(program.log().find("kept for the next run over these commits: the summary, the "
                                   "decision (request_changes)\n"),
                std::string::npos)
          << c.what << program.log();
    }
    std::filesystem::remove(program.log_path());
    auto running = program.start(program.argv(wrapper), 90s);
    const auto window = program.server().find_window("drevik", 30s);
    ASSERT_TRUE(window) << program.log();
    ASSERT_TRUE(program.wait_for_log(c.unkeyed)) << c.what << program.log();
    std::optional<process::Outcome> outcome;
    for (int i = 0; i < 3 && !outcome; ++i) {
      (void)program.keys(*window, {"ctrl+Return"});
      if (running.wait_for(2s) == std::future_status::ready) {
        outcome = running.get();
      }
    }
    ASSERT_TRUE(outcome) << c.what << program.log();
    ASSERT_EQ(outcome->exit_code, 0) << c.what << outcome->stderr_bytes << program.log();
    EXPECT_EQ(outcome->stdout_bytes.rfind("# Review: request_changes\n", 0), 0U)
        << c.what << outcome->stdout_bytes;
    EXPECT_NE(outcome->stdout_bytes.find("\nMostly fine.\n"), std::string::npos)
        << c.what << outcome->stdout_bytes;
  }
}

// On a disk where every write to the store takes 30 ms, the writer keeps up with typing: a kill
// one second after the last key finds the filed remark stored and the draft typed after it
// whole, or short of its last letters only.
TEST(XvfbDrafts, OnASlowDiskTheWriterKeepsUpWithTyping) {
  XvfbProgram program;
  ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
  const std::string first = "the first remark, forty-five letters long ok.";
  const std::string second = "then twenty-four more ok";
  ASSERT_EQ(first.size(), 45U);
  ASSERT_EQ(second.size(), 24U);
  // The sanitized build's runtime wants to be the first library loaded; the shim comes first here.
  DraftRun run(program, {"env", "LD_PRELOAD=" + test::binary_dir() + "/libslow_store_writes.so",
                         "ASAN_OPTIONS=verify_asan_link_order=0", "DREVIK_SLOW_WRITES_MS=30"});
  run.open_draft_on_a();
  ASSERT_TRUE(program.type(first));
  ASSERT_TRUE(program.wait_for_log_count("a text box has it", first.size())) << program.log();
  ASSERT_TRUE(run.keys({"ctrl+Return"}));
  ASSERT_TRUE(program.wait_for_log("key Ctrl+Enter: submit")) << program.log();
  run.comment();
  ASSERT_TRUE(program.type(second));
  ASSERT_TRUE(program.wait_for_log_count("a text box has it", first.size() + second.size()))
      << program.log();
  std::this_thread::sleep_for(1s);
  const pid_t pid = program.pid_of_window(run.window);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  (void)run.running.get();

  const auto db = program.progress_db();
  ASSERT_TRUE(db);
  auto connection = cache::open_progress_db(*db);
  ASSERT_TRUE(connection) << connection.error().one_line();
  const auto notes = cache::read_notes(*connection);
  ASSERT_TRUE(notes) << notes.error().one_line();
  ASSERT_EQ(notes->rows.size(), 1U);
  EXPECT_EQ(notes->rows.front().body, first);
  const auto drafts = cache::read_drafts(*connection);
  ASSERT_TRUE(drafts) << drafts.error().one_line();
  std::string kept;
  for (const auto& row : *drafts) {
    if (row.kind == "new") {
      kept = row.body;
    }
  }
  EXPECT_TRUE(second.starts_with(kept)) << kept;
  EXPECT_GE(kept.size(), second.size() - 3) << kept;
}

// Esc in the draft box of the emacs style, or with another cancel chord, is typing's own key: the
// box keeps the keyboard and the letters after it land in the draft; the map's chord leaves it.
TEST(XvfbDrafts, TheDraftBoxIsLeftByTheKeyMapsCancelChord) {
  struct Case {
    const char* what;
    std::string config;
    std::string chord;  // as xdotool names it
    std::string line;
  };
  for (const Case& c :
       {Case{"emacs", "key_style = \"emacs\"\n", "ctrl+g", "key Ctrl+g: cancel"},
        Case{"[keys] cancel", "[keys]\ncancel = \"Ctrl+q\"\n", "ctrl+q", "key Ctrl+q: cancel"}}) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    program.dir().write("config/drevik/config.toml", c.config);
    DraftRun run(program);
    run.open_draft_on_a();
    ASSERT_TRUE(program.type("one"));
    ASSERT_TRUE(run.keys({"Escape"}));
    ASSERT_TRUE(program.wait_for_log("key Esc: a text box has it")) << c.what << program.log();
    ASSERT_TRUE(program.type(" two"));
    ASSERT_TRUE(run.keys({c.chord}));
    ASSERT_TRUE(program.wait_for_log(c.line)) << c.what << program.log();
    // The keyboard is the panels' again: j moves the cursor, and the draft is still open.
    ASSERT_TRUE(run.keys({c.what == std::string("emacs") ? "ctrl+n" : "j"}));
    ASSERT_TRUE(program.wait_for_log("row_down")) << c.what << program.log();
    ASSERT_TRUE(run.keys({c.what == std::string("emacs") ? "ctrl+p" : "k"}));
    ASSERT_TRUE(program.wait_for_log("row_up")) << c.what << program.log();
    run.comment();
    const auto outcome = run.file_and_send();
    ASSERT_EQ(outcome.exit_code, 0) << c.what << outcome.stderr_bytes << program.log();
    EXPECT_NE(outcome.stdout_bytes.find("\none two\n"), std::string::npos)
        << c.what << outcome.stdout_bytes;
  }
}

}  // namespace
}  // namespace drevik::test
