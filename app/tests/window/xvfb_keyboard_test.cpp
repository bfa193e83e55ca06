// Where the keyboard goes on the real program under an X server of its own: every text box can be
// left from the keyboard, and a box that goes away gives the keyboard back to the panels, so that
// the next j moves the diff cursor ("key j: row_down") instead of typing into a hidden box.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// Eight lines changed, so that the cursor has somewhere to go.
constexpr std::string_view before = "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n";
constexpr std::string_view after = "ONE\nTWO\nTHREE\nFOUR\nFIVE\nSIX\nSEVEN\nEIGHT\n";

class XvfbKeyboard : public ::testing::Test {
 protected:
  XvfbKeyboard() : program_(before, after) {}

  // Starts the program with `config` as the person's configuration, opens the first file and
  // gives the diff panel the keyboard.
  void open(const std::string& config = {}) {
    ASSERT_FALSE(program_.server().display().empty()) << "Xvfb did not start";
    if (!config.empty()) {
      program_.dir().write("config/drevik/config.toml", config);
    }
    running_ = program_.start(program_.argv(), 90s);
    const auto found = program_.server().find_window("drevik", 30s);
    ASSERT_TRUE(found) << program_.log();
    window_ = *found;
    ASSERT_TRUE(program_.wait_for_log("commit 0 keyed")) << program_.log();
    ASSERT_TRUE(program_.keys(window_, {"bracketright"}));
    ASSERT_TRUE(program_.wait_for_log("a.txt opened")) << program_.log();
    ASSERT_TRUE(program_.wait_for_place("line here")) << program_.log();
  }

  // Types `text` into the box that has the keyboard, and waits until every key has reached it.
  void type_in_box(const std::string& text) {
    const std::size_t typed = program_.log_count(": a text box has it");
    ASSERT_TRUE(program_.type(text));
    ASSERT_TRUE(program_.wait_for_log_count(": a text box has it", typed + text.size()))
        << program_.log();
  }

  // Presses `chord` (as xdotool names it) and waits for the log to say "key {logged}: row_down";
  // the diff cursor has then moved down a line.
  void row_down(const std::string& chord = "j", const std::string& logged = "j") {
    const auto line = program_.wait_for_place("line here");
    ASSERT_TRUE(line);
    const std::string moved = "key " + logged + ": row_down";
    const std::size_t moves = program_.log_count(moved);
    ASSERT_TRUE(program_.keys(window_, {chord}));
    ASSERT_TRUE(program_.wait_for_log_count(moved, moves + 1)) << program_.log();
    EXPECT_TRUE(XvfbProgram::eventually([&] {
      const auto now = program_.place_now("line here");
      return now && now->y > line->y;
    })) << "the cursor line stayed at "
        << line->y;
  }

  // Submits the review and gives what the program printed.
  std::string submit() {
    EXPECT_TRUE(program_.keys(window_, {"ctrl+Return"}));
    const auto outcome = running_.get();
    EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << program_.log();
    return outcome.stdout_bytes;
  }

  XvfbProgram program_;
  std::future<process::Outcome> running_;
  std::uint32_t window_ = 0;
};

TEST_F(XvfbKeyboard, AFiledRemarkGivesTheKeyboardBackToTheDiff) {
  open();
  // Two remarks filed with Ctrl+Enter, one with "Add remark", each followed by j.
  for (const std::string body : {"first remark", "second remark", "third remark"}) {
    ASSERT_TRUE(program_.keys(window_, {"c"}));
    ASSERT_TRUE(program_.wait_for_place("draft")) << program_.log();
    type_in_box(body);
    if (body.starts_with("third")) {
      const auto button = program_.wait_for_place("draft file");
      ASSERT_TRUE(button);
      ASSERT_TRUE(program_.click(window_, *button));
    } else {
      ASSERT_TRUE(program_.keys(window_, {"ctrl+Return"}));
    }
    ASSERT_TRUE(program_.wait_for_no_place("draft")) << program_.log();
    row_down();
  }
  // The keyboard is the panels': Ctrl+Enter now submits the review with the three remarks.
  const std::string printed = submit();
  for (const std::string body : {"first remark", "second remark", "third remark"}) {
    EXPECT_NE(printed.find(body), std::string::npos) << printed;
  }
  EXPECT_NE(program_.log().find("submitted with 3 remark(s)"), std::string::npos) << program_.log();
}

