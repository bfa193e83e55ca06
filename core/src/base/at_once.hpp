#pragma once

// Pieces of work done at the same time: the first on the caller's thread, each other on a thread
// of its own.

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <thread>
#include <vector>

namespace drevik {

/// Runs the first piece of work on the caller's thread and each other on a thread of its own,
/// and returns once all are done; a piece without a thread to be had runs on the caller's thread
/// after the first. What any piece throws reaches the caller after all have ended, the failure
/// of the earliest piece that failed.
inline void run_all_at_once(std::span<const std::function<void()>> work) {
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
  std::vector<std::thread> threads;
  std::vector<std::size_t> unthreaded;
  threads.reserve(work.size() - 1);
  unthreaded.reserve(work.size() - 1);
  for (std::size_t k = 1; k < work.size(); ++k) {
    try {
      threads.emplace_back(guarded, k);
    } catch (...) {
      unthreaded.push_back(k);
    }
  }
  guarded(0);
  for (const std::size_t k : unthreaded) {
    guarded(k);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) {
      std::rethrow_exception(failure);
    }
  }
}

/// Runs `beside` on a thread of its own while `here` runs on the caller's thread, and returns
/// once both are done; without a thread to be had, runs `here`, then `beside`. What either throws
/// reaches the caller, `here`'s first, after both have ended.
inline void run_at_once(const std::function<void()>& here, const std::function<void()>& beside) {
  const std::array<std::function<void()>, 2> work{here, beside};
  run_all_at_once(work);
}

}  // namespace drevik
