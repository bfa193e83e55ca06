#pragma once

// The progress store's writer: one thread that carries out the review's store writes in the order
// they were asked for, off the window's thread, and hands each answer on.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "model/progress_store.hpp"
#include "progress/writes.hpp"

namespace drevik::window {

/// Carries out store writes on a thread of its own, one after another in the order asked, but
/// that a draft's write not started yet gives way to a newer one of the same place, and a
/// filed remark or a decision goes ahead of the draft writes waiting before it.
class StoreWriter {
 public:
  /// `answer` is called on the writer's thread with each answer, in order.
  StoreWriter(std::shared_ptr<model::ProgressStore> store,
              std::function<void(progress::StoreAnswer)> answer);
  /// Carries out every write asked so far, then ends the thread.
  ~StoreWriter();
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  /// Queues the write after those asked before, merged as said above.
  void write(progress::StoreWrite write);

  /// Waits until every write asked so far is carried out and its answer handed on.
  void settle();

 private:
  void run();
  /// Puts the write in the queue; the lock is held.
  void merge_into_queue(progress::StoreWrite write);

  progress::StoreCarrier carrier_;
  std::function<void(progress::StoreAnswer)> answer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<progress::StoreWrite> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace drevik::window
