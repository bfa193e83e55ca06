#include "threads/executor.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <utility>

#include "log/log.hpp"

namespace drevik::threads {

namespace {

thread_local Priority running_priority = Priority::waited;

// The calling thread's niceness (on Linux, PRIO_PROCESS with 0 names the calling thread).
int own_niceness() {
  errno = 0;
  const int niceness = ::getpriority(PRIO_PROCESS, 0);
  return errno == 0 ? niceness : 0;
}

}  // namespace

struct Executor::Worker {
  std::thread thread;
  bool started = false;  // `thread` is set
  bool ended = false;
};

struct Executor::Lane {
  struct Task {
    std::uint64_t id = 0;
    std::string name;
    std::function<void()> run;
  };
  explicit Lane(Priority p) : priority(p) {}
  Priority priority;
  std::deque<Task> queue;
  std::size_t idle = 0;      // threads of the lane waiting for a task
  std::size_t starting = 0;  // threads of the lane started and not yet waiting or working
  bool used = false;         // a task was posted: from now on `kept` threads wait
  std::uint64_t next_id = 0;
  std::condition_variable wake;
};

Executor::Executor(std::size_t kept, ThreadStart start)
    : kept_(kept), start_(std::move(start)), niceness_(own_niceness()) {
  lanes_.emplace_back(Priority::waited);
  lanes_.emplace_back(Priority::ahead);
  try {
    starter_ = std::thread([this] { start_for_others(); });
  } catch (...) {
    // Without it each caller starts the threads it needs itself.
  }
}

Executor::~Executor() { (void)close(std::nullopt); }

bool Executor::post(Priority priority, std::string_view name, std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (closing_) return false;
  join_ended();
  Lane& lane = priority == Priority::waited ? lanes_.front() : lanes_.back();
  lane.used = true;
  const std::uint64_t id = ++lane.next_id;
  lane.queue.push_back({id, std::string(name), std::move(task)});
  // Each task queued has a thread coming for it: a waiting one, or one started for it now (a
  // thread the starter is starting to top up may fail to start, and would leave it waiting).
  if (lane.idle >= lane.queue.size()) {
    lane.wake.notify_one();
    start_asked_.notify_all();  // tops up the waiting threads
    return true;
  }
  if (ask_for_worker(lane, lock)) return true;
  // No thread: the task is dropped unrun, unless a thread that ended its own took it meanwhile.
  const auto it = std::find_if(lane.queue.begin(), lane.queue.end(),
                               [id](const Lane::Task& queued) { return queued.id == id; });
  if (it == lane.queue.end()) return true;
  const std::function<void()> dropped = std::move(it->run);
  lane.queue.erase(it);
  lock.unlock();  // what the task holds is released without the lock
  return false;
}

bool Executor::ask_for_worker(Lane& lane, std::unique_lock<std::mutex>& lock) {
  if (!starter_.joinable() || std::this_thread::get_id() == starter_.get_id()) {
    return start_worker(lane, lock);
  }
  start_asked_.wait(lock, [&] { return start_for_ == nullptr || closing_; });
  if (closing_) return false;
  start_for_ = &lane;
  start_answer_ = 0;
  start_asked_.notify_all();
  start_asked_.wait(lock, [&] { return start_answer_ != 0; });
  const bool started = start_answer_ > 0;
  start_for_ = nullptr;
  start_answer_ = 0;
  start_asked_.notify_all();
  return started;
}

bool Executor::start_worker(Lane& lane, std::unique_lock<std::mutex>& lock) {
  workers_.emplace_back();
  Worker& worker = workers_.back();
  ++lane.starting;
  // Started without the lock: a start may wait for the C library's lock on thread stacks, and
  // every post would wait with it.
  lock.unlock();
  std::thread thread;
  try {
    std::function<void()> body = [this, &worker, &lane] { work(worker, lane); };
    thread = start_ ? start_(std::move(body)) : std::thread(std::move(body));
  } catch (...) {
  }
  lock.lock();
  if (thread.joinable()) {
    worker.thread = std::move(thread);
    worker.started = true;
    changed_.notify_all();
    return true;
  }
  --lane.starting;
  workers_.erase(std::find_if(workers_.begin(), workers_.end(),
                              [&](const Worker& w) { return &w == &worker; }));
  return false;
}

Executor::Lane* Executor::short_lane() {
  for (Lane& lane : lanes_) {
    if (lane.used && lane.idle + lane.starting < kept_ + lane.queue.size()) return &lane;
  }
  return nullptr;
}

void Executor::start_for_others() {
  std::unique_lock lock(mutex_);
  bool refused = false;  // the last top-up could start no thread
  for (;;) {
    const auto asked = [&] { return start_for_ != nullptr && start_answer_ == 0; };
    if (refused) {
      // No thread now: a while later, rather than at once again.
      (void)start_asked_.wait_for(lock, std::chrono::milliseconds(100),
                                  [&] { return asked() || closing_; });
    } else {
      start_asked_.wait(lock, [&] { return asked() || closing_ || short_lane() != nullptr; });
    }
    if (asked()) {
      start_answer_ = start_worker(*start_for_, lock) ? 1 : -1;
      start_asked_.notify_all();
    } else if (closing_) {
      return;
    } else if (Lane* lane = short_lane()) {
      refused = !start_worker(*lane, lock);
    } else {
      refused = false;
    }
  }
}

void Executor::join_ended() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->ended && it->thread.get_id() != std::this_thread::get_id()) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Executor::work(Worker& self, Lane& lane) {
  running_priority = lane.priority;
  if (lane.priority == Priority::ahead) {
    // Only this thread, and what it starts, give way.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()),
                        std::min(19, niceness_ + ahead_niceness));
  }
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return self.started; });
  --lane.starting;
  for (;;) {
    while (!lane.queue.empty()) {
      Lane::Task task = std::move(lane.queue.front());
      lane.queue.pop_front();
      ++running_;
      lock.unlock();
      try {
        task.run();
      } catch (const std::exception& e) {
        log::write_log_line(task.name + " panicked: " + e.what());
      } catch (...) {
        log::write_log_line(task.name + " panicked: no message");
      }
      task.run = nullptr;  // what it held goes before the thread waits again
      lock.lock();
      --running_;
      changed_.notify_all();
    }
    if (closing_) break;
    ++lane.idle;
    start_asked_.notify_all();  // one fewer to top up
    // A thread beyond the kept ones ends once it has waited too long.
    const auto woken = [&] { return !lane.queue.empty() || closing_; };
    while (!lane.wake.wait_for(lock, idle_kept, woken) && lane.idle <= kept_) {
    }
    --lane.idle;
    if (lane.queue.empty()) break;  // idle too long, or the end
  }
  self.ended = true;
  changed_.notify_all();
}

