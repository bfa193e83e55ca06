#include "window/runtime/ready_threads.hpp"

#include <chrono>
#include <utility>

namespace drevik::window {

ReadyThreads::ReadyThreads(std::size_t kept, Spawner start)
    : kept_(kept), start_(std::move(start)) {}

ReadyThreads::~ReadyThreads() {
  std::unique_lock lock(mutex_);
  closing_ = true;
  handed_.notify_all();
  taken_.notify_all();
  left_.wait(lock, [this] { return inside_ == 0 && starting_ == 0; });
}

bool ReadyThreads::run(std::function<void()> body) {
  {
    std::unique_lock lock(mutex_);
    if (!keeper_started_) {
      // Once, on the first caller's thread: from here on the keeper starts the threads.
      keeper_started_ = true;
      ++inside_;
      lock.unlock();
      const bool started = start_([this] { keep(); });
      lock.lock();
      if (!started) {
        keeper_started_ = false;
        --inside_;
        left_.notify_all();
      }
    }
    if (waiting_ > 0) {
      --waiting_;
      bodies_.push_back(std::move(body));
      handed_.notify_one();
      taken_.notify_all();
      return true;
    }
  }
  return start_(std::move(body));
}

std::size_t ReadyThreads::waiting() {
  const std::lock_guard lock(mutex_);
  return waiting_;
}

void ReadyThreads::keep() {
  try {
    keep_topping_up();
  } catch (...) {
    // Left without a keeper: each job then starts a thread of its own, on its caller's.
    const std::lock_guard lock(mutex_);
    --inside_;
    left_.notify_all();
  }
}

void ReadyThreads::keep_topping_up() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    if (waiting_ + starting_ >= kept_) {
      taken_.wait(lock);
      continue;
    }
    ++starting_;
    lock.unlock();
    bool started = false;
    try {
      started = start_([this] { wait_for_body(); });
    } catch (...) {
    }
    lock.lock();
    if (!started) {
      --starting_;
      left_.notify_all();
      // No thread now: a while later, rather than at once again.
      taken_.wait_for(lock, std::chrono::milliseconds(100));
    }
  }
  --inside_;
  left_.notify_all();
}

void ReadyThreads::wait_for_body() {
  std::function<void()> body;
  try {
    std::unique_lock lock(mutex_);
    --starting_;
    ++inside_;
    ++waiting_;
    taken_.notify_all();
    handed_.wait(lock, [this] { return !bodies_.empty() || closing_; });
    if (bodies_.empty()) {
      --waiting_;
    } else {
      // The body promised to a waiting thread; whichever one wakes takes it.
      body = std::move(bodies_.front());
      bodies_.pop_front();
    }
    --inside_;
    left_.notify_all();
  } catch (...) {
    return;
  }
  if (body) {
    try {
      body();
    } catch (...) {
    }
  }
}

Spawner ready_thread_spawner() {
  // Never destroyed: its threads wait for jobs for as long as the process lives.
  static auto* threads = new ReadyThreads(4, detached_thread_spawner());
  return [](std::function<void()> body) { return threads->run(std::move(body)); };
}

}  // namespace drevik::window
