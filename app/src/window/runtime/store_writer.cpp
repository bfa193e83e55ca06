#include "window/runtime/store_writer.hpp"

#include <exception>
#include <utility>

#include "log/log.hpp"

namespace drevik::window {

StoreWriter::StoreWriter(std::shared_ptr<model::ProgressStore> store,
                         std::function<void(progress::StoreAnswer)> answer)
    : carrier_(std::move(store)), answer_(std::move(answer)), thread_([this] { run(); }) {}

StoreWriter::~StoreWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void StoreWriter::write(progress::StoreWrite write) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(write));
  }
  wake_.notify_one();
}

void StoreWriter::settle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void StoreWriter::run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;
    }
    progress::StoreWrite write = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    try {
      if (auto answer = carrier_.carry_out(std::move(write))) {
        answer_(std::move(*answer));
      }
    } catch (const std::exception& e) {
      log::write_log_line(std::string("writing to the progress store panicked: ") + e.what());
    } catch (...) {
      log::write_log_line("writing to the progress store panicked: no message");
    }
    lock.lock();
    busy_ = false;
    if (queue_.empty()) {
      idle_.notify_all();
    }
  }
}

}  // namespace drevik::window