TEST_F(XvfbKeyboard, AnAnsweredKeyCountsTheTimeItWaitedForTheWindow) {
  open();
  // The window held still while a key is sent: the key waits in the display server's queue.
  const auto pid = program_.server().client({"xdotool", "getwindowpid", std::to_string(window_)});
  ASSERT_TRUE(pid.success()) << pid.stderr_bytes;
  const pid_t id = static_cast<pid_t>(std::stol(pid.stdout_bytes));
  const std::size_t answered = program_.log_count("answered a key in ");
  ASSERT_EQ(::kill(id, SIGSTOP), 0);
  const auto resume = [id] { ::kill(id, SIGCONT); };
  const bool sent = program_.server().client({"xdotool", "key", "j"}).success();
  std::this_thread::sleep_for(400ms);  // the stall a person would feel, not a wait for a result
  resume();
  ASSERT_TRUE(sent);
  ASSERT_TRUE(program_.wait_for_log_count("answered a key in ", answered + 1)) << program_.log();
  const std::string log = program_.log();
  std::size_t at = 0;
  for (std::size_t k = 0; k <= answered; ++k) {
    at = log.find("answered a key in ", at) + 1;
  }
  const double ms = std::stod(log.substr(at - 1 + std::string_view("answered a key in ").size()));
  EXPECT_GE(ms, 350.0) << log.substr(at - 1, 60);
  EXPECT_LT(ms, 5000.0) << log.substr(at - 1, 60);
  submit();
}

TEST_F(XvfbKeyboard, TheFindBoxIsLeftWithEscTabOrClose) {
  open();
  const struct Way {
    const char* what;
    const char* key;  // none: the "Close" button
    const char* logged;
    bool closes;  // the find bar goes, and the canvas moves up in its place
  } ways[] = {{"Esc", "Escape", "key Esc: cancel", false},
              {"Tab", "Tab", "key Tab: a text box has it", false},
              {"Close", nullptr, nullptr, true}};
  for (const Way& way : ways) {
    const std::size_t searches = program_.log_count("key /: search");
    ASSERT_TRUE(program_.keys(window_, {"slash"}));
    ASSERT_TRUE(program_.wait_for_log_count("key /: search", searches + 1)) << program_.log();
    ASSERT_TRUE(program_.wait_for_place("search")) << way.what;
    type_in_box("e");
    if (way.key != nullptr) {
      const std::size_t seen = program_.log_count(way.logged);
      ASSERT_TRUE(program_.keys(window_, {way.key}));
      ASSERT_TRUE(program_.wait_for_log_count(way.logged, seen + 1)) << way.what << program_.log();
    } else {
      const auto close = program_.wait_for_place("search close");
      ASSERT_TRUE(close);
      ASSERT_TRUE(program_.click(window_, *close));
    }
    // The cursor line's place is read again only once the bar has gone.
    if (way.closes) {
      ASSERT_TRUE(program_.wait_for_no_place("search")) << way.what << program_.log();
    }
    row_down();
  }
  EXPECT_NE(submit().find("comment"), std::string::npos);
}

