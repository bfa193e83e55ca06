/*
 * Tests which thread runs a posted task and at what niceness, and what the executor does with
 * exceptions, shutdown and threads that cannot be started. Tasks report back through promises,
 * atomics and Latch, whose bounded wait turns a task that never starts into a failure instead of a
 * hang. Starts replaces the executor's way of starting threads, to record who asked for one or to
 * refuse it.
 */
#include "threads/executor.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "log/log.hpp"
#include "support/temp_dir.hpp"

namespace drevik::threads {
namespace {

using namespace std::chrono_literals;

// Counts down to zero; waits until it gets there, at most 20 seconds.
class Latch {
 public:
  explicit Latch(std::size_t count) : count_(count) {}
  void arrive() {
    const std::lock_guard lock(mutex_);
    // The check for zero keeps an extra arrival from wrapping the unsigned count.
    if (count_ > 0 && --count_ == 0) zero_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mutex_);
    // False means the time ran out. A count already at zero returns at once, so arriving before
    // the wait loses nothing.
    return zero_.wait_for(lock, 20s, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable zero_;
  std::size_t count_;
};

// On Linux niceness belongs to a thread and 0 means the calling one, so a task that calls this
// reads the thread it runs on.
int niceness() { return ::getpriority(PRIO_PROCESS, 0); }

// Which threads started the executor's threads.
struct Starts {
  std::mutex mutex;
  std::vector<std::thread::id> by;
  bool refuse = false;

