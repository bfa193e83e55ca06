// The file contents a run has already fetched, kept in memory by revision and path, and the ones
// it is fetching or is to fetch ahead.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"

namespace drevik::session {

/// A side named as `show` takes it: a revision and the path's real bytes.
struct SideName {
  std::string revision;
  std::string path;

  friend bool operator==(const SideName&, const SideName&) = default;
};

/// What `show` printed for a revision and a path (none when the file is not there), kept so that
/// opening or keying the same side again in this run starts no process. The least recently used
/// sides go first once their bytes pass the budget; a side larger than an eighth of the budget is
/// not kept. A side being fetched is fetched once: whoever asks for it meanwhile waits for it.
/// Sides can be queued to be fetched ahead by a bounded number of workers. Locks itself: every
/// background job shares one.
class SideMemory {
 public:
  /// 64 MiB of file contents.
  static constexpr std::size_t default_budget = 64 * 1024 * 1024;

  /// A side's bytes (none when the file is not there), or why they could not be fetched.
  using Fetched = Result<std::optional<std::string>>;

  explicit SideMemory(std::size_t budget = default_budget) : budget_(budget) {}

  /// The side kept for the revision and path: the outer none when it was never kept, the inner
  /// none when the file was not there.
  [[nodiscard]] std::optional<std::optional<std::string>> find(std::string_view revision,
                                                               std::string_view path);

  /// Keeps a fetched side, replacing one kept under the same revision and path.
  void keep(std::string_view revision, std::string_view path,
            const std::optional<std::string>& bytes);

  /// The side kept; else, once it has landed, the one another thread is fetching; else what
  /// `fetch` gives, called here while others asking for the side wait. What `fetch` gives is
  /// kept; a failure is not, and reaches only the callers that waited for it.
  [[nodiscard]] Fetched fetch(std::string_view revision, std::string_view path,
                              const std::function<Fetched()>& fetch);

  /// Queues the sides, in order, that are neither kept, nor being fetched, nor queued already.
  /// Answers how many workers the caller is to start, at most `width` running in all; they are
  /// counted as running from now.
  [[nodiscard]] std::size_t queue_ahead(const std::vector<SideName>& sides, std::size_t width);

  /// For a worker: the next queued side that is neither kept nor being fetched, taken off the
  /// queue. None when the queue is empty, and the worker is then counted as ended.
  [[nodiscard]] std::optional<SideName> next_ahead();

  /// For a worker that could not be started, or ends without asking `next_ahead`.
  void worker_ended();

  /// Waits until no worker runs.
  void wait_ahead_done();

  /// The bytes of the sides kept now.
  [[nodiscard]] std::size_t kept_bytes() const;

 private:
  struct Entry {
    std::string key;
    std::optional<std::string> bytes;
  };
  using Entries = std::list<Entry>;
  // A side being fetched: its result once it has landed.
  struct Flight {
    std::optional<Fetched> landed;
  };

  static std::string key_of(std::string_view revision, std::string_view path);
  void keep_locked(std::string key, const std::optional<std::string>& bytes);
  void drop(Entries::iterator entry);

  std::size_t budget_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Entries entries_;  // most recently used first
  std::unordered_map<std::string, Entries::iterator> index_;
  std::size_t bytes_ = 0;
  std::unordered_map<std::string, std::shared_ptr<Flight>> flights_;
  std::deque<std::pair<std::string, SideName>> queued_;  // key and name, in order
  std::unordered_set<std::string> queued_keys_;          // the queued sides not taken yet
  std::size_t workers_ = 0;
};

}  // namespace drevik::session
