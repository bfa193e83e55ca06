#pragma once

// Where other threads post their answers to the window's thread, and how jobs are started.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "threads/executor.hpp"

namespace drevik::window {

/// Where the answers of other threads are posted: a receiver on the thread of `target`, for as
/// long as the inbox is open. The owner closes it before the target dies; a post after that is
/// dropped, so a job that outlives the window finds nobody and ends quietly.
template <class T>
class Inbox {
 public:
  Inbox(QObject* target, std::function<void(T)> receive)
      : target_(target), receive_(std::move(receive)) {}

  /// Posts `value` to the receiver through the target's event queue; false when closed.
  bool post(T value) {
    const std::lock_guard lock(mutex_);
    if (target_ == nullptr) {
      return false;
    }
    QMetaObject::invokeMethod(
        target_,
        [receive = receive_, value = std::move(value)]() mutable { receive(std::move(value)); },
        Qt::QueuedConnection);
    return true;
  }

  /// No post goes through once this returns.
  void close() {
    const std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

  [[nodiscard]] bool is_open() {
    const std::lock_guard lock(mutex_);
    return target_ != nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* target_;
  std::function<void(T)> receive_;
};

/// The sending end of a channel that carries one value into an inbox. Dropped unsent, it posts
/// the value it was made with for that case, so the receiver always hears once.
template <class T>
class OneShot {
 public:
  OneShot(std::shared_ptr<Inbox<T>> inbox, T if_dropped)
      : inbox_(std::move(inbox)), if_dropped_(std::move(if_dropped)) {}
  OneShot(OneShot&& other) noexcept
      : inbox_(std::move(other.inbox_)), if_dropped_(std::move(other.if_dropped_)) {}
  OneShot& operator=(OneShot&&) = delete;
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;
  ~OneShot() {
    if (inbox_) {
      inbox_->post(std::move(*if_dropped_));
    }
  }

  /// Sends `value`; false when the inbox is closed. Only the first send counts.
  bool send(T value) {
    if (!inbox_) {
      return false;
    }
    auto inbox = std::move(inbox_);
    inbox_.reset();
    return inbox->post(std::move(value));
  }

 private:
  std::shared_ptr<Inbox<T>> inbox_;
  std::optional<T> if_dropped_;
};

/// Starts a job's body on a thread of the priority; false when no thread could be had (the body
/// is then dropped unrun). Tests put their own in its place to fail, hold or delay jobs.
using Spawner = std::function<bool(threads::Priority priority, std::function<void()> body)>;

/// The spawner of the program: the body as a task of the program's executor.
[[nodiscard]] inline Spawner executor_spawner() {
  return [](threads::Priority priority, std::function<void()> body) {
    return threads::executor().post(priority, "a background job", std::move(body));
  };
}

}  // namespace drevik::window
