// The review path of a run, from the loaded configuration through the window's outcome to the
// printed review, the sent stamps and the hooks, on the program with a scripted window.
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/builtin.hpp"
#include "process/process.hpp"
#include "support/git_repo.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"

namespace drevik::test {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Runs the built programs as child processes on a small git repository in a temporary folder and
// checks what they leave behind: exit status, both streams, the log, the store and the files of a
// recording hook. The fixture writes the configuration and the repository first; run() then hands
// over the window's script and points the program at its folders through the environment. The
// remaining helpers only read back files that the program or the hook wrote. Everything stays on
// disk between two runs of one test, so a test with several cases clears the hooks or the state
// folder itself where a case needs a clean start.
const std::string scripted_path = test::binary_dir() + "/drevik-scripted";
const std::string drevik_path = test::binary_dir() + "/app/drevik";

// Every hook event leaves its document and its {revset} argument in the hooks folder; the
// "submitted" one also notes what the review file and the store held when it ran.
const std::string hook_script = R"(#!/bin/sh
cat > "$1/$2.json"
printf '%s' "$3" > "$1/$2.revset"
if [ "$2" = submitted ]; then
  cp "$4" "$1/seen" 2>/dev/null
  python3 - "$5" > "$1/stamps" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute("SELECT ident, ifnull(sent, '-') FROM notes ORDER BY ident")
print(" ".join(f"{ident}={sent}" for ident, sent in rows))
PY
fi
)";

// googletest builds a new object for each test, so the folder, the repository and the store are
// never shared between tests. Within one test they are, and a second run sees the store of the
// first.
class ReviewPath : public ::testing::Test {
 protected:
  // The hooks folder has to exist before the first run, because the hook script redirects into it
  // and a shell redirection does not create folders. The single commit gives the name "main"
  // something to resolve to.
  void SetUp() override {
    const auto repo = dir_.path() / "repo";
    std::filesystem::create_directories(repo);
    std::filesystem::create_directories(dir_.path() / "hooks");
    git({"init", "-q", "-b", "main"});
    dir_.write("repo/a.txt", "a\n");
    git({"add", "-A"});
    // The identity is given on the command line, so the commit does not depend on the git
    // configuration of the machine that runs the tests.
    git({"-c", "user.name=t", "-c", "user.email=t@e", "commit", "-q", "-m", "one"});
    root_ = repo.string();
    user_config("");
  }

  void git(std::vector<std::string> args) { test::git(dir_.path() / "repo", std::move(args)); }

  // The user's configuration: `extra`, then the recording hook.
  void user_config(const std::string& extra) {
    dir_.write("hook.sh", hook_script);
    // The order is the contract with the hook script: after `sh hook.sh` come $1 the hooks folder,
    // $2 the event, $3 the revset, $4 the printed review and $5 the store. An argument added in
    // the middle would shift the ones the script reads.
    const Json command = {"sh",       path("hook.sh"), path("hooks"), "{event}",
                          "{revset}", path("out.md"),  db_path()};
    // `extra` goes before the hook's table because a top-level key such as `view = "unified"`
    // written after `[hooks.record]` would belong to that table. The command is written with the
    // JSON dump, since a JSON array of plain strings also reads as a TOML array.
    dir_.write("config/drevik/config.toml", extra +
                                                "\n[hooks.record]\nkind = \"command\"\non = "
                                                "[\"opened\", \"submitted\", \"cancelled\"]\n"
                                                "command = " +
                                                command.dump() +
                                                // A loaded machine can take seconds to start
                                                // python; the default 10 s is not what is tested.
                                                "\ntimeout = 120\n");
  }

  std::string path(const std::string& name) const { return (dir_.path() / name).string(); }
  // This follows from the XDG_STATE_HOME that run() sets; if one of the two changes, the other has
  // to change with it, or stamps() and kept() would read nothing.
  std::string db_path() const { return path("state/drevik/progress.db"); }
  std::string hook_file(const std::string& name) const {
    return read_file(dir_.path() / "hooks" / name);
  }
  // The script creates this file in its first command, so its presence shows that the hook was
  // started for the event, not that it finished. The file outlives the run: a check that a hook
  // did not run means something only if the folder was clean before.
  bool hook_ran(const std::string& event) const {
    return std::filesystem::exists(dir_.path() / "hooks" / (event + ".json"));
  }

