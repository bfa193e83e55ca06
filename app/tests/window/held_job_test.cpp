// A close of the window while a job waits on a latch: the event loop and the runtime end at
// once, and the job, released afterwards, finds the window gone and lets go of the session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QTimer>

#include "config/reader.hpp"
#include "support/temp_dir.hpp"
#include "vcs/vcs_fixtures.hpp"
#include "window/input/key_binding.hpp"
#include "window/qt_app.hpp"
#include "window/view_model/panels_view.hpp"
#include "window/window.hpp"

namespace drevik::window {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the held jobs share with the test, kept alive by whichever ends last.
struct Held {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> started{0};
  std::atomic<int> ended{0};

  void release() {
    const std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return open; });
  }
};

// Each job on a thread of its own that waits for the latch first; its body (the session's
// handle and the answer's sender) is dropped before it counts as ended.
Spawner holding(std::shared_ptr<Held> held) {
  return [held = std::move(held)](threads::Priority, std::function<void()> body) {
    std::thread([held, body = std::move(body)]() mutable {
      ++held->started;
      held->wait();
      body();
      body = nullptr;
      ++held->ended;
    }).detach();
    return true;
  };
}

std::shared_ptr<session::DiffSession> git_session(const test::TempDir& dir) {
  const auto& root = dir.path();
  test::git(root, {"init", "-q", "-b", "master"});
  dir.write("a.txt", "alpha\n");
  test::git(root, {"add", "-A"});
  test::git(root, {"commit", "-q", "-m", "base"});
  test::git(root, {"checkout", "-q", "-b", "work"});
  dir.write("a.txt", "alpha\nbravo\n");
  test::git(root, {"commit", "-q", "-am", "more"});
  const toml::table table = toml::parse(config::builtin_config_text());
  const auto config = config::read_config(table);
  if (!config) {
    return nullptr;
  }
  auto opened = session::open_diff_session(root, "git", *config, "Nord");
  if (!opened) {
    return nullptr;
  }
  opened->cache = nullptr;
  return std::make_shared<session::DiffSession>(std::move(*opened));
}

TEST(HeldJob, ClosingTheWindowWaitsForNoJobAndTheJobEndsQuietlyAfter) {
  (void)test::qt_app();
  test::TempDir dir;
  auto session = git_session(dir);
  ASSERT_NE(session, nullptr);
  WindowStart start;
  start.key_map = keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
  auto outcome = std::make_shared<OutcomeCell>();
  WindowBoot boot = boot_window(session, start, outcome);
  auto held = std::make_shared<Held>();

  Clock::time_point closed_at;
  bool waited_out = false;
  {
    Runtime runtime(
        std::move(boot.window),
        [](const Post& post, const ReviewWindow& window) {
          return view_model::make_panels_view(
              post, window, [](const keymap::KeyMap& keymap, const QKeyEvent& event) {
                return editor_key_answer(keymap, BoxRole::Summary, event);
              });
        },
        Services{.spawner = holding(held), .inbox = nullptr});
    runtime.start(std::move(boot.effects));
    QTimer::singleShot(100, &runtime, [&] {
      closed_at = Clock::now();
      runtime.top().close();
    });
    QTimer::singleShot(10s, &runtime, [&] {
      waited_out = true;
      QCoreApplication::quit();
    });
    QApplication::exec();
  }
  const auto took = Clock::now() - closed_at;
  ASSERT_FALSE(waited_out) << "the event loop did not end on the close";
  EXPECT_LT(took, 2s);
  for (const auto until = Clock::now() + 10s; held->started == 0 && Clock::now() < until;) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GE(held->started.load(), 1) << "the boot asks for the revset";
  EXPECT_EQ(held->ended.load(), 0) << "the job is still held";
  {
    const std::lock_guard lock(outcome->mutex);
    EXPECT_FALSE(outcome->outcome.submitted);
    EXPECT_FALSE(outcome->outcome.ended);
  }

  const std::weak_ptr<session::DiffSession> weak = session;
  session.reset();
  EXPECT_FALSE(weak.expired()) << "the held job keeps its own handle";
  held->release();
  const auto until = Clock::now() + 20s;
  while (held->ended < held->started && Clock::now() < until) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(held->ended.load(), held->started.load());
  // Its answer has nowhere to go: nothing is posted, nothing runs.
  QCoreApplication::processEvents();
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace drevik::window
