// What was written on a commit and not sent, after the commit was amended between two runs, on
// the real program under an X server of its own: the remark, the kept draft, the summary and the
// decision are shown on the new version, or the remark stays on the commit it was written on, as
// from an earlier version of the range; the submit prints them all.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/git_repo.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view ten_lines =
    "line one\nline two\nline three\nline four\nline five\nline six\nline seven\nline "
    "eight\nline nine\nline ten\n";

std::string rewritten_text(std::string_view from, std::string_view to) {
  std::string text(ten_lines);
  text.replace(text.find("line one\n"), 9, "line one changed\n");
  text.replace(text.find(from), from.size(), to);
  return text;
}

struct RewrittenRun {
  XvfbProgram& program;
  std::future<process::Outcome> running;
  std::uint32_t window = 0;

  explicit RewrittenRun(XvfbProgram& p) : program(p), running(p.start(p.argv(), 90s)) {
    const auto found = program.server().find_window("drevik", 30s);
    EXPECT_TRUE(found) << program.log();
    window = found.value_or(0);
    EXPECT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
  }

  void press(std::vector<std::string> chords, const std::string& line) const {
    const std::size_t before = program.log_count(line);
    ASSERT_TRUE(program.keys(window, std::move(chords)));
    ASSERT_TRUE(program.wait_for_log_count(line, before + 1)) << line << program.log();
  }

  void write(const std::string& text) const {
    ASSERT_TRUE(program.wait_for_place("draft") || program.wait_for_place("summary"))
        << program.log();
    const std::size_t before = program.log_count("a text box has it");
    ASSERT_TRUE(program.type(text));
    ASSERT_TRUE(program.wait_for_log_count("a text box has it", before + text.size()))
        << program.log();
  }
};

TEST(XvfbRewritten, WhatWasWrittenBeforeAnAmendIsShownAndSent) {
  struct Case {
    const char* what;
    std::string_view from;
    std::string_view to;
    bool placed;
  };
  for (const Case& c :
       {Case{"a line changed elsewhere", "line eight", "line eight amended", true},
        Case{"the remarked line changed", "line one changed", "line one rewritten", false}}) {
    XvfbProgram program(ten_lines, rewritten_text("line one", "line one"));
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    {
      RewrittenRun run(program);
      run.press({"bracketright"}, "a.txt opened");
      run.press({"c"}, "key c: comment");
      run.write("first remark");
      run.press({"ctrl+Return"}, "key Ctrl+Enter: submit");
      run.press({"j"}, "key j: row_down");
      run.press({"c"}, "key c: comment");
      run.write("kept draft");
      run.press({"Escape", "ctrl+Tab", "c"}, "key c: comment");
      run.write("Mostly fine.");
      run.press({"Escape", "D", "r"}, "key r: decide_changes");
      ASSERT_TRUE(program.server().send_delete_window(run.window));
      EXPECT_NE(run.running.get().exit_code, 0) << c.what;
    }
    const std::string before = git(program.repo(), {"rev-parse", "HEAD"}).substr(0, 40);
    program.dir().write("repo/a.txt", rewritten_text(c.from, c.to));
    git(program.repo(), {"commit", "-q", "-a", "--amend", "--no-edit"});

    RewrittenRun run(program);
    ASSERT_TRUE(XvfbProgram::eventually([&] {
      return text_starting(program.log(), "draft kept on a.txt · new line 2").has_value();
    })) << c.what
        << program.log();
    run.press({"bracketright"}, "a.txt opened");
    ASSERT_TRUE(XvfbProgram::eventually([&] {
      return text_starting(program.log(), "first remark").has_value();
    })) << c.what
        << program.log();
    // The submit names the kept draft; Enter goes to it, c brings it back and it is filed.
    run.press({"ctrl+Return"}, "key Ctrl+Enter: submit");
    ASSERT_TRUE(XvfbProgram::eventually([&] {
      return text_starting(program.log(), "1 draft not filed: a.txt new line 2").has_value();
    })) << c.what
        << program.log();
    run.press({"Return"}, "key Enter: open");
    run.press({"c"}, "key c: comment");
    ASSERT_TRUE(program.wait_for_place("draft")) << program.log();
    for (int i = 0; i < 4 && run.running.wait_for(1s) != std::future_status::ready; ++i) {
      ASSERT_TRUE(program.keys(run.window, {"ctrl+Return"}));
    }
    const auto outcome = run.running.get();
    ASSERT_EQ(outcome.exit_code, 0) << c.what << outcome.stderr_bytes << program.log();
    const std::string& printed = outcome.stdout_bytes;
    EXPECT_EQ(printed.rfind("# Review: request_changes\n", 0), 0U) << c.what << printed;
    for (const char* text : {"\nMostly fine.\n", "\nfirst remark\n", "\nkept draft\n",
                             "> line one changed\n", "> line two\n"}) {
      EXPECT_NE(printed.find(text), std::string::npos) << c.what << ": " << text << printed;
    }
    // A remark that stays on the earlier version is printed on the commit it was written on.
    EXPECT_EQ(printed.find(before) != std::string::npos, !c.placed) << c.what << printed;
  }
}

}  // namespace
}  // namespace drevik::test