  // Runs the scripted program in the repository with the window's script.
  process::Outcome run(const Json& script, std::vector<std::string> args,
                       const std::string& program = scripted_path,
                       std::vector<std::string> wrapper = {},
                       std::vector<std::pair<std::string, std::string>> extra_env = {}) {
    // The command line is built from the back by inserting at the front: first the fixed options,
    // then the program, then the wrapper. With the wrapper {"sh", "-c", "...", "sh"} and the
    // argument "--help" this gives sh -c ... sh <program> --repo <root> --log <run.log> --help.
    // The busy reader relies on this, as it finds the log's path behind "--log".
    dir_.write("script.json", script.dump());
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", dir_.path().string()},
        {"XDG_CONFIG_HOME", path("config")},
        {"XDG_STATE_HOME", path("state")},
        {"XDG_CACHE_HOME", path("cache")},
        {"DREVIK_WINDOW_SCRIPT", path("script.json")},
        {"DREVIK_WINDOW_RECORD", path("record.json")},
    };
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    args.insert(args.begin(), {"--repo", root_, "--log", path("run.log")});
    args.insert(args.begin(), program);
    // A wrapper program, for a standard output the runner does not make.
    args.insert(args.begin(), wrapper.begin(), wrapper.end());
    auto outcome = process::run({.argv = std::move(args), .env = std::move(env), .timeout = 120s});
    // ASSERT_TRUE cannot be used in a function that returns a value, so a program that could not
    // be run is recorded as a failure here and the caller goes on with an empty outcome.
    EXPECT_TRUE(outcome) << outcome.error().one_line();
    return outcome ? *outcome : process::Outcome{};
  }

  // Parsing throws when the window never wrote its record. Tests that expect no window therefore
  // look for the file itself instead of calling this.
  Json record() const { return Json::parse(read_file(dir_.path() / "record.json")); }
  std::string log() const { return read_file(dir_.path() / "run.log"); }

  // The stored remarks as "ident=sent" (or "-" unsent), in ident order.
  std::string stamps() const {
    sqlite3* db = nullptr;
    std::string text;
    // Read-only opening does not create the file, so asking before there is a store gives an empty
    // text and leaves no store behind. The handle is closed on both paths, because SQLite can hand
    // one out even when opening fails.
    if (sqlite3_open_v2(db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* select = nullptr;
      // ifnull matters beyond the looks of the result: for a NULL column sqlite3_column_text
      // returns a null pointer, which must not be appended to a string. If the table does not
      // exist, `select` stays null, the loop is skipped and finalizing null does nothing.
      sqlite3_prepare_v2(db, "SELECT ident, ifnull(sent, '-') FROM notes ORDER BY ident", -1,
                         &select, nullptr);
      while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
        text += text.empty() ? "" : " ";
        text += reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        text += "=";
        text += reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
      }
      sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return text;
  }

  // The kept texts as "scope kind body", one row after another.
  std::string kept() const {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* select = nullptr;
      // A row with scope "scripted", kind "summary" and body "Fine." reads "scripted summary
      // Fine.". No order is asked of the database, which is enough as long as the tests expect one
      // row or none; a test with several rows would need an ORDER BY.
      sqlite3_prepare_v2(db, "SELECT scope || ' ' || kind || ' ' || body FROM drafts", -1, &select,
                         nullptr);
      while (select != nullptr && sqlite3_step(select) == SQLITE_ROW) {
        text += text.empty() ? "" : "\n";
        text += reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
      }
      sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return text;
  }

  // The two remarks differ in `first_sent`: c1 was never sent and c2 carries an old time. One run
  // can thus show both that a new stamp is set and that an old one is left as it was. With `store`
  // false the tests expect no remarks in the store, while the review still prints both.
  Json submitted(bool store = true) const {
    Json review = {{"decision", "approve"},
                   {"summary", "Fine."},
                   {"vcs", "git"},
                   {"revset", "main~0..main"},
                   {"repo_root", root_},
                   {"comments",
                    {{{"id", "c1"},
                      {"commits", Json::array()},
                      {"location", nullptr},
                      {"body", "new"},
                      {"first_sent", nullptr}},
                     {{"id", "c2"},
                      {"commits", Json::array()},
                      {"location", nullptr},
                      {"body", "old"},
                      {"first_sent", "2026-01-01T00:00:00Z"}}}}};
    return {{"outcome", "submitted"}, {"review", review}, {"store", store}};
  }

  TempDir dir_;
  std::string root_;
};

// The time of c1 is only checked for its shape, as it comes from the clock during the run; that of
// c2 must be exactly the one submitted() put there.
const std::regex stamp_pattern(R"(c1=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ c2=2026-01-01T00:00:00Z)");

// The text of every log line, without its time field.
std::vector<std::string> log_texts(const std::string& log) {
  std::vector<std::string> texts;
  // A line "[  0.012s] hooks: opened" yields "hooks: opened". Lines of another form are left out
  // without a word, and as the dot does not match a line break, each match stays within its line.
  static const std::regex line(R"(\[ *\d+\.\d{3}s\] (.*))");
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
    texts.push_back((*it)[1]);
  }
  return texts;
}

// The seconds of the first log line that starts with `text`.
double log_time(const std::string& log, const std::string& text) {
  // The search includes the "s] " that closes the time field, so `text` is found only at the start
  // of a message. For "[  0.312s] git at /r" `at` is the position of the "s", the last bracket
  // before it opens the field, and std::stod skips the blanks in "  0.312". A text that is not
  // there gives -1.
  const auto at = log.find("s] " + text);
  if (at == std::string::npos) {
    return -1;
  }
  const auto open = log.rfind('[', at);
  return std::stod(log.substr(open + 1, at - open - 1));
}

