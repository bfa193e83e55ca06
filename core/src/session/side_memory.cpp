#include "session/side_memory.hpp"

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
  entries_.splice(entries_.begin(), entries_, found->second);
  return found->second->bytes;
}

void SideMemory::keep(std::string_view revision, std::string_view path,
                      const std::optional<std::string>& bytes) {
  const std::size_t size = bytes ? bytes->size() : 0;
  if (size > budget_ / 8) {
    return;
  }
  std::string key = key_of(revision, path);
  const std::lock_guard lock(mutex_);
  if (const auto found = index_.find(key); found != index_.end()) {
    drop(found->second);
  }
  entries_.push_front(Entry{key, bytes});
  index_.emplace(std::move(key), entries_.begin());
  bytes_ += size;
  while (bytes_ > budget_ && !entries_.empty()) {
    drop(std::prev(entries_.end()));
  }
}

std::size_t SideMemory::kept_bytes() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

void SideMemory::drop(Entries::iterator entry) {
  bytes_ -= entry->bytes ? entry->bytes->size() : 0;
  index_.erase(entry->key);
  entries_.erase(entry);
}

}  // namespace drevik::session