std::size_t Executor::shutdown(std::chrono::milliseconds grace) { return close(grace); }

std::size_t Executor::close(std::optional<std::chrono::milliseconds> grace) {
  std::unique_lock lock(mutex_);
  closing_ = true;
  stop_.request_stop();
  for (Lane& lane : lanes_) lane.wake.notify_all();
  start_asked_.notify_all();
  // The starter first, so that no thread starts after the wait below.
  if (starter_.joinable() && starter_.get_id() != std::this_thread::get_id()) {
    lock.unlock();
    starter_.join();
    lock.lock();
  }
  const auto all_ended = [&] {
    return std::all_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.ended; });
  };
  if (grace) {
    (void)changed_.wait_for(lock, *grace, all_ended);
  } else {
    changed_.wait(lock, all_ended);
  }
  join_ended();
  return workers_.size();
}

std::size_t Executor::thread_count() {
  const std::lock_guard lock(mutex_);
  join_ended();
  return workers_.size();
}

Executor& executor() {
  // Never destroyed, and ended by main alone: at the exit its idle threads ending would meet
  // the toolkit's objects destroyed, and a task stuck past the end's grace must find it there.
  static Executor* const made = new Executor;
  return *made;
}

Priority current_priority() { return running_priority; }

}  // namespace drevik::threads
