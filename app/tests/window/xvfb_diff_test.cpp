// The real program on an X server of its own: a file's diff opened, read and ticked off with the
// keyboard alone, then the review submitted.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "cache/notebook.hpp"
#include "support/temp_dir.hpp"
#include "vcs/vcs_fixtures.hpp"
#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

TEST(XvfbDiff, AHunkTickedFromTheKeyboardIsStoredAndTheReviewPrinted) {
  Xvfb server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  TempDir dir;
  const auto repo = dir.path() / "repo";
  std::filesystem::create_directories(repo);
  git(repo, {"init", "-q", "-b", "master"});
  dir.write("repo/a.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\n");
  git(repo, {"add", "-A"});
  git(repo, {"commit", "-q", "-m", "base"});
  git(repo, {"checkout", "-q", "-b", "work"});
  dir.write("repo/a.txt", "one\ntwo\nthree\nFOUR\nfive\nsix\nseven\neight\nnine\n");
  git(repo, {"commit", "-q", "-am", "more"});

  const std::string home = dir.path().string();
  const std::string log_path = (dir.path() / "run.log").string();
  process::Options options{
      .argv = {DREVIK_BINARY_DIR "/app/drevik", "--repo", repo.string(), "--log", log_path},
      .env = {{"HOME", home},
              {"XDG_CONFIG_HOME", home + "/config"},
              {"XDG_STATE_HOME", home + "/state"},
              {"XDG_CACHE_HOME", home + "/cache"},
              {"DISPLAY", server.display()},
              {"QT_QPA_PLATFORM", ""},
              {"WAYLAND_DISPLAY", ""}},
      .timeout = 60s};
  auto running = std::async(std::launch::async, [options] {
    auto outcome = process::run(options);
    return outcome ? *outcome : process::Outcome{};
  });
  const auto wait_for_log = [&](const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
      if (read_file(log_path).find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  };
  const auto keys = [&](std::vector<std::string> chords) {
    chords.insert(chords.begin(), {"xdotool", "key", "--delay", "60"});
    EXPECT_TRUE(server.client(std::move(chords)).success());
  };

  const auto window = server.find_window("drevik", 30s);
  ASSERT_TRUE(window) << read_file(log_path);
  ASSERT_TRUE(wait_for_log("commit 0 keyed")) << read_file(log_path);
  EXPECT_TRUE(
      server.client({"xdotool", "windowfocus", "--sync", std::to_string(*window)}).success());
  // The first file, the diff panel, two lines down, its hunk ticked, submitted.
  keys({"bracketright"});
  ASSERT_TRUE(wait_for_log("a.txt opened")) << read_file(log_path);
  keys({"ctrl+Tab", "ctrl+Tab", "j", "j", "x", "ctrl+Return"});
  const auto outcome = running.get();
  EXPECT_EQ(outcome.exit_code, 0) << outcome.stderr_bytes << read_file(log_path);
  EXPECT_NE(outcome.stdout_bytes.find("comment"), std::string::npos) << outcome.stdout_bytes;

  // The tick is in the progress store: the hunk's mark, and those of the file, the commit and its
  // message that its only hunk completes (nothing was read before).
  std::optional<std::filesystem::path> db;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home + "/state")) {
    if (entry.path().filename() == "progress.db") {
      db = entry.path();
    }
  }
  ASSERT_TRUE(db);
  auto connection = cache::open_progress_db(*db);
  ASSERT_TRUE(connection) << connection.error().one_line();
  const auto marks = cache::read_mark_keys(*connection);
  ASSERT_TRUE(marks);
  EXPECT_FALSE(marks->empty()) << read_file(log_path);
}

}  // namespace
}  // namespace drevik::test
