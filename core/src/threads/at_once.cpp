/*
 * Counts the pieces handed to the executor and waits until that count is back to zero, so the
 * locals the posted tasks refer to outlive them. Each piece that throws leaves its exception in a
 * slot of its own, and the slots are read only after the wait. The two-piece call is the general
 * one with an array of two.
 */
#include "threads/at_once.hpp"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <vector>

#include "threads/executor.hpp"

namespace drevik::threads {

void run_all_at_once(std::span<const std::function<void()>> work) {
  if (work.empty()) {
    return;
  }
  std::vector<std::exception_ptr> failures(work.size());
  const auto guarded = [&work, &failures](std::size_t k) {
    try {
      work[k]();
    } catch (...) {
      failures[k] = std::current_exception();
    }
  };
  std::mutex mutex;
  std::condition_variable done;
  std::size_t beside = 0;
  std::vector<std::size_t> unthreaded;
  const Priority priority = current_priority();
  for (std::size_t k = 1; k < work.size(); ++k) {
    {
      const std::lock_guard lock(mutex);
      // Counted before the post: the task may end before `post` returns, and its decrement would
      // wrap an unsigned zero.
      ++beside;
    }
    const bool posted = executor().post(priority, "working beside another thread", [&, k] {
      guarded(k);
      const std::lock_guard lock(mutex);
      if (--beside == 0) {
        // Notified under the lock, since the waiter destroys the condition variable soon after it
        // sees zero.
        done.notify_all();
      }
    });
    if (!posted) {
      const std::lock_guard lock(mutex);
      --beside;
      unthreaded.push_back(k);
    }
  }
  guarded(0);
  for (const std::size_t k : unthreaded) {
    guarded(k);
  }
  {
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return beside == 0; });
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
}

void run_at_once(const std::function<void()>& here, const std::function<void()>& beside) {
  const std::array<std::function<void()>, 2> work{here, beside};
  run_all_at_once(work);
}

}  // namespace drevik::threads