// Follows one delivery in its order: the review is written to the file, the remarks are stamped,
// and only then does the "submitted" hook run. The hook's own notes prove the order, since files
// read after the run could not tell which came first.
TEST_F(ReviewPath, ASubmittedReviewIsPrintedStampedThenHookedWithItsOwnRevset) {
  const auto outcome = run(submitted(), {"-r", "main", "-o", path("out.md")});
  ASSERT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes;
  EXPECT_EQ(outcome.stderr_bytes, "");
  EXPECT_EQ(outcome.stdout_bytes, "");
  const std::string printed = read_file(dir_.path() / "out.md");
  // The range is the review's own "main~0..main", although the run was started with "-r main". The
  // hook checks below make the same distinction: "opened" gets the text of the option, "submitted"
  // the range of the review.
  EXPECT_TRUE(printed.starts_with("# Review: approve\n\nReviewed `main~0..main` (git) in " + root_))
      << printed;
  EXPECT_TRUE(printed.ends_with("old\n\n"));

  // The hook saw the printed file and the stamps; the stamp went to the new remark only.
  EXPECT_EQ(hook_file("seen"), printed);
  EXPECT_TRUE(std::regex_match(
      hook_file("stamps"),
      std::regex(R"(c1=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ c2=2026-01-01T00:00:00Z\n)")))
      << hook_file("stamps");
  EXPECT_EQ(hook_file("opened.revset"), "main");
  EXPECT_EQ(hook_file("submitted.revset"), "main~0..main");
  const Json document = Json::parse(hook_file("submitted.json"));
  EXPECT_EQ(document["revset"], "main~0..main");
  EXPECT_EQ(document["review"]["comments"][1]["first_sent"], "2026-01-01T00:00:00Z");
  EXPECT_EQ(document["spell_check"]["misspelled"], Json::array());
  EXPECT_FALSE(hook_ran("cancelled"));

  const std::string user = path("config/drevik/config.toml");
  // The whole log is compared, so a line added, dropped or reordered in the program has to be
  // changed here as well.
  EXPECT_EQ(log_texts(log()), (std::vector<std::string>{
                                  "drevik " DREVIK_VERSION " · --repo " + root_ + " --log " +
                                      path("run.log") + " -r main -o " + path("out.md"),
                                  "configuration: <built-in> (defines commands)",
                                  "configuration: " + user + " (defines commands)",
                                  "git at " + root_ + ", diffed by line diff",
                                  "difft is not installed — comparing lines instead",
                                  "hooks: opened",
                                  "ended: approve filed, with 2 remark(s)",
                                  "hooks: submitted",
                              }));

  // A second sending keeps the first stamp: the review carries it back as the store gave it.
  const std::string first = stamps();
  ASSERT_TRUE(std::regex_match(first, stamp_pattern)) << first;
  // Stamps have whole seconds. Without a wait of more than one second a newly made stamp could
  // equal the first, and the test would pass even if the second sending had overwritten it.
  std::this_thread::sleep_for(1100ms);
  Json again = submitted();
  // The stamps read "c1=2026-05-04T03:02:01Z c2=...": the value begins after the three characters
  // "c1=" and a time in this form is 20 characters long.
  again["review"]["comments"][0]["first_sent"] = first.substr(3, 20);
  ASSERT_EQ(run(again, {}).exit_code, 0);
  EXPECT_EQ(stamps(), first);
}

TEST_F(ReviewPath, StampsThatCannotBeWrittenAreAWarning) {
  ASSERT_EQ(run({{"outcome", "closed"}}, {}).exit_code, 1);  // makes the store
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &db), SQLITE_OK);
  // The trigger refuses only updates of the `sent` column. Remarks can still be inserted, so the
  // run gets as far as stamping and fails just there.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse BEFORE UPDATE OF sent ON notes "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const auto outcome = run(submitted(), {});
  // The review has already been delivered by the time the stamps fail, so the run still succeeds
  // and its "submitted" hook still runs; c1 merely stays unsent in the store.
  EXPECT_EQ(outcome.exit_code, 0);
  // rfind with start position 0 can only match at the very beginning, so this tests for a prefix.
  // The text that follows comes from SQLite and is checked for the trigger's word alone.
  EXPECT_EQ(outcome.stderr_bytes.rfind("drevik: could not note that the review was sent: ", 0), 0u)
      << outcome.stderr_bytes;
  EXPECT_NE(outcome.stderr_bytes.find("refused"), std::string::npos) << outcome.stderr_bytes;
  EXPECT_EQ(stamps(), "c1=- c2=2026-01-01T00:00:00Z");
  EXPECT_TRUE(hook_ran("submitted"));
}

TEST_F(ReviewPath, AReviewThatCannotBeDeliveredIsNeitherStampedNorHookedAndStaysKept) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> wrapper;
    std::string error;
  };
  // Each case breaks the output in its own way. In the first wrapper the last "sh" becomes $0, so
  // that "$@" starts with the program. The second closes the reading end before the start; Python
  // gives its children the default SIGPIPE back, so an ordinary exit with status 1 shows that the
  // program itself keeps that signal from ending it.
  const Case cases[] = {
      {"stdout on /dev/full",
       {},
       {"sh", "-c", "exec \"$@\" > /dev/full", "sh"},
       "Error: could not write the review to standard output\n\nCaused by:\n    No space left on "
       "device\n"},
      {"stdout a pipe nobody reads",
       {},
       {"python3", "-c",
        "import os, subprocess, sys\nr, w = "
        "os.pipe()\nos.close(r)\nsys.exit(subprocess.call(sys.argv[1:], stdout=w))"},
       "Error: could not write the review to standard output\n\nCaused by:\n    Broken pipe\n"},
      {"-o on a device that is full",
       {"-o", "/dev/full"},
       {},
       "Error: could not write /dev/full\n\nCaused by:\n    No space left on device\n"},
  };
  for (const auto& c : cases) {
    // The hook files and the store of the case before would satisfy or spoil the checks below, so
    // both go. The hooks folder is made again at once because the hook script needs it; the state
    // folder is left for the program to create.
    std::filesystem::remove_all(dir_.path() / "hooks");
    std::filesystem::create_directories(dir_.path() / "hooks");
    std::filesystem::remove_all(dir_.path() / "state");
    Json script = submitted();
    script["kept"] = true;
    const auto outcome = run(script, c.args, scripted_path, c.wrapper);
    EXPECT_EQ(outcome.exit_code, 1) << c.what;
    EXPECT_EQ(outcome.stderr_bytes,
              "drevik: the review was not delivered: what was written for it is kept for the "
              "next run\n" +
                  c.error)
        << c.what;
    EXPECT_EQ(stamps(), "c1=- c2=2026-01-01T00:00:00Z") << c.what;
    EXPECT_EQ(kept(), "scripted summary Fine.") << c.what;
    EXPECT_TRUE(hook_ran("opened")) << c.what;
    EXPECT_FALSE(hook_ran("submitted")) << c.what;
    EXPECT_NE(log().find("ended: approve filed, not delivered: could not write"), std::string::npos)
        << c.what << log();
  }

  // Delivered, the kept texts are forgotten with the stamps.
  Json script = submitted();
  // The state folder is not cleared here: the store still holds the summary kept by the last
  // failed case, and this delivery has to remove it.
  script["kept"] = true;
  ASSERT_EQ(run(script, {}).exit_code, 0);
  EXPECT_EQ(kept(), "");
  EXPECT_TRUE(std::regex_match(stamps(), stamp_pattern)) << stamps();
}

