/*
 * Exercises a byte-bounded store of file contents keyed by revision and path, which can also fetch
 * what it lacks and queue sides to fetch ahead. A side is an optional string, empty when the file
 * is not there, so a lookup adds a second optional for "not kept". One test races real threads
 * through a single fetch; the queue test plays the workers itself on one thread, so its order of
 * calls decides each answer.
 */
#include "session/side_memory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace drevik::session {
namespace {

using Kept = std::optional<std::optional<std::string>>;

TEST(SideMemory, KeepsSidesByRevisionAndPathAndFileNotThereToo) {
  SideMemory memory(1024);
  memory.keep("abc^", "src/a.rs", std::string("old\n"));
  memory.keep("abc", "src/a.rs", std::string("new\n"));
  memory.keep("abc", "gone.rs", std::nullopt);
  EXPECT_EQ(memory.find("abc^", "src/a.rs"), Kept(std::string("old\n")));
  EXPECT_EQ(memory.find("abc", "src/a.rs"), Kept(std::string("new\n")));
  EXPECT_EQ(memory.find("abc", "gone.rs"), Kept(std::optional<std::string>()));
  EXPECT_EQ(memory.find("abc^", "gone.rs"), Kept());
  // The revision and the path are not run together: "ab" + "c/x" is not "abc" + "/x".
  memory.keep("ab", "c/x", std::string("one"));
  EXPECT_EQ(memory.find("abc", "/x"), Kept());
  memory.keep("abc", "src/a.rs", std::string("again\n"));
  EXPECT_EQ(memory.find("abc", "src/a.rs"), Kept(std::string("again\n")));
  // "old\n" gives 4 bytes, "again\n" 6 and "one" 3. The replaced "new\n" no longer counts, and
  // neither the absent file nor the keys add anything.
  EXPECT_EQ(memory.kept_bytes(), 4u + 6u + 3u);
}

TEST(SideMemory, TheLeastRecentlyUsedGoFirstAndALargeSideIsNotKept) {
  SideMemory memory(800);  // sides of up to 100 bytes are kept
  const std::string side(100, 'x');
  for (int i = 0; i < 8; ++i) {
    memory.keep("r", std::to_string(i), side);
  }
  EXPECT_EQ(memory.kept_bytes(), 800u);
  ASSERT_TRUE(memory.find("r", "0"));  // used: now the most recent
  // The store is full at 8 times 100 bytes, so one side must go: "1", because the find above moved
  // "0" away from the oldest place.
  memory.keep("r", "8", side);
  EXPECT_EQ(memory.kept_bytes(), 800u);
  EXPECT_TRUE(memory.find("r", "0"));
  EXPECT_FALSE(memory.find("r", "1"));
  EXPECT_TRUE(memory.find("r", "8"));

  // One byte over the limit: the side is refused and nothing is evicted to make room for it.
  memory.keep("r", "big", std::string(101, 'y'));
  EXPECT_FALSE(memory.find("r", "big"));
  EXPECT_EQ(memory.kept_bytes(), 800u);
}

// A fetch that holds until released, counting its calls.
struct HeldFetch {
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  // Atomic because the test polls it without taking the mutex.
  std::atomic<int> calls{0};
  SideMemory::Fetched answer;

  explicit HeldFetch(SideMemory::Fetched a) : answer(std::move(a)) {}
  SideMemory::Fetched operator()() {
    ++calls;
    std::unique_lock lock(mutex);
    cv.wait(lock, [this] { return released; });
    return answer;
  }
  void release() {
    const std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  }
};

TEST(SideMemory, ASideBeingFetchedIsFetchedOnceAndAFailureReachesOnlyItsWaiters) {
  const struct {
    const char* what;
    SideMemory::Fetched answer;
    bool kept;
  } cases[] = {
      {"bytes", std::optional<std::string>("text\n"), true},
      {"a file not there", std::optional<std::string>(), true},
      {"a failure", fail("the show command could not start"), false},
  };
  for (const auto& c : cases) {
    SideMemory memory(1024);
    HeldFetch held(c.answer);
    // The slots start as a success holding no file, so in the failure case a slot left unwritten
    // would show. Each thread writes its own element and the vector does not grow meanwhile.
    std::vector<SideMemory::Fetched> got(4, SideMemory::Fetched(std::nullopt));
    std::atomic<std::size_t> started{0};
    std::vector<std::thread> askers;
    for (std::size_t i = 0; i < got.size(); ++i) {
      askers.emplace_back([&, i] {
        ++started;
        got[i] = memory.fetch("r", "a.txt", [&] { return held(); });
      });
    }
    // One fetches and holds; the others wait for it, or come after it landed.
    while (held.calls == 0 || started < got.size()) {
      std::this_thread::yield();
    }
    held.release();
    for (auto& asker : askers) {
      asker.join();
    }
    // An asker counts itself as started before it calls fetch, so it may arrive after the release.
    // It then finds a kept side, but after a failure it fetches anew, so only the kept cases have
    // a fixed count.
    if (c.kept) {
      EXPECT_EQ(held.calls, 1) << c.what;
    }
    for (const auto& one : got) {
      EXPECT_EQ(one.has_value(), c.answer.has_value()) << c.what;
      if (one && c.answer) {
        EXPECT_EQ(*one, *c.answer) << c.what;
      }
    }
    EXPECT_EQ(memory.find("r", "a.txt").has_value(), c.kept) << c.what;
    // Kept, it is not fetched again; failed, the next ask fetches anew.
    int again = 0;
    (void)memory.fetch("r", "a.txt", [&] {
      ++again;
      return SideMemory::Fetched(std::nullopt);
    });
    EXPECT_EQ(again, c.kept ? 0 : 1) << c.what;
  }
}

TEST(SideMemory, TheAheadQueueSkipsWhatIsKeptFetchedOrQueuedAndBoundsItsWorkers) {
  SideMemory memory(1024);
  memory.keep("r", "kept", std::string("k"));
  const std::vector<SideName> sides = {
      {"r", "a"}, {"r", "kept"}, {"r", "b"}, {"r", "a"}, {"r", "c"}};
  // "a", "b" and "c" are queued, "kept" and the second "a" are skipped. The result is how many
  // workers to start, not how many sides were queued.
  EXPECT_EQ(memory.queue_ahead(sides, 2), 2u) << "three to fetch, two workers at most";
  EXPECT_EQ(memory.queue_ahead(sides, 2), 0u) << "queued already, and the workers run";
  // A side asked for meanwhile is taken off the queue.
  (void)memory.fetch("r", "b", [] { return SideMemory::Fetched(std::string("b")); });
  EXPECT_EQ(memory.next_ahead(), (SideName{"r", "a"}));
  EXPECT_EQ(memory.next_ahead(), (SideName{"r", "c"}));
  EXPECT_EQ(memory.next_ahead(), std::nullopt) << "the first worker ends";
  EXPECT_EQ(memory.next_ahead(), std::nullopt) << "and the second";
  memory.wait_ahead_done();
  // Neither fetched nor kept, they are queued again, for one new worker.
  EXPECT_EQ(memory.queue_ahead({{"r", "a"}, {"r", "b"}}, 2), 1u);
  // "b" is kept since its fetch, so only "a" was queued, hence one worker. It is counted out here
  // without asking next_ahead.
  memory.worker_ended();
  memory.wait_ahead_done();
}

}  // namespace
}  // namespace drevik::session
