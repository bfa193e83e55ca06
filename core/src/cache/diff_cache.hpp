#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "cache/sqlite.hpp"
#include "model/file_diff.hpp"

namespace drevik::cache {

/// The open rendered-diff cache `diffs.db`: one connection behind one mutex.
struct DiffCache {
  explicit DiffCache(Connection db) : connection(std::move(db)) {}

  std::mutex mutex;
  Connection connection;
};

/// Opens `diffs.db` in the cache folder, creating the folder.
[[nodiscard]] Result<std::shared_ptr<DiffCache>> open_cache();

/// Opens the cache file at `path` and prunes the entries unseen for 30 days.
[[nodiscard]] Result<std::shared_ptr<DiffCache>> open_cache_db(const std::filesystem::path& path);

/// Deletes the entries whose `seen` is older than 30 days before `now`.
[[nodiscard]] Result<void> prune_cache(Connection& db, std::int64_t now);

/// The cache key of one file's rendering: 32 hex digits over the file key and the settings.
[[nodiscard]] std::string diff_cache_key(std::string_view file_key, std::string_view engine_label,
                                         std::string_view theme_name,
                                         const std::optional<std::string>& language_override,
                                         std::uint64_t highlight_max_lines);

/// The stored rendering under `key`, or nothing on a miss or any failure.
[[nodiscard]] std::optional<model::FileDiff> cache_lookup(DiffCache& cache, std::string_view key);

/// Stores a rendering under `key`; a failure is dropped.
void cache_store(DiffCache& cache, std::string_view key, const model::FileDiff& diff);

}  // namespace drevik::cache
