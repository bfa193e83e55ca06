#include "window/runtime/ready_threads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace drevik::window {
namespace {

// Until `done` holds, at most 20 seconds.
template <class Done>
bool eventually(const Done& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Which threads started a thread, and which ran each body.
struct Starts {
  std::mutex mutex;
  std::vector<std::thread::id> by;
  std::vector<std::thread::id> ran;

  Spawner spawner() {
    return [this](std::function<void()> body) {
      {
        const std::lock_guard lock(mutex);
        by.push_back(std::this_thread::get_id());
      }
      std::thread(std::move(body)).detach();
      return true;
    };
  }
  std::function<void()> body() {
    return [this] {
      const std::lock_guard lock(mutex);
      ran.push_back(std::this_thread::get_id());
    };
  }
  std::size_t started_by(std::thread::id id) {
    const std::lock_guard lock(mutex);
    return static_cast<std::size_t>(std::ranges::count(by, id));
  }
  std::size_t bodies_run() {
    const std::lock_guard lock(mutex);
    return ran.size();
  }
};

TEST(ReadyThreads, TheCallerHandsJobsToWaitingThreadsAndStartsNoneItself) {
  Starts starts;
  const auto caller = std::this_thread::get_id();
  {
    ReadyThreads threads(2, starts.spawner());
    // The first call starts the keeper, and its body a thread of its own: none waits yet.
    ASSERT_TRUE(threads.run(starts.body()));
    const std::size_t first = starts.started_by(caller);
    EXPECT_LE(first, 2u);
    for (int job = 0; job < 6; ++job) {
      ASSERT_TRUE(eventually([&] { return threads.waiting() == 2; })) << job;
      ASSERT_TRUE(threads.run(starts.body())) << job;
    }
    ASSERT_TRUE(eventually([&] { return starts.bodies_run() == 7; }));
    EXPECT_EQ(starts.started_by(caller), first) << "each job went to a waiting thread";
    const std::lock_guard lock(starts.mutex);
    EXPECT_EQ(std::ranges::count(starts.ran, caller), 0);
  }
  // The threads left waiting have gone; none ran a body twice or one of its own.
  EXPECT_EQ(starts.bodies_run(), 7u);
}

TEST(ReadyThreads, WithNoThreadToStartTheBodyIsRefusedUnrun) {
  bool ran = false;
  ReadyThreads threads(2, [](std::function<void()>) { return false; });
  EXPECT_FALSE(threads.run([&] { ran = true; }));
  EXPECT_FALSE(threads.run([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace drevik::window
