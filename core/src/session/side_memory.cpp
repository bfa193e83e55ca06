/*
 * Keeps fetched sides in a list ordered by use, with an index into it, and lets concurrent callers
 * share one fetch. A caller of `fetch` gets a kept side, waits on a flight already under way, or
 * opens a flight itself and runs the callback unlocked. Workers counted by `queue_ahead` take
 * names from `next_ahead` until it answers none. One mutex guards all this state, and one
 * condition variable wakes both those waiting for a flight and those waiting for the workers to
 * end.
 */
#include "session/side_memory.hpp"

#include <exception>

#include "base/utf8.hpp"

namespace drevik::session {

std::string SideMemory::key_of(std::string_view revision, std::string_view path) {
  // A revision holds no NUL, so the pair cannot be read two ways.
  std::string key;
  key.reserve(revision.size() + 1 + path.size());
  key.append(revision);
  key.push_back('\0');
  key.append(path);
  return key;
}

std::optional<std::optional<std::string>> SideMemory::find(std::string_view revision,
                                                           std::string_view path) {
  const std::string key = key_of(revision, path);
  const std::lock_guard lock(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end()) {
    return std::nullopt;
  }
  // Splicing moves the node without invalidating iterators, so the index stays right.
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->bytes;
}

void SideMemory::keep(std::string_view revision, std::string_view path,
                      const std::optional<std::string>& bytes) {
  std::string key = key_of(revision, path);
  const std::lock_guard lock(mutex_);
  keep_locked(std::move(key), bytes);
}

void SideMemory::keep_locked(std::string key, const std::optional<std::string>& bytes) {
  const std::size_t size = bytes ? bytes->size() : 0;
  if (size > budget_ / 8) {
    return;
  }
  if (const auto found = index_.find(key); found != index_.end()) {
    drop(found->second);
  }
  entries_.push_front(Entry{key, bytes});
  index_.emplace(std::move(key), entries_.begin());
  bytes_ += size;
  // With a budget of 64 MiB, 60 kept and 8 added make 68, so sides go from the back until at most
  // 64 remain. The new side, at most an eighth of the budget, is never dropped here. An absent
  // file counts as 0 bytes.
  while (bytes_ > budget_ && !entries_.empty()) {
    drop(std::prev(entries_.end()));
  }
}

SideMemory::Fetched SideMemory::fetch(std::string_view revision, std::string_view path,
                                      const std::function<Fetched()>& fetch) {
  std::string key = key_of(revision, path);
  std::shared_ptr<Flight> flight;
  {
    std::unique_lock lock(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) {
      entries_.splice(entries_.begin(), entries_, found->second);
      return found->second->bytes;
    }
    if (const auto flying = flights_.find(key); flying != flights_.end()) {
      // A shared hold, because the flight leaves `flights_` before its waiters wake.
      const std::shared_ptr<Flight> other = flying->second;
      changed_.wait(lock, [&] { return other->landed.has_value(); });
      return *other->landed;
    }
    flight = std::make_shared<Flight>();
    flights_.emplace(key, flight);
    queued_keys_.erase(key);  // taken here: no worker fetches it again
  }

  // A throw lands as a failure for the waiters and reaches the caller as it was.
  std::optional<Fetched> fetched;
  std::exception_ptr thrown;
  try {
    fetched = fetch();
  } catch (...) {
    thrown = std::current_exception();
    fetched = Fetched(fail("could not fetch {}", lossy_utf8(path)));
  }
  {
    // Keeping, landing and erasing share one lock, so no caller finds a kept side in neither map
    // and fetches it again. Waiters read `landed`, which also serves failures and sides too large
    // to keep.
    const std::lock_guard lock(mutex_);
    if (*fetched) {
      keep_locked(key, **fetched);
    }
    flight->landed = *fetched;
    flights_.erase(key);
  }
  changed_.notify_all();
  if (thrown) {
    std::rethrow_exception(thrown);
  }
  return std::move(*fetched);
}

std::size_t SideMemory::queue_ahead(const std::vector<SideName>& sides, std::size_t width) {
  const std::lock_guard lock(mutex_);
  for (const SideName& side : sides) {
    std::string key = key_of(side.revision, side.path);
    if (index_.contains(key) || flights_.contains(key) || queued_keys_.contains(key)) {
      continue;
    }
    queued_keys_.insert(key);
    queued_.emplace_back(std::move(key), side);
  }
  std::size_t starts = 0;
  // With `width` 4 and no worker running, 2 queued sides start 2 workers and 6 start 4.
  while (workers_ < width && workers_ < queued_keys_.size()) {
    ++workers_;
    ++starts;
  }
  return starts;
}

std::optional<SideName> SideMemory::next_ahead() {
  {
    const std::lock_guard lock(mutex_);
    while (!queued_.empty()) {
      auto [key, side] = std::move(queued_.front());
      queued_.pop_front();
      // Taken by a fetch meanwhile, or queued twice after that: skipped.
      if (queued_keys_.erase(key) == 0 || index_.contains(key) || flights_.contains(key)) {
        continue;
      }
      return std::move(side);
    }
    // Lowered under the lock that saw the queue empty, so a later `queue_ahead` counts this worker
    // as gone and can start another.
    --workers_;
  }
  changed_.notify_all();
  return std::nullopt;
}

void SideMemory::worker_ended() {
  {
    const std::lock_guard lock(mutex_);
    --workers_;
  }
  changed_.notify_all();
}

void SideMemory::wait_ahead_done() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return workers_ == 0; });
}

std::size_t SideMemory::kept_bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

// The caller holds `mutex_`. The list node goes last, since the size and key are read from it.
void SideMemory::drop(Entries::iterator entry) {
  bytes_ -= entry->bytes ? entry->bytes->size() : 0;
  index_.erase(entry->key);
  entries_.erase(entry);
}

}  // namespace drevik::session