TEST_F(ReviewPath, AnOutputThatCannotBeWrittenIsRefusedBeforeTheWindowAndTheHooks) {
  const std::string missing = path("missing/out.md");
  const auto folder = dir_.path() / "folder";
  std::filesystem::create_directories(folder);
  struct Case {
    std::string output;
    std::string cause;
  };
  // The two outputs fail for different reasons, a parent folder that does not exist and a path
  // that is itself a folder. Both must be noticed before the run begins, which the absent "opened"
  // file and window record show.
  for (const Case& c :
       {Case{missing, "No such file or directory"}, Case{folder.string(), "Is a directory"}}) {
    const auto outcome = run(submitted(), {"-o", c.output});
    EXPECT_EQ(outcome.exit_code, 1) << c.output;
    EXPECT_EQ(outcome.stderr_bytes,
              "Error: could not write " + c.output + "\n\nCaused by:\n    " + c.cause + "\n");
    EXPECT_FALSE(hook_ran("opened")) << c.output;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() / "record.json")) << "the window opened";
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            0)
      << "the trial file is gone";
}

// Runs the program with its standard output a small pipe, sends it signal `$2` once the pipe is
// full (the review is being written), then reads nothing (`$3` "never") or everything after half
// a second ("late"). Keeps what was read in `$1` and the program's status in `$1.status`.
const std::string signalled_reader = R"(
import fcntl, os, struct, subprocess, sys, termios, time
out, number, mode, command = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
r, w = os.pipe()
fcntl.fcntl(r, 1031, 4096)  # F_SETPIPE_SZ
child = subprocess.Popen(command, stdout=w)
os.close(w)
until = time.time() + 60
while time.time() < until and child.poll() is None:
    if struct.unpack("i", fcntl.ioctl(r, termios.FIONREAD, b"\0\0\0\0"))[0] >= 4096:
        break
    time.sleep(0.02)
child.send_signal(number)
signalled = time.time()
data = bytearray()
if mode == "late":
    time.sleep(0.5)
    while chunk := os.read(r, 65536):
        data += chunk
status = child.wait()
open(out, "wb").write(data)
open(out + ".status", "w").write(f"{status} {time.time() - signalled:.1f}")
)";

// Each signal is tried with two readers. The one that takes the rest late shows that a delivery
// under way is completed before the signal takes effect; the one that takes nothing shows that the
// waiting has an end and that the run then counts as not delivered.
TEST_F(ReviewPath, ASignalDuringTheHandOverLetsTheWriteFinishOrFailInTime) {
  Json script = submitted();
  script["kept"] = true;
  std::string body;
  // The text is far larger than the 4096 bytes of the reader's pipe, so the program is still
  // writing when the signal comes. Each line holds its own offset (0, then 23, then 47), so a
  // piece lost or repeated at the interruption cannot go unnoticed.
  while (body.size() < 200 * 1000) {
    body += "A long remark, line " + std::to_string(body.size()) + ".\n";
  }
  script["review"]["comments"][0]["body"] = body;
  dir_.write("reader.py", signalled_reader);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::filesystem::remove_all(dir_.path() / "hooks");
    std::filesystem::create_directories(dir_.path() / "hooks");
    std::filesystem::remove_all(dir_.path() / "state");
    const std::string got = path("got");
    // A reader that takes the rest late gets all of it; the run then ends by the signal, before
    // the "submitted" hooks, with the remarks stamped and nothing kept.
    (void)run(script, {}, scripted_path,
              {"python3", path("reader.py"), got, std::to_string(signal), "late"});
    const std::string status = read_file(got + ".status");
    // The status file holds "<status> <seconds>", and Python reports a child ended by a signal as
    // the negative number: "-15 0.6" for SIGTERM. An ordinary exit, even one with an error status,
    // would not pass.
    EXPECT_EQ(status.substr(0, status.find(' ')), std::to_string(-signal)) << status << log();
    const std::string printed = read_file(got);
    EXPECT_TRUE(printed.starts_with("# Review: approve\n")) << signal;
    EXPECT_NE(printed.find(body), std::string::npos) << signal;
    // On standard output the text ends with one line break more than in a file written with -o,
    // where the first test expects "old" and two of them.
    EXPECT_TRUE(printed.ends_with("old\n\n\n")) << signal;
    EXPECT_TRUE(std::regex_match(stamps(), stamp_pattern)) << stamps();
    EXPECT_EQ(kept(), "") << signal;
    EXPECT_FALSE(hook_ran("submitted")) << signal;

    // A reader that takes nothing more: the write gives up two seconds after the signal, and
    // what was written stays kept, unstamped.
    std::filesystem::remove_all(dir_.path() / "state");
    const auto outcome = run(script, {}, scripted_path,
                             {"python3", path("reader.py"), got, std::to_string(signal), "never"});
    const std::string gave_up = read_file(got + ".status");
    // This time the program ends by itself with status 1 instead of by the signal, because it has
    // a failed delivery to report. The limit of 4 seconds leaves room above the two seconds of
    // waiting on a loaded machine.
    EXPECT_EQ(gave_up.substr(0, gave_up.find(' ')), "1") << gave_up;
    EXPECT_LT(std::stod(gave_up.substr(gave_up.find(' ') + 1)), 4.0) << gave_up;
    EXPECT_NE(outcome.stderr_bytes.find("Error: could not write the review to standard output\n\n"
                                        "Caused by:\n    the run was asked to end and the reader "
                                        "did not take the rest in time\n"),
              std::string::npos)
        << outcome.stderr_bytes;
    EXPECT_EQ(stamps(), "c1=- c2=2026-01-01T00:00:00Z") << signal;
    EXPECT_EQ(kept(), "scripted summary Fine.") << signal;
    EXPECT_FALSE(hook_ran("submitted")) << signal;
  }
}

