#include "window/runtime/store_writer.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <stop_token>
#include <utility>

#include "log/log.hpp"

namespace drevik::window {

StoreWriter::StoreWriter(std::shared_ptr<model::ProgressStore> store,
                         std::function<void(progress::StoreAnswer)> answer,
                         threads::Executor& executor)
    : carrier_(std::move(store)), answer_(std::move(answer)), executor_(executor) {}

StoreWriter::~StoreWriter() { settle(); }

namespace {

using progress::write::ClearDrafts;
using progress::write::Draft;
using progress::write::Scope;

// Two draft writes of one place: the later makes the earlier stale.
bool same_place(const model::DraftRow& a, const model::DraftRow& b) {
  return a.scope == b.scope && a.kind == b.kind && a.path == b.path && a.start == b.start &&
         a.finish == b.finish && a.ident == b.ident;
}

}  // namespace

void StoreWriter::write(progress::StoreWrite write) {
  {
    const std::lock_guard lock(mutex_);
    merge_into_queue(std::move(write));
    if (busy_) {
      return;  // the drain under way takes it
    }
    busy_ = true;
  }
  // What a person wrote is never dropped: without a thread it is written here.
  if (!executor_.post(threads::Priority::waited, "writing to the progress store",
                      [this] { drain(); })) {
    drain();
  }
}

void StoreWriter::merge_into_queue(progress::StoreWrite write) {
  const auto* draft = std::get_if<Draft>(&write);
  // Only a draft's newest text is worth writing: a queued write of the same place that has not
  // started is dropped. The newer one still goes behind everything asked before it (a draft's
  // removal behind the remark it was filed as). A removal of kept texts is never passed.
  if (draft != nullptr) {
    for (auto queued = queue_.rbegin(); queued != queue_.rend(); ++queued) {
      if (std::holds_alternative<ClearDrafts>(*queued)) {
        break;
      }
      if (const auto* older = std::get_if<Draft>(&*queued);
          older != nullptr && same_place(older->row, draft->row)) {
        // The newer text was typed over the older, which the store never got: what the store
        // is checked against is what the older one was.
        std::get<Draft>(write).read = older->read;
        queue_.erase(std::next(queued).base());
        break;
      }
    }
  }
  // A filed remark and a decision go ahead of the draft writes queued before them: those touch
  // other rows, and a person who files should not wait for every letter typed before.
  const bool ahead =
      std::holds_alternative<Scope>(write) || (draft != nullptr && draft->row.kind == "decision");
  auto at = queue_.end();
  while (ahead && at != queue_.begin()) {
    const auto* before = std::get_if<Draft>(&*std::prev(at));
    if (before == nullptr || before->row.kind == "decision") {
      break;
    }
    --at;
  }
  queue_.insert(at, std::move(write));
}

void StoreWriter::settle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void StoreWriter::drain() {
  std::unique_lock lock(mutex_);
  while (!queue_.empty()) {
    progress::StoreWrite write = std::move(queue_.front());
    queue_.pop_front();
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
  }
  busy_ = false;
  idle_.notify_all();
}

void retry_until_writable(std::shared_ptr<model::ProgressStore> store,
                          std::function<void()> writable) {
  (void)threads::executor().post(
      threads::Priority::waited, "trying the progress store again",
      [store = std::move(store), writable = std::move(writable)] {
        const std::stop_token stop = threads::executor().stop_token();
        std::mutex mutex;
        std::condition_variable_any pause;
        while (!store->reopen_for_writing()) {
          std::unique_lock lock(mutex);
          if (pause.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; }) ||
              stop.stop_requested()) {
            return;
          }
        }
        writable();
      });
}

}  // namespace drevik::window
