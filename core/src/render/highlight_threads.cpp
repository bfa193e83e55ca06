#include "render/highlight_threads.hpp"

#include <KSyntaxHighlighting/Repository>

#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <unordered_set>

#include "render/theme.hpp"
#include "threads/executor.hpp"

namespace drevik::render {

namespace {

namespace ksh = KSyntaxHighlighting;

// How many threads warm up at once.
constexpr std::size_t warming_at_once = 2;

class HighlightThreads;
HighlightThreads& threads();

// The threads every use of the engine runs on. Making a repository and loading a syntax into it
// each cost more than highlighting a long file with it, and a repository must never be used by
// two threads at once: so a few threads, two started with the first highlighter and the others
// once they are wanted, each make one repository and keep it, with the syntaxes loaded into it,
// until the program ends. Asked to warm up, they make their repositories and load the
// syntaxes a rendering is about to want, a few threads at a time and while they have nothing
// else to do, so that the first rendering of a file costs what a later one does.
class HighlightThreads {
 public:
  using Work = EngineWork;

  explicit HighlightThreads(std::size_t count)
      : threads_(count), on_stop_(threads::executor().stop_token(), [this] { close(); }) {
    syntaxes_ = syntaxes_made_.get_future().share();
    // The second thread makes its repository at once, beside the first one made here, so that a
    // first rendering with no time to warm up finds two threads to cut a long side between.
    // Counted ready and idle meanwhile, as the first thread is while it starts, so that work
    // queued before either can take it waits for them rather than going to a thread that would
    // first make a repository of its own.
    if (count > 1) {
      {
        std::lock_guard lock(mutex_);
        threads_[1].ready = true;
        threads_[1].at_once = true;
        ++idle_ready_;
        ++busy_;
      }
      start(1);
    }
    // The highlighter waits for the syntaxes: they are read here, from a repository that then
    // goes to the first thread, whose own it is from there on.
    std::unique_ptr<ksh::Repository> first = make_repository();
    try {
      if (!first) throw std::runtime_error("could not make a repository of syntaxes");
      syntaxes_made_.set_value(build_syntax_set(*first));
    } catch (...) {
      syntaxes_made_.set_exception(std::current_exception());
    }
    current_repository_ = nullptr;
    if (first) {
      std::lock_guard lock(mutex_);
      threads_[0].given = std::move(first);
      threads_[0].ready = true;
      ++idle_ready_;
      ++warmth_.threads;
    }
    // After the engine's own objects that a repository needs, so the exit waits before they go.
    std::atexit([] { threads().close(); });
    // The others start once warming up is asked for or more work comes than these two can take,
    // so that a rendering straight after this never shares the machine with their starts.
    start(0);
  }

  /// Runs each piece on one of the threads and returns once all are done; what any piece throws
  /// reaches the caller after all have ended, the earliest piece's failure.
  void run_all(std::span<const Work> work) {
    std::vector<std::exception_ptr> failures(work.size());
    Batch batch{.work = work, .failures = failures, .remaining = work.size()};
    bool queued = false;
    {
      std::lock_guard lock(mutex_);
      // No repository is made for work that comes as the program ends.
      if (closing_) throw std::runtime_error("the program is ending");
      // Queued work is taken only by the threads, never by one of them waiting for it.
      if (current_ == nullptr && alive_ > 0) {
        for (std::size_t k = 0; k < work.size(); ++k) queue_.push_back({&batch, k});
        queued = true;
      }
    }
    if (queued && more_wanted()) start_the_rest();
    if (queued) {
      wake_.notify_all();
      std::unique_lock lock(batch.mutex);
      batch.done.wait(lock, [&] { return batch.remaining == 0; });
    } else {
      run_here(batch);
    }
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
  }

  void run(const Work& work) { run_all(std::span(&work, 1)); }

  /// Has each thread make its repository and load these syntaxes, after the work it is given and
  /// a few threads at a time, so that warming up never holds up what a person waits for.
  void warm(const std::vector<std::string>& syntaxes, SyntaxLoad load) {
    {
      std::lock_guard lock(mutex_);
      warm_asked_ = true;
      load_ = std::move(load);
      for (Thread& thread : threads_) {
        for (const std::string& name : syntaxes) {
          if (!thread.loaded.contains(name) &&
              std::find(thread.to_load.begin(), thread.to_load.end(), name) ==
                  thread.to_load.end()) {
            thread.to_load.push_back(name);
          }
        }
      }
    }
    start_the_rest();
    wake_.notify_all();
  }

  /// Notes that the calling thread highlights with the syntax; true the first time it does.
  bool first_use(const std::string& syntax) {
    std::lock_guard lock(mutex_);
    if (current_ == nullptr || !current_->loaded.insert(syntax).second) return false;
    ++warmth_.cold_passes;
    return true;
  }