// Runs the program with a standard output that does not block and is full when the program
// starts: the reader drains it only once the log holds `$2` (or after half a second for an
// empty `$2`), and keeps what follows the fill in the file `$1`.
const std::string busy_reader = R"(
import fcntl, os, subprocess, sys, time
out, wait_for, command = sys.argv[1], sys.argv[2], sys.argv[3:]
r, w = os.pipe()
fcntl.fcntl(r, 1031, 4096)  # F_SETPIPE_SZ: a small pipe, soon full
fcntl.fcntl(w, fcntl.F_SETFL, fcntl.fcntl(w, fcntl.F_GETFL) | os.O_NONBLOCK)
fill = 0
try:
    while True:
        fill += os.write(w, b"." * 4096)
except BlockingIOError:
    pass
child = subprocess.Popen(command, stdout=w)
os.close(w)
log = command[command.index("--log") + 1]
until = time.time() + 20
while wait_for and time.time() < until:
    if os.path.exists(log) and wait_for in open(log, errors="replace").read():
        break
    time.sleep(0.05)
time.sleep(0.5)
data = bytearray()
while chunk := os.read(r, 65536):
    data += chunk
open(out, "wb").write(data[fill:])
sys.exit(child.wait())
)";

// Whether a descriptor blocks is a property of the open pipe that the child shares with the
// reader, so the program meets a standard output that refuses writes while it is full. It must
// wait and try again, neither dropping the rest nor failing.
TEST_F(ReviewPath, AReaderThatIsBusyForAWhileGetsEveryByte) {
  // This replaces the recording hook: "quick" listens to "check" alone and gives `hooks check` one
  // quick hook to report on.
  dir_.write("config/drevik/config.toml",
             "[hooks.quick]\nkind = \"command\"\non = [\"check\"]\ncommand = [\"true\"]\n");
  Json script = submitted(false);
  std::string body;
  while (body.size() < 600 * 1000) {
    body += "A long remark, line " + std::to_string(body.size()) + ".\n";
  }
  script["review"]["comments"][0]["body"] = body;
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string wait_for;
  };
  // The review is held back until its "ended: " line is in the log, so the pipe is still full when
  // the program gets to that line. The other three have an empty `wait_for` and are drained after
  // the fixed half second.
  const Case cases[] = {
      {"a review of 600 KB", scripted_path, {"--format", "json"}, "ended: "},
      {"--help", drevik_path, {"--help"}, ""},
      {"--version", drevik_path, {"--version"}, ""},
      {"hooks check", drevik_path, {"hooks", "check"}, ""},
  };
  for (const auto& c : cases) {
    const auto outcome = run(script, c.args, c.program,
                             {"/usr/bin/python3", "-c", busy_reader, path("got"), c.wait_for});
    EXPECT_EQ(outcome.exit_code, 0) << c.what << "\n" << outcome.stderr_bytes;
    const std::string got = read_file(dir_.path() / "got");
    if (c.program == scripted_path) {
      // A cut-off document would make the parser throw, so the end is checked first with an
      // assertion that stops the test and tells how many bytes arrived.
      ASSERT_TRUE(got.ends_with("}\n")) << c.what << ": " << got.size() << " bytes";
      EXPECT_EQ(Json::parse(got)["comments"][0]["body"], body) << c.what;
    } else if (c.args.front() == "--version") {
      EXPECT_EQ(got, "drevik " DREVIK_VERSION "\n") << c.what;
    } else if (c.args.front() == "--help") {
      EXPECT_NE(got.find("A review window for an agent's own diffs"), std::string::npos) << c.what;
    } else {
      EXPECT_NE(got.find("quick: ok in "), std::string::npos) << c.what << ":\n" << got;
    }
  }
}

// A review whose remarks are not in the store is a normal delivery: having nothing to stamp must
// not look like the failed stamping that gives a warning.
TEST_F(ReviewPath, WithoutStoredRemarksNothingIsStampedAndNothingWarned) {
  const auto outcome = run(submitted(false), {"--format", "json"});
  ASSERT_EQ(outcome.exit_code, 0);
  EXPECT_EQ(outcome.stderr_bytes, "");
  EXPECT_EQ(stamps(), "");
  EXPECT_EQ(Json::parse(outcome.stdout_bytes)["comments"].size(), 2u);
  EXPECT_TRUE(outcome.stdout_bytes.ends_with("}\n"));
}

