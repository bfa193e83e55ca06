#pragma once

// The one place the program starts threads: tasks of two priorities on threads it keeps, and one
// end for all of them.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace drevik::threads {

/// Who waits for a task: a person (`waited`: a listing, a diff, a picture, a store write), or no
/// one yet (`ahead`: keying every commit, rendering the next file, fetching sides ahead).
enum class Priority { waited, ahead };

/// How much nicer than the program the threads of work ahead run. On Linux niceness is each
/// thread's own and a child process starts with its parent thread's: the VCS processes of work
/// ahead give way too whenever the window's thread (and the display server it waits for) wants
/// a core.
inline constexpr int ahead_niceness = 10;

/// Starts a thread running the body; a thread that is not joinable (or a throw) when none can
/// start. Tests put their own in its place to see who starts threads, or to refuse them.
using ThreadStart = std::function<std::thread(std::function<void()> body)>;

/// Runs tasks on threads of its own, each task on a thread of its priority: an idle one, else a
/// new one, so that a task never waits for another to end. A few threads of each priority are
/// kept waiting once it has been used, topped up by a starter thread of its own, so that a
/// caller (the window's thread) hands a task over rather than starting a thread: starting one
/// takes the C library's lock on its cache of thread stacks, which a nice thread starting or
/// ending may hold while it waits for a core. A task that throws is written to the log ("{name}
/// panicked: {what}") and the thread goes on. `shutdown` ends it: no task starts after it, the
/// running ones are asked to stop, and it waits for them; no thread is ever detached.
class Executor {
 public:
  /// Its threads run at the niceness of the thread that makes it (plus `ahead_niceness` for
  /// work ahead); `kept` threads of each priority wait for tasks.
  explicit Executor(std::size_t kept = 4, ThreadStart start = {});
  /// Shuts down, waiting as long as the tasks run.
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  /// Runs the task on a thread of the priority; false when none can be had (shut down, or the
  /// system has no thread to give), and the task is dropped unrun: the caller does the work
  /// itself or answers that it could not.
  bool post(Priority priority, std::string_view name, std::function<void()> task);

  /// Stopped at shutdown: long tasks end early when it is, and a wait on a condition can watch
  /// it (`std::condition_variable_any::wait` with the token).
  [[nodiscard]] std::stop_token stop_token() const { return stop_.get_token(); }

  /// Takes no task from now on, asks the running ones to stop, and waits up to `grace` for them
  /// to end; returns how many still run after it (one stuck on a call that never comes back).
  std::size_t shutdown(std::chrono::milliseconds grace);

  /// The threads the executor has running or idle, for tests.
  [[nodiscard]] std::size_t thread_count();

  /// How long an idle thread is kept for the next task before it ends.
  static constexpr std::chrono::seconds idle_kept{10};

 private:
  struct Worker;
  struct Lane;

  void work(Worker& self, Lane& lane);
  /// The end: waits for the tasks as long as `grace` says, or as long as they run.
  std::size_t close(std::optional<std::chrono::milliseconds> grace);
  /// Has the starter start a thread of the lane and waits for it; the lock is held. False when
  /// none can be had.
  bool ask_for_worker(Lane& lane, std::unique_lock<std::mutex>& lock);
  /// Starts a thread of the lane from this thread; the lock is held, and let go meanwhile.
  bool start_worker(Lane& lane, std::unique_lock<std::mutex>& lock);
  /// The lane whose waiting threads are fewer than kept, if any; the lock is held.
  Lane* short_lane();
  /// Joins the threads that have ended; the lock is held.
  void join_ended();
  /// The starter's loop: starts the threads asked for, and tops up the waiting ones.
  void start_for_others();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::stop_source stop_;
  const std::size_t kept_;
  const ThreadStart start_;
  int niceness_ = 0;
  bool closing_ = false;
  std::size_t running_ = 0;
  std::list<Worker> workers_;
  std::list<Lane> lanes_;
  // The starter, at the executor's own niceness: a thread starts as nice as the one that starts
  // it and can never be made less nice, so a waited task posted by work ahead would otherwise
  // run as nice as its poster.
  std::condition_variable start_asked_;
  Lane* start_for_ = nullptr;
  int start_answer_ = 0;  // 0 none yet, 1 started, -1 could not
  std::thread starter_;
};

/// The program's executor: made by the first thread that asks for it (main does, first), never
/// destroyed; main shuts it down before it returns.
[[nodiscard]] Executor& executor();

/// The priority of the task the calling thread runs; `waited` on a thread not of an executor.
[[nodiscard]] Priority current_priority();

}  // namespace drevik::threads