  // The returned function keeps a pointer to this object, which must therefore outlive the
  // executor that is given it.
  ThreadStart start() {
    return [this](std::function<void()> body) {
      // Several threads may ask for a start at the same time, and they share the list.
      const std::lock_guard lock(mutex);
      by.push_back(std::this_thread::get_id());
      // A std::thread without a body stands for a start that failed.
      return refuse ? std::thread() : std::thread(std::move(body));
    };
  }
};

TEST(Executor, EachPriorityRunsAtItsNicenessAndWorkAheadNeverMakesAWaitedTaskNice) {
  const int own = niceness();
  // Niceness ends at 19, so the expected value is capped there. When the tests themselves run at
  // 19 the two priorities look alike, and the assertion below stops the test.
  const int ahead = std::min(19, own + ahead_niceness);
  ASSERT_GT(ahead, own) << "the tests run as nice as a task could be";
  // None kept waiting: each waited task below that finds no idle thread has one started for it.
  Executor executor(0);
  struct Seen {
    Priority priority;
    int niceness;
  };
  // Posts a task, blocks until it has reported, and returns what it saw. The blocking is what lets
  // the task hold the local promise by reference.
  const auto seen_on = [&](Priority priority, std::function<void()> first = {}) {
    std::promise<Seen> seen;
    auto future = seen.get_future();
    EXPECT_TRUE(executor.post(priority, "asking", [&seen, first] {
      if (first) first();
      seen.set_value({current_priority(), niceness()});
    }));
    return future.get();
  };
  const Seen waited = seen_on(Priority::waited);
  EXPECT_EQ(waited.priority, Priority::waited);
  EXPECT_EQ(waited.niceness, own);
  const Seen later = seen_on(Priority::ahead);
  EXPECT_EQ(later.priority, Priority::ahead);
  EXPECT_EQ(later.niceness, ahead);
  // A waited task that work ahead posts, with every waited thread busy: a thread is started for
  // it, and not by the nice thread that posted it.
  std::vector<Seen> from_ahead;
  // The two busy tasks report here and then hold their threads until release, so no waited thread
  // is idle when the work ahead posts its own task.
  Latch all_busy(2);
  Latch release(1);
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(executor.post(Priority::waited, "busy", [&] {
      all_busy.arrive();
      release.wait();
    }));
  }
  ASSERT_TRUE(all_busy.wait());
  from_ahead.push_back(seen_on(Priority::ahead, [&] {
    std::promise<Seen> inner;
    auto got = inner.get_future();
    EXPECT_TRUE(executor.post(Priority::waited, "posted by work ahead", [&inner] {
      inner.set_value({current_priority(), niceness()});
    }));
    // This runs before the outer task reports, so the inner task's result is at index 0 and the
    // outer one's at index 1. The outer push happens only after that report, so the vector needs
    // no lock.
    from_ahead.push_back(got.get());
  }));
  release.arrive();
  ASSERT_EQ(from_ahead.size(), 2u);
  EXPECT_EQ(from_ahead[0].priority, Priority::waited);
  EXPECT_EQ(from_ahead[0].niceness, own) << "the waited task ran as nice as work ahead";
  EXPECT_EQ(niceness(), own) << "the caller's thread stays as it was";
  EXPECT_EQ(current_priority(), Priority::waited) << "a thread not of the executor";
}

TEST(Executor, EveryTaskHasAThreadAtOnceAndTheCallerStartsNone) {
  Starts starts;
  const auto caller = std::this_thread::get_id();
  {
    Executor executor(2, starts.start());
    // More tasks than threads kept, each waiting for all the others: none waits for another to
    // end before it starts.
    constexpr std::size_t tasks = 12;
    // Each of the 12 tasks stays until all have arrived. Were one queued behind another, the count
    // would stop above zero and the waits would time out.
    Latch all(tasks);
    std::atomic<std::size_t> ran = 0;
    for (std::size_t k = 0; k < tasks; ++k) {
      ASSERT_TRUE(executor.post(k % 2 == 0 ? Priority::waited : Priority::ahead, "meeting", [&] {
        all.arrive();
        if (all.wait()) ++ran;
      }));
    }
    ASSERT_TRUE(all.wait());
    // Zero tasks left running means that each has finished its increment, so the count read next
    // is final.
    ASSERT_EQ(executor.shutdown(20s), 0u);
    EXPECT_EQ(ran, tasks);
  }
  const std::lock_guard lock(starts.mutex);
  EXPECT_FALSE(starts.by.empty());
  EXPECT_EQ(std::count(starts.by.begin(), starts.by.end(), caller), 0)
      << "the caller started a thread itself";
}

TEST(Executor, AThrowingTaskIsLoggedAndTheNextOneStillRuns) {
  test::TempDir dir;
  const auto path = dir.path() / "log";
  ASSERT_TRUE(log::open_log(path));
  Executor executor(1);
  // The first task throws an exception with a text, the second an int, which has none and is
  // logged as "no message".
  for (const bool plain : {false, true}) {
    ASSERT_TRUE(executor.post(Priority::waited, "keying a file", [plain] {
      if (plain) throw 7;
      throw std::runtime_error("out of luck");
    }));
  }
  std::promise<void> next;
  ASSERT_TRUE(executor.post(Priority::waited, "next", [&next] { next.set_value(); }));
  EXPECT_EQ(next.get_future().wait_for(20s), std::future_status::ready);
  // The next task may finish on another thread before the throwing ones are logged, so the log is
  // read only after the shutdown.
  ASSERT_EQ(executor.shutdown(20s), 0u);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("keying a file panicked: out of luck\n"), std::string::npos)
      << text.str();
  EXPECT_NE(text.str().find("keying a file panicked: no message\n"), std::string::npos)
      << text.str();
}

TEST(Executor, ShutdownStopsTheRunningTasksWaitsForThemAndTakesNoMore) {
  Executor executor(1);
  // A long task that watches the stop, and one stuck past the grace.
  std::atomic<bool> long_done = false;
  // Both tasks must be running before the shutdown, or the count of those left would depend on
  // timing.
  Latch started(2);
  std::promise<void> unstick;
  std::shared_future<void> stuck = unstick.get_future().share();
  ASSERT_TRUE(executor.post(Priority::ahead, "long", [&] {
    started.arrive();
    std::mutex mutex;
    // The _any variant is needed because it can wait on a stop token. The predicate is always
    // false, so only the stop ends this wait.
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    (void)never.wait(lock, executor.stop_token(), [] { return false; });
    long_done = true;
  }));
  ASSERT_TRUE(executor.post(Priority::waited, "stuck", [&started, stuck] {
    started.arrive();
    stuck.wait();
  }));
  ASSERT_TRUE(started.wait());
  // The long task ends on the stop within the 300 ms, the stuck one ignores it, and so 1 is left.
  EXPECT_EQ(executor.shutdown(300ms), 1u) << "the stuck task is still running";
  EXPECT_TRUE(long_done) << "the task that watched the stop ended before the shutdown returned";
  bool ran = false;
  EXPECT_FALSE(executor.post(Priority::waited, "too late", [&ran] { ran = true; }));
  unstick.set_value();  // the executor's end waits for it
  EXPECT_FALSE(ran);
}

TEST(Executor, WithoutAThreadTheTaskIsRefusedUnrunAndWhatItHeldIsLetGo) {
  Starts starts;
  // Set before the executor exists, so that not even a thread asked for by its constructor is
  // given.
  starts.refuse = true;
  Executor executor(1, starts.start());
  for (const Priority priority : {Priority::waited, Priority::ahead}) {
    // The task takes over the only owning pointer, so the weak one expires only when the refused
    // task itself has been destroyed, not merely skipped.
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> weak = held;
    bool ran = false;
    EXPECT_FALSE(
        executor.post(priority, "refused", [&ran, held = std::move(held)] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(weak.expired());
  }
}

}  // namespace
}  // namespace drevik::threads