TEST_F(ReviewPath, ClosedAndFailedWindows) {
  struct Case {
    const char* what;
    Json script;
    std::vector<std::string> args;
    std::string error;
    std::string ended;
    // Two kinds of nothing are kept apart: no value means that the "cancelled" hook must not run
    // at all, while a JSON null means that it runs and its document has a null revset, as when the
    // run was started without a range.
    std::optional<Json> cancelled_revset;
  };
  const Case cases[] = {
      {"closed without a revset",
       {{"outcome", "closed"}},
       {},
       "Error: review was cancelled without a decision\n",
       "ended: the window was closed without a decision",
       Json(nullptr)},
      {"closed with -r",
       {{"outcome", "closed"}},
       {"-r", "main"},
       "Error: review was cancelled without a decision\n",
       "ended: the window was closed without a decision",
       Json("main")},
      {"closed with -b",
       {{"outcome", "closed"}},
       {"-b", "topic"},
       "Error: review was cancelled without a decision\n",
       "ended: the window was closed without a decision",
       Json("topic..HEAD")},
      {"an error",
       {{"outcome", "error"}, {"error", "the revset selected no commits"}},
       {},
       "Error: the revset selected no commits\n",
       "ended: the revset selected no commits",
       std::nullopt},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(dir_.path() / "hooks");
    std::filesystem::create_directories(dir_.path() / "hooks");
    const auto outcome = run(c.script, c.args);
    EXPECT_EQ(outcome.exit_code, 1) << c.what;
    EXPECT_EQ(outcome.stderr_bytes, c.error) << c.what;
    const auto texts = log_texts(log());
    // The checks below index the line before the last, so a shorter log has to stop the test here.
    ASSERT_GE(texts.size(), 2u) << c.what;
    EXPECT_TRUE(hook_ran("opened")) << c.what;
    EXPECT_FALSE(hook_ran("submitted")) << c.what;
    if (c.cancelled_revset) {
      // The outcome is logged before the hooks that follow from it, so "ended: ..." is the line
      // before the last when the "cancelled" hook runs and the last one when the window failed.
      EXPECT_EQ(texts[texts.size() - 2], c.ended) << c.what;
      EXPECT_EQ(texts.back(), "hooks: cancelled") << c.what;
      const Json document = Json::parse(hook_file("cancelled.json"));
      EXPECT_EQ(document["revset"], *c.cancelled_revset) << c.what;
      EXPECT_EQ(document["review"], nullptr) << c.what;
      // Without a review nothing was spell-checked, hence null; the document of a submitted review
      // has an empty list for "checked, nothing found".
      EXPECT_EQ(document["spell_check"]["misspelled"], nullptr) << c.what;
    } else {
      EXPECT_EQ(texts.back(), c.ended) << c.what;
      EXPECT_FALSE(hook_ran("cancelled")) << c.what;
    }
  }
}

// A hook stopped at its time-out takes what it started with it: the program's standard error
// ends with the program, not when a child the hook left behind would have written to it.
TEST_F(ReviewPath, AStoppedHookLeavesNothingHoldingStandardError) {
  // The inner shell goes into the background and inherits standard error, so stopping only the
  // outer one would leave it running with that stream open.
  dir_.write("config/drevik/config.toml",
             "[hooks.slow]\nkind = \"command\"\ntimeout = 1\n"
             "command = [\"sh\", \"-c\", \"(sleep 20; echo late >&2) & sleep 100\"]\n");
  const auto outcome = run(submitted(false), {"-o", path("out.md")});
  EXPECT_EQ(outcome.exit_code, 0);
  // The comparison is exact: a "late" from the background shell would change the text, and so
  // would a second report, so the hook, which names no events, is expected to run for just one
  // event of this run.
  EXPECT_EQ(outcome.stderr_bytes, "drevik: hook slow: did not finish within 1s and was stopped\n");
}

// The hooks run in the repository itself when its path is not UTF-8; they get its text.
TEST_F(ReviewPath, HooksRunInARepositoryWhosePathIsNotUtf8) {
  // The byte 0xff occurs nowhere in valid UTF-8. The repository is renamed instead of made anew so
  // that its commit is kept, and `root_` has to follow because run() passes it as --repo.
  const auto repo = dir_.path() / "r\xff";
  std::filesystem::rename(dir_.path() / "repo", repo);
  root_ = repo.string();
  const auto outcome = run({{"outcome", "closed"}}, {"-r", "main"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.stderr_bytes, "Error: review was cancelled without a decision\n");
  ASSERT_TRUE(hook_ran("opened"));
  ASSERT_TRUE(hook_ran("cancelled"));
  // JSON text must be valid UTF-8, so the single bad byte arrives as the replacement character
  // U+FFFD, which is the three bytes written here.
  EXPECT_EQ(Json::parse(hook_file("cancelled.json"))["repo_root"], path("r\xef\xbf\xbd"));
}

TEST_F(ReviewPath, ABranchWithoutABranchRangeFailsBeforeAnyHook) {
  // The git profile under another name, without its branch_revset.
  std::string builtin(config::builtin_config_text());
  // Takes everything from the git table to the end of the built-in text. Should that table be
  // renamed there, find() gives npos and substr() throws, so the test fails instead of quietly
  // using an empty profile.
  std::string profile = builtin.substr(builtin.find("[vcs.git]"));
  // The pattern leaves out the closing bracket so that subtables, whose names go on after
  // "vcs.git", are renamed along with the table itself.
  profile = std::regex_replace(profile, std::regex(R"(\[vcs\.git)"), "[vcs.plain");
  profile = std::regex_replace(profile, std::regex("branch_revset = [^\n]*\n"), "");
  user_config(profile);
  const auto outcome = run({{"outcome", "closed"}}, {"--vcs", "plain", "-b", "topic"});
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.stderr_bytes,
            "Error: the plain profile has no `branch_revset`, so it cannot turn a branch name into "
            "a range; pass the range with -r instead\n");
  EXPECT_FALSE(hook_ran("opened"));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "record.json"));
}

