#pragma once

// Two pieces of work done at the same time: one on a thread of its own, one on the caller's.

#include <exception>
#include <functional>
#include <thread>

namespace drevik {

/// Runs `beside` on a thread of its own while `here` runs on the caller's thread, and returns
/// once both are done; without a thread to be had, runs `here`, then `beside`. What either throws
/// reaches the caller, `here`'s first, after both have ended.
inline void run_at_once(const std::function<void()>& here, const std::function<void()>& beside) {
  std::exception_ptr beside_failure;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        beside();
      } catch (...) {
        beside_failure = std::current_exception();
      }
    });
  } catch (...) {
    here();
    beside();
    return;
  }
  try {
    here();
  } catch (...) {
    thread.join();
    throw;
  }
  thread.join();
  if (beside_failure) {
    std::rethrow_exception(beside_failure);
  }
}

}  // namespace drevik
