#pragma once

// The progress store's writer: carries out the review's store writes in the order they were asked
// for, one at a time on a thread of the executor, off the window's thread, and hands each answer
// on.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "model/progress_store.hpp"
#include "progress/writes.hpp"
#include "threads/executor.hpp"

namespace drevik::window {

/// Carries out store writes on the executor, one after another in the order asked, but
/// that a draft's write not started yet gives way to a newer one of the same place, and a
/// filed remark or a decision goes ahead of the draft writes waiting before it.
class StoreWriter {
 public:
  /// `answer` is called on the writing thread with each answer, in order. The writes run on
  /// `executor`; when it has no thread to give, on the thread that asks for them.
  StoreWriter(std::shared_ptr<model::ProgressStore> store,
              std::function<void(progress::StoreAnswer)> answer,
              threads::Executor& executor = threads::executor());
  /// Carries out every write asked so far first.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  /// Queues the write after those asked before, merged as said above.
  void write(progress::StoreWrite write);

  /// Waits until every write asked so far is carried out and its answer handed on.
  void settle();

 private:
  /// Carries out the queued writes until none is left.
  void drain();
  /// Puts the write in the queue; the lock is held.
  void merge_into_queue(progress::StoreWrite write);

  progress::StoreCarrier carrier_;
  std::function<void(progress::StoreAnswer)> answer_;
  threads::Executor& executor_;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<progress::StoreWrite> queue_;
  bool busy_ = false;  // a drain is on its way or under way
};

/// For a store that can only be read (busy in another program's hands): tries again on a thread
/// of the executor, once a second after each busy wait, until it takes writes or the program
/// ends; then calls `writable` on that thread, once.
void retry_until_writable(std::shared_ptr<model::ProgressStore> store,
                          std::function<void()> writable);

}  // namespace drevik::window