// The first run gives options that go against the file, the second leaves most of them out, so
// that each value is seen both overridden and as configured. "fixed" is true exactly for the
// settings given on the command line.
TEST_F(ReviewPath, TheStartRecordCarriesTheOverrides) {
  user_config("theme_dark = \"Nord\"\ntheme_light = \"GitHub\"\nview = \"unified\"\n");
  ASSERT_EQ(run({{"outcome", "closed"}},
                {"--view", "split", "--appearance", "light", "--font-size", "15"})
                .exit_code,
            1);
  Json start = record();
  EXPECT_EQ(start["theme"], "light");
  EXPECT_EQ(start["session_theme"], "GitHub");
  EXPECT_EQ(start["settings"]["view"], "split");
  EXPECT_EQ(start["settings"]["appearance"], "light");
  EXPECT_EQ(start["settings"]["font_size"], 15.0);
  EXPECT_EQ(start["settings"]["fixed"], (Json{{"appearance", true},
                                              {"view", true},
                                              {"font_size", true},
                                              {"theme_dark", false},
                                              {"theme_light", false},
                                              {"ui_scale", false}}));
  // The summary's row shows the value in effect, "split" from the option, while its origin still
  // names the file that sets `view`.
  EXPECT_EQ(start["settings"]["config_summary"]["rows"]["view"], "split");
  EXPECT_EQ(start["settings"]["config_summary"]["rows"]["font_size"], "15");
  EXPECT_EQ(start["settings"]["config_summary"]["origins"]["view"],
            path("config/drevik/config.toml"));
  EXPECT_EQ(start["settings"]["config_summary"]["layers"].size(), 2u);
  EXPECT_EQ(start["settings"]["repo_dir"], root_);
  EXPECT_EQ(start["settings"]["notebook"], true);
  EXPECT_EQ(start["review_notebook"], true);
  // The count belongs to the built-in key map, as this configuration has no [keys] table; adding
  // or removing a built-in binding means changing it here.
  EXPECT_EQ(start["key_map"]["bindings"], 42);
  EXPECT_EQ(start["revset"], nullptr);
  EXPECT_EQ(start["speller"]["reason"], "no language is configured");

  ASSERT_EQ(run({{"outcome", "closed"}}, {"--appearance", "dark", "-r", "main"}).exit_code, 1);
  start = record();
  EXPECT_EQ(start["theme"], "dark");
  EXPECT_EQ(start["session_theme"], "Nord");
  EXPECT_EQ(start["settings"]["view"], "unified");
  EXPECT_EQ(start["settings"]["fixed"]["view"], false);
  EXPECT_EQ(start["revset"], "main");
}

// A rebinding that leaves an action without its key is said where the reviewer looks: in the
// window's notices, as well as on standard error.
TEST_F(ReviewPath, KeyMapWarningsAreNoticesOfTheWindow) {
  // "j" is the key of row_down until this line gives it to toggle_wrap. The warning is about the
  // action that lost its key, not about the one that was configured.
  user_config("[keys]\ntoggle_wrap = \"j\"\n");
  const auto outcome = run({{"outcome", "closed"}}, {});
  ASSERT_EQ(outcome.exit_code, 1);
  const std::string warning =
      "[keys] row_down: \"j\" is taken by toggle_wrap, so row_down has no key";
  EXPECT_NE(outcome.stderr_bytes.find("drevik: " + warning + "\n"), std::string::npos)
      << outcome.stderr_bytes;
  EXPECT_EQ(record()["settings"]["config_summary"]["notices"], Json::array({warning}));
}