// The settings sheet's text boxes, left with Tab or Esc. After Tab the language box no longer
// takes keys (two Backspaces would empty it and bring its hint back), and once the sheet is
// closed the next j reaches the key map and moves the diff cursor; a number box left with Tab
// hands the keyboard to no other box.
TEST_F(XvfbKeyboard, TheSettingsBoxIsLeftWithTabOrEsc) {
  open();
  const std::string hint = "name a file or an extension, then say what it is";
  // Where the log, after byte `from`, last showed a part of the sheet: a line "] shown {what} x y
  // w h …" ending in `tail` whose place passes `fits`.
  const auto shown_place = [&](std::size_t from, const std::string& what, const std::string& tail,
                               const std::function<bool(const XvfbProgram::Place&)>& fits) {
    const std::string head = "] shown " + what + " ";
    std::optional<XvfbProgram::Place> found;
    std::istringstream lines(program_.log().substr(from));
    for (std::string line; std::getline(lines, line);) {
      const auto at = line.find(head);
      XvfbProgram::Place p;
      if (at == std::string::npos || !line.ends_with(tail)) {
        continue;
      }
      std::istringstream fields(line.substr(at + head.size()));
      if (fields >> p.x >> p.y >> p.width >> p.height && fits(p)) {
        found = p;
      }
    }
    return found;
  };
  // The language box is the one stock line edit wider than the number boxes by the sliders.
  const auto language_box = [&](std::size_t from) {
    return shown_place(from, "stock", " QLineEdit",
                       [](const XvfbProgram::Place& p) { return p.width > 100; });
  };
  // The log's lines that say the hint was shown, or hidden.
  const auto hint_lines = [&](const std::string& what) {
    const std::string text = program_.log();
    std::size_t n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      n += line.find("] " + what + " text ") != std::string::npos && line.ends_with(hint) ? 1U : 0U;
    }
    return n;
  };
  for (const char* way : {"Tab", "Escape"}) {
    const std::size_t opened = program_.log().size();
    ASSERT_TRUE(program_.click(window_, "settings tab")) << program_.log();
    ASSERT_TRUE(program_.wait_for_place("sheet")) << program_.log();
    std::optional<XvfbProgram::Place> box;
    ASSERT_TRUE(XvfbProgram::eventually([&] { return (box = language_box(opened)).has_value(); }))
        << program_.log();
    ASSERT_TRUE(program_.click(window_, *box));
    if (std::string(way) == "Tab") {
      // The box takes the letters, and its hint goes.
      const std::size_t hidden = hint_lines("hidden");
      ASSERT_TRUE(program_.type("rs"));
      ASSERT_TRUE(XvfbProgram::eventually([&] { return hint_lines("hidden") > hidden; }))
          << program_.log();
      const std::size_t shown = hint_lines("shown");
      ASSERT_TRUE(program_.keys(window_, {"Tab", "BackSpace", "BackSpace", "Escape"}));
      ASSERT_TRUE(program_.wait_for_no_place("sheet")) << program_.log();
      EXPECT_EQ(hint_lines("shown"), shown) << "the Backspaces after Tab emptied the box";
    } else {
      ASSERT_TRUE(program_.keys(window_, {"Escape"}));
      ASSERT_TRUE(program_.wait_for_no_place("sheet")) << program_.log();
    }
    const std::size_t moves = program_.log_count("key j: row_down");
    ASSERT_TRUE(program_.keys(window_, {"j"}));
    ASSERT_TRUE(program_.wait_for_log_count("key j: row_down", moves + 1)) << way << program_.log();
  }
  EXPECT_EQ(program_.log().find("key j: a text box has it"), std::string::npos) << program_.log();

  // Tab from the first number box (the zoom's) leaves the keyboard with no box, not with the next
  // number box (the diff text's): the 9 typed after it is dropped, and "Save" writes no size.
  const std::size_t opened = program_.log().size();
  ASSERT_TRUE(program_.click(window_, "settings tab")) << program_.log();
  ASSERT_TRUE(program_.wait_for_place("sheet")) << program_.log();
  std::optional<XvfbProgram::Place> zoom;
  std::optional<XvfbProgram::Place> save;
  ASSERT_TRUE(XvfbProgram::eventually([&] {
    int top = 1 << 30;
    zoom = shown_place(opened, "stock", " QLineEdit", [&](const XvfbProgram::Place& p) {
      const bool first = p.width <= 100 && p.y < top;
      top = first ? p.y : top;
      return first;
    });
    save = shown_place(opened, "text", " Save", [](const XvfbProgram::Place&) { return true; });
    return zoom && save;
  })) << program_.log();
  ASSERT_TRUE(program_.click(window_, *zoom));
  ASSERT_TRUE(program_.keys(window_, {"Tab", "9"}));
  ASSERT_TRUE(program_.click(window_, *save));
  const std::filesystem::path file = program_.home() + "/config/drevik/config.toml";
  ASSERT_TRUE(XvfbProgram::eventually([&] { return std::filesystem::exists(file); }))
      << program_.log();
  EXPECT_EQ(read_file(file).find("font_size"), std::string::npos) << read_file(file);
  ASSERT_TRUE(program_.keys(window_, {"Escape"}));
  ASSERT_TRUE(program_.wait_for_no_place("sheet")) << program_.log();
  ASSERT_TRUE(program_.server().send_delete_window(window_));
  EXPECT_EQ(running_.get().exit_code, 1);
}