  /// The syntaxes of the engine, read by the first thread from its repository.
  const SyntaxSet& syntaxes() const { return syntaxes_.get(); }

  /// The threads with a repository that wait for work.
  std::size_t idle_with_repository() {
    std::lock_guard lock(mutex_);
    return idle_ready_;
  }

  HighlightingWarmth warmth() {
    std::lock_guard lock(mutex_);
    return warmth_;
  }

  /// Waits until no thread has anything left to do, the warming it was asked for included.
  void wait_until_warm() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return warm_now(); });
  }

  /// At the end (the executor's stop, or the exit): the threads load nothing more and end once
  /// the work given to them is done, and this waits a little for them: the engine's own objects
  /// are destroyed after it.
  void close() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    wake_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(2), [&] { return alive_ == 0; });
  }

 private:
  struct Batch {
    std::span<const Work> work;
    std::span<std::exception_ptr> failures;
    std::size_t remaining;
    std::mutex mutex;
    std::condition_variable done;
  };
  struct Item {
    Batch* batch;
    std::size_t index;
  };
  struct Thread {
    std::vector<std::string> to_load;
    std::unordered_set<std::string> loaded;
    std::unique_ptr<ksh::Repository> given;  // made before the thread started
    bool ready = false;                      // its repository is made, or making at once
    bool at_once = false;                    // making its repository as it starts
    bool gave_up = false;                    // its repository could not be made
  };

  bool warm_now() const {
    return busy_ == 0 && queue_.empty() &&
           std::none_of(threads_.begin(), threads_.end(),
                        [this](const Thread& thread) { return has_warming(thread); });
  }

  static void fail_item(Item item) {
    Batch& batch = *item.batch;
    batch.failures[item.index] =
        std::make_exception_ptr(std::runtime_error("could not make a repository of syntaxes"));
    std::lock_guard lock(batch.mutex);
    if (--batch.remaining == 0) batch.done.notify_all();
  }

  static void run_item(ksh::Repository& repo, Item item) {
    Batch& batch = *item.batch;
    try {
      batch.work[item.index](repo);
    } catch (...) {
      batch.failures[item.index] = std::current_exception();
    }
    std::lock_guard lock(batch.mutex);
    if (--batch.remaining == 0) batch.done.notify_all();
  }

  // Without a thread to hand the work to: one piece after another, here.
  void run_here(Batch& batch) {
    std::unique_ptr<ksh::Repository> own;
    ksh::Repository* repo = current_repository_;
    if (repo == nullptr) {
      register_theme_resources();
      own = std::make_unique<ksh::Repository>();
      repo = own.get();
    }
    for (std::size_t k = 0; k < batch.work.size(); ++k) run_item(*repo, {&batch, k});
  }

  // Makes the calling thread's repository; null when it cannot.
  static std::unique_ptr<ksh::Repository> make_repository() {
    try {
      register_theme_resources();
      auto repo = std::make_unique<ksh::Repository>();
      current_repository_ = repo.get();
      return repo;
    } catch (...) {
      return nullptr;
    }
  }

  // Whether the thread has a repository to make or syntaxes to load ahead.
  bool has_warming(const Thread& thread) const {
    return warm_asked_ && !closing_ && (thread.ready ? !thread.to_load.empty() : !thread.gave_up);
  }

  // Whether more work is queued than the threads with a repository can take.
  bool more_wanted() {
    std::lock_guard lock(mutex_);
    return queue_.size() > idle_ready_;
  }

  // Starts the threads after the first two, once: the first of them starts the next, and so on.
  void start_the_rest() {
    if (threads_.size() > 2 && !rest_started_.exchange(true)) start(2);
  }

  // Starts thread k.
  void start(std::size_t k) {
    {
      std::lock_guard lock(mutex_);
      ++alive_;
    }
    bool started = false;
    try {
      // A QThread, not one of the executor's: Qt takes the first thread that uses it without
      // being a QThread for its main thread, and another once that one's objects are gone, so a
      // plain thread that lives to the end of the program could take the place of the one that
      // goes on to make the application. The QThread belongs to itself, not to the thread making
      // it, which may be that first one; never destroyed. The executor's stop ends it.
      QThread* thread = QThread::create([this, k] { body(k); });
      thread->moveToThread(thread);
      {
        // Held here for the rest of the process, ended or not: nothing else refers to it once
        // its body has returned.
        std::lock_guard lock(mutex_);
        qthreads_.push_back(thread);
      }
      thread->start();
      started = thread->isRunning() || thread->isFinished();
    } catch (...) {
    }
    if (!started) {
      std::lock_guard lock(mutex_);
      --alive_;
      // Neither it nor, after the first two, those it would have started will warm up or take
      // work, and a repository given to it stays unused.
      for (std::size_t never = k; never < (k < 2 ? k + 1 : threads_.size()); ++never) {
        Thread& thread = threads_[never];
        thread.gave_up = true;
        if (thread.ready) {
          thread.ready = false;
          --idle_ready_;
        }
        if (thread.at_once) {
          thread.at_once = false;
          --busy_;
        }
        if (thread.given) --warmth_.threads;
      }
      changed_.notify_all();
    }
  }

  void body(std::size_t k) {
    Thread& self = threads_[k];
    current_ = &self;
    // The first thread has the repository the syntaxes were read from and the second makes its
    // own at once; the others make theirs when asked to warm up, after the window is on screen,
    // or for the work they take.
    std::unique_ptr<ksh::Repository> repo = std::move(self.given);
    if (self.at_once) {
      repo = make_repository();
      std::lock_guard lock(mutex_);
      self.at_once = false;
      --busy_;
      if (repo) {
        ++warmth_.threads;
      } else {
        self.ready = false;
        self.gave_up = true;
        --idle_ready_;
      }
      wake_.notify_all();
      changed_.notify_all();
    }
    // Each of the rest starts the next.
    if (k > 1 && k + 1 < threads_.size()) start(k + 1);
    current_repository_ = repo.get();
    std::unique_lock lock(mutex_);
    for (;;) {
      // A thread without its repository yet takes only the work that no idle thread with one
      // is there to take.
      wake_.wait(lock, [&] {
        return queue_.size() > (self.ready ? 0 : idle_ready_) ||
               (warming_ < warming_at_once && has_warming(self)) || (closing_ && queue_.empty());
      });
      if (queue_.empty() && closing_) {
        // The end: the repository goes with the thread, before the engine's own objects.
        if (self.ready) --idle_ready_;
        --alive_;
        changed_.notify_all();
        return;
      }
      if (self.ready) --idle_ready_;
      ++busy_;
      const bool work = !queue_.empty();
      Item item{};
      std::string name;
      SyntaxLoad load;
      if (work) {
        item = queue_.front();
        queue_.pop_front();
      } else {
        ++warming_;
        if (self.ready) {
          name = self.to_load.front();
          self.to_load.erase(self.to_load.begin());
          self.loaded.insert(name);
          load = load_;
        }
      }
      lock.unlock();
      const bool made = !repo && (repo = make_repository()) != nullptr;
      if (work) {
        if (repo) {
          run_item(*repo, item);
        } else {
          fail_item(item);
        }
      } else if (repo && !name.empty() && load) {
        try {
          load(*repo, name);
        } catch (...) {
        }
      }
      lock.lock();
      if (made) {
        self.ready = true;
        ++warmth_.threads;
      }
      if (self.ready) ++idle_ready_;
      if (!repo) self.gave_up = true;
      if (!work) --warming_;
      --busy_;
      wake_.notify_all();
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;     // work queued or syntaxes to load
  std::condition_variable changed_;  // a thread ready, idle or gone
  std::deque<Item> queue_;
  std::vector<Thread> threads_;
  std::vector<QThread*> qthreads_;  // every thread started, never destroyed
  std::size_t alive_ = 0;
  std::size_t busy_ = 0;
  std::size_t warming_ = 0;
  std::size_t idle_ready_ = 0;  // threads with a repository waiting for work
  bool warm_asked_ = false;
  bool closing_ = false;
  std::atomic<bool> rest_started_ = false;
  HighlightingWarmth warmth_;
  SyntaxLoad load_;
  std::stop_callback<std::function<void()>> on_stop_;
  std::promise<SyntaxSet> syntaxes_made_;
  std::shared_future<SyntaxSet> syntaxes_;
  static thread_local Thread* current_;
  static thread_local ksh::Repository* current_repository_;
};

thread_local HighlightThreads::Thread* HighlightThreads::current_ = nullptr;
thread_local ksh::Repository* HighlightThreads::current_repository_ = nullptr;

// As many threads as the parts of two long sides highlighted at once.
HighlightThreads& threads() {
  static auto* made = new HighlightThreads(
      2 * std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, most_parts));
  return *made;  // never destroyed: its threads may run to the end of the process
}

}  // namespace

namespace engine_threads {

void run_all(std::span<const EngineWork> work) { threads().run_all(work); }

void run(const EngineWork& work) { threads().run(work); }

void warm(const std::vector<std::string>& syntaxes, SyntaxLoad load) {
  threads().warm(syntaxes, std::move(load));
}

bool first_use(const std::string& syntax) { return threads().first_use(syntax); }

const SyntaxSet& syntaxes() { return threads().syntaxes(); }

std::size_t idle_with_repository() { return threads().idle_with_repository(); }

HighlightingWarmth warmth() { return threads().warmth(); }

void wait_until_warm() { threads().wait_until_warm(); }

}  // namespace engine_threads

}  // namespace drevik::render