TEST_F(ReviewPath, TheDesktopHasThreeHundredMillisecondsToAnswer) {
  user_config("theme_dark = \"Nord\"\ntheme_light = \"GitHub\"\n");
  struct Case {
    const char* what;
    Json script;
    const char* theme;
    double at_least;
    double below;
  };
  // The bounds enclose the limit of 300 ms: an answer at 100 ms ends the wait early and is used,
  // one at 500 ms comes too late and leaves the window dark, and a definite "none" at once must
  // not be waited out. The lower bounds lie 10 ms under the nominal times.
  const Case cases[] = {
      {"no answer", {{"outcome", "closed"}}, "dark", 0.29, 0.6},
      {"light at 100 ms",
       {{"outcome", "closed"}, {"appearance", {{"answer", "light"}, {"after_ms", 100}}}},
       "light",
       0.09,
       0.29},
      {"light at 500 ms",
       {{"outcome", "closed"}, {"appearance", {{"answer", "light"}, {"after_ms", 500}}}},
       "dark",
       0.29,
       0.6},
      {"cannot tell",
       {{"outcome", "closed"}, {"appearance", {{"answer", "none"}, {"after_ms", 0}}}},
       "dark",
       0,
       0.29},
  };
  // From the last configuration line to the session's line: the wait, then opening the session.
  const auto span = [this] {
    const std::string text = log();
    return log_time(text, "git at ") -
           log_time(text, "configuration: " + path("config/drevik/config.toml"));
  };
  for (const auto& c : cases) {
    // Opening the session takes its own time, longer on a loaded machine: the same run with the
    // appearance fixed, just before, gives it. The upper bound gets three tries; the theme and
    // the lower bound hold on every try.
    bool in_time = false;
    for (int attempt = 0; attempt < 3 && !in_time; ++attempt) {
      ASSERT_EQ(run(c.script, {"--appearance", "dark"}).exit_code, 1) << c.what;
      const double without_wait = span();
      ASSERT_EQ(run(c.script, {}).exit_code, 1) << c.what;
      EXPECT_EQ(record()["theme"], c.theme) << c.what;
      EXPECT_EQ(record()["session_theme"], std::string(c.theme) == "light" ? "GitHub" : "Nord")
          << c.what;
      const double waited = span();
      EXPECT_GE(waited, c.at_least) << c.what << "\n" << log();
      // The run without a wait is taken off first: with 0.45 s measured and 0.12 s for opening
      // alone, 0.33 s remain, which is below 0.6. The loop ends with the first try that fits.
      in_time = waited - without_wait < c.below;
    }
    EXPECT_TRUE(in_time) << c.what << ": the wait was not below " << c.below
                         << " s in three tries\n"
                         << log();
  }
}

// The real reader at start-up, against a stand-in portal on a private session bus: a late or
// silent portal leaves the window dark, and a submitted review still ends at once.
TEST_F(ReviewPath, TheDesktopIsAskedOnTheSessionBusAtStartUp) {
  // The command nests from the outside in: a private bus, on it the portal, and behind the second
  // "--" the program with its options. The portal's own arguments have to come before that "--".
  const std::vector<std::string> portal = {"dbus-run-session", "--", "/usr/bin/python3",
                                           (test::fixtures_dir() + "/portal/portal.py")};
  struct Case {
    const char* what;
    std::vector<std::string> portal_args;
    const char* theme;
  };
  const Case cases[] = {
      {"light after 600 ms",
       {"--delay-ms", "600", "--value", "org.freedesktop.appearance", "color-scheme", "u", "2"},
       "dark"},
      {"never answers", {"--never-answer"}, "dark"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> wrapper = portal;
    wrapper.insert(wrapper.end(), c.portal_args.begin(), c.portal_args.end());
    wrapper.push_back("--");
    Json script = submitted(false);
    // This has the appearance read from the desktop in place of the scripted answers of the test
    // before. The first portal answers after 600 ms, twice the time allowed, so its "light" must
    // not be used.
    script["appearance"] = "desktop";
    // An exit held up by a reader still in its call would meet the run's time-out: no status.
    const auto outcome = run(script, {"-r", "main", "-o", path("out.md")}, scripted_path, wrapper);
    EXPECT_EQ(outcome.exit_code, 0) << c.what << "\n" << outcome.stderr_bytes;
    EXPECT_EQ(record()["theme"], c.theme) << c.what;
  }
}

TEST_F(ReviewPath, HooksThatDoNotListenLeaveOnlyTheEventInTheLog) {
  const std::string touched = path("touched");
  struct Case {
    const char* what;
    std::string config;
    std::vector<std::string> hook_lines;
  };
  // The log names an event as soon as there is a hook configured, even if none listens to it; with
  // no hooks at all it says nothing. The second case also relies on each run starting its log
  // afresh, as the lines of the first would otherwise still be there.
  const Case cases[] = {
      {"a hook for another event",
       "[hooks.other]\nkind = \"command\"\non = [\"check\"]\ncommand = [\"touch\", \"" + touched +
           "\"]\n",
       {"hooks: opened", "hooks: cancelled"}},
      {"no hooks", "", {}},
  };
  for (const auto& c : cases) {
    dir_.write("config/drevik/config.toml", c.config);
    const auto outcome = run({{"outcome", "closed"}}, {});
    EXPECT_EQ(outcome.exit_code, 1) << c.what;
    EXPECT_EQ(outcome.stderr_bytes, "Error: review was cancelled without a decision\n") << c.what;
    std::vector<std::string> hook_lines;
    for (const auto& text : log_texts(log())) {
      if (text.starts_with("hooks")) {
        hook_lines.push_back(text);
      }
    }
    EXPECT_EQ(hook_lines, c.hook_lines) << c.what;
    EXPECT_FALSE(std::filesystem::exists(touched)) << c.what;
  }
}

// Uses the real window instead of the scripted one. The "opened" hooks have run by the time the
// failure is known, but there was no window to cancel, so "cancelled" must not follow.
TEST_F(ReviewPath, TheRealProgramRunsTheOpenedHooksThenCannotOpenItsWindow) {
  // No display at all: the window cannot open.
  const auto outcome = run(
      {}, {}, drevik_path, {},
      {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"WAYLAND_SOCKET", ""}});
  EXPECT_EQ(outcome.exit_code, 1);
  // Only the beginning is compared, because the reason after it depends on the platform and on Qt.
  EXPECT_EQ(outcome.stderr_bytes.rfind("Error: could not open the review window: ", 0), 0u)
      << outcome.stderr_bytes;
  EXPECT_TRUE(hook_ran("opened"));
  EXPECT_FALSE(hook_ran("cancelled"));
  EXPECT_EQ(log_texts(log()).back().rfind("ended: could not open the review window: ", 0), 0u);
}

}  // namespace
}  // namespace drevik::test