// The wheel turned over a pick list of the settings scrolls the sheet: no choice changes, and
// nothing is saved.
TEST_F(XvfbKeyboard, TheWheelOverTheSettingsChangesNoChoice) {
  open();
  const std::size_t opened = program_.log().size();
  ASSERT_TRUE(program_.click(window_, "settings tab")) << program_.log();
  ASSERT_TRUE(program_.wait_for_place("sheet")) << program_.log();
  std::optional<XvfbProgram::Place> pick;
  ASSERT_TRUE(XvfbProgram::eventually([&] {
    std::istringstream lines(program_.log().substr(opened));
    for (std::string line; std::getline(lines, line);) {
      const auto at = line.find("] shown stock ");
      XvfbProgram::Place p;
      std::istringstream fields(at == std::string::npos ? "" : line.substr(at + 14));
      if (line.ends_with(" QComboBox") && fields >> p.x >> p.y >> p.width >> p.height) {
        pick = p;
        return true;
      }
    }
    return false;
  })) << program_.log();
  ASSERT_TRUE(program_.server()
                  .client({"xdotool", "mousemove", "--window", std::to_string(window_),
                           std::to_string(pick->x + pick->width / 2),
                           std::to_string(pick->y + pick->height / 2), "click", "--repeat", "4",
                           "--delay", "100", "5"})
                  .success());
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const std::filesystem::path file = program_.home() + "/config/drevik/config.toml";
  EXPECT_FALSE(std::filesystem::exists(file)) << read_file(file);
  ASSERT_TRUE(program_.keys(window_, {"Escape"}));
  ASSERT_TRUE(program_.wait_for_no_place("sheet")) << program_.log();
  ASSERT_TRUE(program_.server().send_delete_window(window_));
  EXPECT_EQ(running_.get().exit_code, 1);
}

// A text box opened from the keyboard, typed into and left; the next j then moves the cursor of
// the panel that has the keyboard.
struct BoxCase {
  const char* name;
  std::vector<std::string> opening;  // chords, as xdotool names them
  const char* logged;                // what the log says of the last opening chord
  const char* box;                   // the box's place
  const char* leave;                 // a chord, or none for the box's "file" button
  const char* left;                  // what the log says of it
  bool in_diff = false;              // a file is open and the diff has the keyboard first
  bool filed_first = false;          // a remark on the cursor line is filed first
};

