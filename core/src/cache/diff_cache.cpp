#include "cache/diff_cache.hpp"

#include <array>

#include <blake3.h>
#include <sqlite3.h>

#include "base/clock.hpp"
#include "base/dirs.hpp"
#include "cache/record.hpp"
#include "cache/store.hpp"
#include "keys/keys.hpp"

namespace drevik::cache {

namespace {

constexpr std::int64_t max_unseen_seconds = 30 * 24 * 60 * 60;

// 4: the notices of a rendered diff; text sides that are not UTF-8 rendered, not called binary.
constexpr std::uint64_t diff_record_version = 4;

const TableSpec& diffs_table() {
  static const TableSpec table{"diffs",
                               {{"key", "TEXT PRIMARY KEY"},
                                {"bytes", "BLOB NOT NULL"},
                                {"seen", "INTEGER NOT NULL DEFAULT 0"}},
                               {{"diffs_seen", "seen"}},
                               1};
  return table;
}

void hash_u64_le(blake3_hasher& hasher, std::uint64_t value) {
  std::array<std::uint8_t, 8> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  blake3_hasher_update(&hasher, bytes.data(), bytes.size());
}

}  // namespace

Result<std::shared_ptr<DiffCache>> open_cache() {
  const auto dir = program_dir("XDG_CACHE_HOME", ".cache/drevik");
  if (!dir) {
    return fail("neither XDG_CACHE_HOME nor HOME is set, so there is nowhere to cache");
  }
  if (auto made = create_private_dirs(*dir); !made) {
    return fail(std::move(made.error()));
  }
  return open_cache_db(*dir / "diffs.db");
}

Result<std::shared_ptr<DiffCache>> open_cache_db(const std::filesystem::path& path) {
  auto db = open_store(path, std::span(&diffs_table(), 1));
  if (!db) {
    return fail(std::move(db.error()));
  }
  auto cache = std::make_shared<DiffCache>(std::move(*db));
  std::lock_guard lock(cache->mutex);
  if (auto pruned = prune_cache(cache->connection, unix_now()); !pruned) {
    return fail(std::move(pruned.error()));
  }
  return cache;
}

Result<void> prune_cache(Connection& db, std::int64_t now) {
  auto statement = db.prepare("DELETE FROM diffs WHERE seen < ?1");
  if (!statement) {
    return fail(std::move(statement.error()));
  }
  statement->bind_int64(1, now - max_unseen_seconds);
  return statement->run();
}

std::string diff_cache_key(std::string_view file_key, std::string_view engine_label,
                           std::string_view theme_name,
                           const std::optional<std::string>& language_override,
                           std::uint64_t highlight_max_lines) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  const std::string_view language = language_override ? std::string_view(*language_override) : "";
  for (const auto part : {file_key, engine_label, theme_name, language}) {
    blake3_hasher_update(&hasher, part.data(), part.size());
    blake3_hasher_update(&hasher, "", 1);
  }
  // The version of the rendering rules and the record: a record of older rules is never served.
  hash_u64_le(hasher, diff_record_version);
  blake3_hasher_update(&hasher, "", 1);
  hash_u64_le(hasher, highlight_max_lines);
  return keys::digest_hex(hasher);
}

std::optional<model::FileDiff> cache_lookup(DiffCache& cache, std::string_view key) {
  std::lock_guard lock(cache.mutex);
  auto select = cache.connection.prepare("SELECT bytes FROM diffs WHERE key = ?1");
  if (!select) {
    return std::nullopt;
  }
  select->bind_text(1, key);
  auto row = select->step();
  if (!row || !*row || select->column_type(0) != SQLITE_BLOB) {
    return std::nullopt;
  }
  auto diff = decode_file_diff(select->column_blob(0));
  if (!diff) {
    return std::nullopt;
  }
  select->reset();
  if (auto touch = cache.connection.prepare("UPDATE diffs SET seen = ?1 WHERE key = ?2")) {
    touch->bind_int64(1, unix_now()).bind_text(2, key);
    (void)touch->run();
  }
  return std::move(*diff);
}

void cache_store(DiffCache& cache, std::string_view key, const model::FileDiff& diff) {
  const std::string bytes = encode_file_diff(diff);
  std::lock_guard lock(cache.mutex);
  auto upsert = cache.connection.prepare(
      "INSERT INTO diffs (key, bytes, seen) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (key) DO UPDATE SET bytes = excluded.bytes, seen = excluded.seen");
  if (!upsert) {
    return;
  }
  upsert->bind_text(1, key).bind_blob(2, bytes).bind_int64(3, unix_now());
  (void)upsert->run();
}

}  // namespace drevik::cache
