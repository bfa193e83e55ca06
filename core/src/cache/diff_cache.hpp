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
#include "model/file_keying.hpp"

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

/// The cache key of a file's keys between two revisions that name content, under a profile:
/// 32 hex digits over those and the paths and status of the change. Kept beside the renderings.
[[nodiscard]] std::string keys_cache_key(std::string_view profile, std::string_view old_revision,
                                         std::string_view new_revision, std::string_view old_path,
                                         std::string_view new_path, int status);

/// The cache key, beside the keys kept under `keys_key`, of what the same change shows without
/// being diffed (a side too large): a note that needs none of its sides read again.
[[nodiscard]] std::string notice_cache_key(std::string_view keys_key);

/// The file key and line ids stored under `key` (without hunks), or nothing on a miss or any
/// failure. `touching` marks the entry seen (at most once a day).
[[nodiscard]] std::optional<model::FileKeying> keys_lookup(DiffCache& cache, std::string_view key,
                                                           bool touching = true);

/// Stores a file key and its line ids under `key`; the hunks are not kept, a failure is dropped.
void keys_store(DiffCache& cache, std::string_view key, const model::FileKeying& keying);

}  // namespace drevik::cache
