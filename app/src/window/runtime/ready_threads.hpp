#pragma once

// Threads started ahead of the jobs that will run on them, so that the window's thread hands a
// job over instead of starting a thread itself. Starting one takes the C library's lock on its
// cache of thread stacks, which every thread ending or starting takes too; a background thread
// that holds it while it waits for a core (it runs nicer than the window) held the window's
// thread with it, for up to 64 ms while keying.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "window/model/inbox.hpp"

namespace drevik::window {

/// A few threads kept waiting, each for one body, topped up by a keeper thread of their own.
class ReadyThreads {
 public:
  /// Keeps `kept` threads waiting, each started through `start` (a detached thread in the
  /// program; false when none could start) on the keeper's thread.
  ReadyThreads(std::size_t kept, Spawner start);
  /// Lets the waiting threads and the keeper go, and waits until none of them is left.
  ~ReadyThreads();
  ReadyThreads(const ReadyThreads&) = delete;
  ReadyThreads& operator=(const ReadyThreads&) = delete;

  /// Runs `body` once on one of the waiting threads; when none waits, on a thread started here
  /// through `start`. False when none waits and none could start (the body is dropped unrun).
  bool run(std::function<void()> body);

  /// How many threads wait for a body now, none promised one yet.
  [[nodiscard]] std::size_t waiting();

 private:
  void keep();
  void keep_topping_up();
  void wait_for_body();

  const std::size_t kept_;
  const Spawner start_;
  std::mutex mutex_;
  std::condition_variable handed_;
  std::condition_variable taken_;
  std::condition_variable left_;
  std::deque<std::function<void()>> bodies_;
  // Threads waiting for a body and not yet promised one; threads started and not yet in; the
  // keeper and the threads waiting, promised a body or not.
  std::size_t waiting_ = 0;
  std::size_t starting_ = 0;
  std::size_t inside_ = 0;
  bool keeper_started_ = false;
  bool closing_ = false;
};

/// The program's spawner: each job on a thread of the process's `ReadyThreads`, which live as
/// long as the process and are never joined.
[[nodiscard]] Spawner ready_thread_spawner();

}  // namespace drevik::window
