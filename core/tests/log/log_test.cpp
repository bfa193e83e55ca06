/*
 * Tests the program's log file: the form of its lines, opening and resetting, writing from several
 * threads, debug lines and the last line after an uncaught exception. The log is state of the
 * whole process: open_log sets the destination, a later open leaves it in place, and only after
 * reset_log can another file take over. The tests therefore write first and read the files back
 * afterwards.
 */
#include "log/log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace drevik::log {
namespace {

TEST(LogLine, TimeFieldIsEightWideWithThreeDecimals) {
  EXPECT_EQ(format_log_line(0.004, "drevik 0.2.9"), "[   0.004s] drevik 0.2.9\n");
  EXPECT_EQ(format_log_line(12.25, "x"), "[  12.250s] x\n");
  // Eight is a minimum width, so a longer time widens the field instead of being cut.
  EXPECT_EQ(format_log_line(123456.5, "wide"), "[123456.500s] wide\n");
  // A line break inside the text gets no time field of its own.
  EXPECT_EQ(format_log_line(0, "a\nb"), "[   0.000s] a\nb\n");
}

// Death tests run first and fork; the child opens a log of its own.
TEST(LogPanicDeathTest, UncaughtExceptionIsLoggedThenReportedAsUsual) {
  // Made before the child starts, so that the parent knows the path and can read the log after the
  // child has died.
  test::TempDir dir;
  const auto path = dir.path() / "run.log";
  EXPECT_DEATH(
      {
        if (!open_log(path)) {
          // Ends the child without the expected message, so a log that fails to open fails the
          // test.
          std::_Exit(3);
        }
        std::thread([] { throw std::runtime_error("broken invariant"); }).join();
      },
      "what\\(\\): +broken invariant");
  const std::string text = test::read_file(path);
  EXPECT_NE(text.find("s] ended: uncaught exception: broken invariant\n"), std::string::npos)
      << text;
}

TEST(OpenLog, ImpossiblePathIsAnError) {
  test::TempDir dir;
  // The folder "missing" is never created, so the file cannot be either. The failed open must
  // leave logging off.
  const auto result = open_log(dir.path() / "missing" / "run.log");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message.rfind("could not write the log to ", 0), 0u);
  EXPECT_EQ(result.error().causes.size(), 1u);
  EXPECT_FALSE(log_enabled());
}

TEST(OpenLog, FileIsTruncatedAndLinesFromThreadsStayWhole) {
  test::TempDir dir;
  const auto path = dir.write("run.log", "old contents that must go\n");
  ASSERT_TRUE(open_log(path));
  EXPECT_TRUE(log_enabled());
  write_log_line("drevik 0.2.9 · ");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the threads
    // run.
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) {
        log_line("thread {} line {} {}", t, i, std::string(100, 'x'));
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // A second open keeps the first destination.
  ASSERT_TRUE(open_log(dir.path() / "other.log"));
  write_log_line("after");

  const std::string text = test::read_file(path);
  EXPECT_EQ(text.find("old contents"), std::string::npos);
  EXPECT_EQ(text.rfind("[   0.0", 0), 0u) << text.substr(0, 40);
  std::size_t lines = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = text.substr(start, end - start);
    EXPECT_EQ(line.substr(0, 1), "[");
    // The bracket and eight characters of time fill columns 0 to 8, so "s] " stands at 9. Lines
    // mixed by two threads would break this or the count below.
    EXPECT_EQ(line.substr(9, 3), "s] ");
    ++lines;
    start = end + 1;
  }
  // The first line, 8 threads with 200 lines each, and "after": 1602.
  EXPECT_EQ(lines, 1u + 8 * 200 + 1);
  EXPECT_NE(text.find("] after\n"), std::string::npos);
}

TEST(OpenLog, ResetForgetsTheDestinationUntilTheNextOpen) {
  test::TempDir dir;
  const auto first = dir.path() / "first.log";
  const auto second = dir.path() / "second.log";
  ASSERT_TRUE(open_log(first));
  write_log_line("one");
  reset_log();
  EXPECT_FALSE(log_enabled());
  // Written while no log is open, this line must turn up in neither file.
  write_log_line("nowhere");
  ASSERT_TRUE(open_log(second));
  write_log_line("two");
  const std::string old_text = test::read_file(first);
  const std::string new_text = test::read_file(second);
  EXPECT_EQ(old_text.substr(old_text.find("s] ") + 3), "one\n") << old_text;
  EXPECT_EQ(new_text.substr(new_text.find("s] ") + 3), "two\n") << new_text;
}

TEST(OpenLog, DebugLinesOnlyWhenTheEnvironmentAsksAtOpening) {
  test::TempDir dir;
  // Strips the time fields, which differ from run to run: "[   0.004s] plain" becomes "plain",
  // with its line break kept.
  const auto read_texts = [](const std::filesystem::path& path) {
    std::string texts;
    const std::string text = test::read_file(path);
    for (std::size_t at = text.find("s] "); at != std::string::npos; at = text.find("s] ", at)) {
      at += 3;
      texts += text.substr(at, text.find('\n', at) + 1 - at);
    }
    return texts;
  };
  ::setenv("DREVIK_LOG_DEBUG", "1", 1);
  ASSERT_TRUE(open_log(dir.path() / "debug.log"));
  ::unsetenv("DREVIK_LOG_DEBUG");
  // The variable is already unset here, so the answer must come from what open_log read.
  EXPECT_TRUE(debug_enabled());
  debug_line("place {}: {} {} {} {}", "vcs tab", 1, 2, 3, 4);
  write_log_line("plain");
  // Without this reset the next open would keep debug.log as the destination.
  reset_log();
  ::setenv("DREVIK_LOG_DEBUG", "yes", 1);
  ASSERT_TRUE(open_log(dir.path() / "plain.log"));
  ::unsetenv("DREVIK_LOG_DEBUG");
  // The variable was set to "yes", which does not turn debug lines on as "1" did.
  EXPECT_FALSE(debug_enabled());
  debug_line("place {}", "vcs tab");
  write_log_line("plain");
  EXPECT_EQ(read_texts(dir.path() / "debug.log"), "place vcs tab: 1 2 3 4\nplain\n");
  EXPECT_EQ(read_texts(dir.path() / "plain.log"), "plain\n");
}

}  // namespace
}  // namespace drevik::log
