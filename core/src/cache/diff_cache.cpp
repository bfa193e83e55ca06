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
// 5: a missing difft is no longer noted on every rendered text diff.
// 6: whether the rows were cut, and which sides end without a line feed.
// 7: the lines of a side whose line endings are mixed that end with a carriage return.
constexpr std::uint64_t diff_record_version = 7;

const TableSpec& diffs_table() {
  static const TableSpec table{"diffs",
                               {{"key", "TEXT PRIMARY KEY"},
                                {"bytes", "BLOB NOT NULL"},
                                {"seen", "INTEGER NOT NULL DEFAULT 0"}},
                               {{"diffs_seen", "seen"}},
                               1};
  return table;
}

// The version of a file's stored keys: a record of other rules is never served.
constexpr std::uint64_t keys_record_version = 1;

constexpr std::int64_t keys_touch_seconds = 24 * 60 * 60;

void put_u64_le(std::string& out, std::uint64_t value) {
  for (std::size_t i = 0; i < 8; ++i) {
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(value >> (8 * i))));
  }
}

std::uint64_t get_u64_le(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
  }
  return value;
}

// An entry's bytes and when it was last seen.
struct Selected {
  std::string bytes;
  std::int64_t seen = 0;
};

std::optional<Selected> select_bytes(DiffCache& cache, std::string_view key) {
  auto select = cache.connection.prepare("SELECT bytes, seen FROM diffs WHERE key = ?1");
  if (!select) {
    return std::nullopt;
  }
  select->bind_text(1, key);
  auto row = select->step();
  if (!row || !*row || select->column_type(0) != SQLITE_BLOB) {
    return std::nullopt;
  }
  return Selected{std::string(select->column_blob(0)), select->column_int64(1)};
}

void touch(DiffCache& cache, std::string_view key) {
  if (auto update = cache.connection.prepare("UPDATE diffs SET seen = ?1 WHERE key = ?2")) {
    update->bind_int64(1, unix_now()).bind_text(2, key);
    (void)update->run();
  }
}

void upsert(DiffCache& cache, std::string_view key, std::string_view bytes) {
  auto statement = cache.connection.prepare(
      "INSERT INTO diffs (key, bytes, seen) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (key) DO UPDATE SET bytes = excluded.bytes, seen = excluded.seen");
  if (!statement) {
    return;
  }
  statement->bind_text(1, key).bind_blob(2, bytes).bind_int64(3, unix_now());
  (void)statement->run();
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
  const auto bytes = select_bytes(cache, key);
  if (!bytes) {
    return std::nullopt;
  }
  auto diff = decode_file_diff(bytes->bytes);
  if (!diff) {
    return std::nullopt;
  }
  touch(cache, key);
  return std::move(*diff);
}

void cache_store(DiffCache& cache, std::string_view key, const model::FileDiff& diff) {
  const std::string bytes = encode_file_diff(diff);
  std::lock_guard lock(cache.mutex);
  upsert(cache, key, bytes);
}

std::string keys_cache_key(std::string_view profile, std::string_view old_revision,
                           std::string_view new_revision, std::string_view old_path,
                           std::string_view new_path, int status) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  // A domain word of its own: no rendering's key input starts with it.
  for (const auto part :
       {std::string_view("keys"), profile, old_revision, new_revision, old_path, new_path}) {
    blake3_hasher_update(&hasher, part.data(), part.size());
    blake3_hasher_update(&hasher, "", 1);
  }
  hash_u64_le(hasher, static_cast<std::uint64_t>(status));
  blake3_hasher_update(&hasher, "", 1);
  hash_u64_le(hasher, keys_record_version);
  return keys::digest_hex(hasher);
}

std::string notice_cache_key(std::string_view keys_key) {
  blake3_hasher hasher;
  blake3_hasher_init(&hasher);
  for (const auto part : {std::string_view("notice"), keys_key}) {
    blake3_hasher_update(&hasher, part.data(), part.size());
    blake3_hasher_update(&hasher, "", 1);
  }
  return keys::digest_hex(hasher);
}

std::optional<model::FileKeying> keys_lookup(DiffCache& cache, std::string_view key,
                                             bool touching) {
  std::lock_guard lock(cache.mutex);
  const auto selected = select_bytes(cache, key);
  const std::string* bytes = selected ? &selected->bytes : nullptr;
  // The file key, a NUL, the count of line ids and the ids, each eight bytes little-endian.
  const std::size_t nul = bytes ? bytes->find('\0') : std::string::npos;
  if (nul == std::string::npos || bytes->size() < nul + 9) {
    return std::nullopt;
  }
  const std::string_view rest = std::string_view(*bytes).substr(nul + 1);
  const std::uint64_t count = get_u64_le(rest);
  if (count != (rest.size() - 8) / 8 || (rest.size() - 8) % 8 != 0) {
    return std::nullopt;
  }
  model::FileKeying keying;
  keying.file_key = bytes->substr(0, nul);
  keying.line_ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    keying.line_ids.push_back(get_u64_le(rest.substr(8 + 8 * i)));
  }
  // Seen again: written at most once a day, far inside the 30 days an entry lives unseen, so
  // that keying a run again costs reads, not a write per file.
  if (touching && unix_now() - selected->seen > keys_touch_seconds) {
    touch(cache, key);
  }
  return keying;
}

void keys_store(DiffCache& cache, std::string_view key, const model::FileKeying& keying) {
  std::string bytes = keying.file_key;
  bytes.push_back('\0');
  bytes.reserve(bytes.size() + 8 * (keying.line_ids.size() + 1));
  put_u64_le(bytes, keying.line_ids.size());
  for (const std::uint64_t id : keying.line_ids) {
    put_u64_le(bytes, id);
  }
  std::lock_guard lock(cache.mutex);
  upsert(cache, key, bytes);
}

}  // namespace drevik::cache