// How ctest's list and a failure name the case.
void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class XvfbBoxes : public XvfbKeyboard, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(XvfbBoxes, EveryBoxTakesTheKeyboardAndGivesItBack) {
  const BoxCase& c = GetParam();
  if (c.in_diff) {
    open();
  } else {
    ASSERT_FALSE(program_.server().display().empty()) << "Xvfb did not start";
    running_ = program_.start(program_.argv(), 90s);
    const auto found = program_.server().find_window("drevik", 30s);
    ASSERT_TRUE(found) << program_.log();
    window_ = *found;
    ASSERT_TRUE(program_.wait_for_log("commit 0 keyed")) << program_.log();
  }
  if (c.filed_first) {
    ASSERT_TRUE(program_.keys(window_, {"c"}));
    ASSERT_TRUE(program_.wait_for_place("draft")) << program_.log();
    type_in_box("filed");
    ASSERT_TRUE(program_.keys(window_, {"ctrl+Return"}));
    ASSERT_TRUE(program_.wait_for_no_place("draft")) << program_.log();
  }
  const std::size_t opened = program_.log_count(c.logged);
  ASSERT_TRUE(program_.keys(window_, c.opening));
  ASSERT_TRUE(program_.wait_for_log_count(c.logged, opened + 1)) << program_.log();
  ASSERT_TRUE(program_.wait_for_place(c.box)) << program_.log();
  type_in_box("kept");
  if (c.leave != nullptr) {
    const std::size_t seen = program_.log_count(c.left);
    ASSERT_TRUE(program_.keys(window_, {c.leave}));
    ASSERT_TRUE(program_.wait_for_log_count(c.left, seen + 1)) << program_.log();
  } else {
    const auto button = program_.wait_for_place(c.left);
    ASSERT_TRUE(button) << program_.log();
    ASSERT_TRUE(program_.click(window_, *button));
    ASSERT_TRUE(program_.wait_for_no_place(c.box)) << program_.log();
  }
  const std::size_t moves = program_.log_count("key j: row_down");
  ASSERT_TRUE(program_.keys(window_, {"j"}));
  ASSERT_TRUE(program_.wait_for_log_count("key j: row_down", moves + 1)) << program_.log();
  ASSERT_TRUE(program_.server().send_delete_window(window_));
  EXPECT_EQ(running_.get().exit_code, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, XvfbBoxes,
    ::testing::Values(
        BoxCase{"CommitDraftFiled",
                {"c"},
                "key c: comment",
                "draft",
                "ctrl+Return",
                "key Ctrl+Enter: submit"},
        BoxCase{"CommitDraftByButton",
                {"C", "c"},
                "key c: comment_commit",
                "draft",
                nullptr,
                "draft file"},
        BoxCase{
            "CommitDraftCancelled", {"c"}, "key c: comment", "draft", "Escape", "key Esc: cancel"},
        BoxCase{"FileRemarkCancelled",
                {"C", "f"},
                "key f: comment_file",
                "draft",
                "Escape",
                "key Esc: cancel",
                true},
        BoxCase{"FileRemarkLeftWithShiftTab",
                {"C", "f"},
                "key f: comment_file",
                "draft",
                "shift+Tab",
                "key Shift+Tab: a text box has it",
                true},
        BoxCase{"FiledRemarkEdited",
                {"e"},
                "key e: comment_edit",
                "draft",
                "ctrl+Return",
                "key Ctrl+Enter: submit",
                true,
                true},
        BoxCase{"SummaryLeftWithShiftTab",
                {"ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "c"},
                "key c: comment",
                "summary",
                "shift+Tab",
                "key Shift+Tab: a text box has it"}),
    [](const ::testing::TestParamInfo<BoxCase>& c) { return std::string(c.param.name); });

struct Style {
  const char* name;
  const char* down;    // row_down as xdotool names it
  const char* logged;  // as the log names it
  const char* cancel;  // the style's cancel chord as xdotool names it
  const char* cancel_logged;
};

void PrintTo(const Style& style, std::ostream* out) { *out << style.name << " keys"; }

class XvfbKeyStyles : public XvfbKeyboard, public ::testing::WithParamInterface<Style> {};

// The style's cancel chord in the draft box only gives the keyboard back: the draft stays open.
// Pressed again outside the box it closes the draft, and nothing of it is sent; the style's own
// key for the next line then moves the cursor.
TEST_P(XvfbKeyStyles, CancelLeavesTheBoxThenClosesTheDraft) {
  const Style& style = GetParam();
  open(std::string("key_style = \"") + style.name + "\"\n");
  ASSERT_TRUE(program_.keys(window_, {"c"}));
  ASSERT_TRUE(program_.wait_for_place("draft")) << program_.log();
  type_in_box("dropped");
  const std::string cancelled = std::string("key ") + style.cancel_logged + ": cancel";
  ASSERT_TRUE(program_.keys(window_, {style.cancel}));
  ASSERT_TRUE(program_.wait_for_log(cancelled)) << program_.log();
  ASSERT_TRUE(program_.keys(window_, {style.cancel}));
  ASSERT_TRUE(program_.wait_for_log_count(cancelled, 2)) << program_.log();
  ASSERT_TRUE(program_.wait_for_no_place("draft")) << program_.log();
  row_down(style.down, style.logged);
  // The draft put aside is named before the review leaves without it.
  ASSERT_TRUE(program_.keys(window_, {"ctrl+Return"}));
  ASSERT_TRUE(program_.wait_for_log("1 draft not filed: a.txt")) << program_.log();
  const std::string printed = submit();
  EXPECT_EQ(printed.find("dropped"), std::string::npos) << printed;
  EXPECT_NE(program_.log().find("submitted with 0 remark(s)"), std::string::npos) << program_.log();
}

INSTANTIATE_TEST_SUITE_P(Styles, XvfbKeyStyles,
                         ::testing::Values(Style{"vim", "j", "j", "Escape", "Esc"},
                                           Style{"arrows", "Down", "Down", "Escape", "Esc"},
                                           Style{"emacs", "ctrl+n", "Ctrl+n", "ctrl+g", "Ctrl+g"}),
                         [](const ::testing::TestParamInfo<Style>& style) {
                           return std::string(style.param.name);
                         });

}  // namespace
}  // namespace drevik::test
