// The file contents a run has already fetched, kept in memory by revision and path.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace drevik::session {

/// What `show` printed for a revision and a path (none when the file is not there), kept so that
/// opening or keying the same side again in this run starts no process. The least recently used
/// sides go first once their bytes pass the budget; a side larger than an eighth of the budget is
/// not kept. Locks itself: every background job shares one.
class SideMemory {
 public:
  /// 64 MiB of file contents.
  static constexpr std::size_t default_budget = 64 * 1024 * 1024;

  explicit SideMemory(std::size_t budget = default_budget) : budget_(budget) {}

  /// The side kept for the revision and path: the outer none when it was never kept, the inner
  /// none when the file was not there.
  [[nodiscard]] std::optional<std::optional<std::string>> find(std::string_view revision,
                                                               std::string_view path);

  /// Keeps a fetched side, replacing one kept under the same revision and path.
  void keep(std::string_view revision, std::string_view path,
            const std::optional<std::string>& bytes);

  /// The bytes of the sides kept now.
  [[nodiscard]] std::size_t kept_bytes() const;

 private:
  struct Entry {
    std::string key;
    std::optional<std::string> bytes;
  };
  using Entries = std::list<Entry>;

  static std::string key_of(std::string_view revision, std::string_view path);
  void drop(Entries::iterator entry);

  std::size_t budget_;
  mutable std::mutex mutex_;
  Entries entries_;  // most recently used first
  std::unordered_map<std::string, Entries::iterator> index_;
  std::size_t bytes_ = 0;
};

}  // namespace drevik::session
