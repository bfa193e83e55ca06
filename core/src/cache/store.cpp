#include "cache/store.hpp"

#include <chrono>
#include <set>
#include <thread>

#include <sqlite3.h>

#include "base/utf8.hpp"

namespace drevik::cache {

namespace {

// The stored version of a table; none when there is no row, the value is not an integer or
// the query fails.
std::optional<std::int64_t> stored_version(Connection& db, const std::string& table) {
  auto statement = db.prepare("SELECT version FROM schema WHERE name = ?1");
  if (!statement) {
    return std::nullopt;
  }
  statement->bind_text(1, table);
  auto row = statement->step();
  if (!row || !*row || statement->column_type(0) != SQLITE_INTEGER) {
    return std::nullopt;
  }
  return statement->column_int64(0);
}

Result<std::set<std::string>> present_columns(Connection& db, const std::string& table) {
  auto statement = db.prepare(fmt::format("PRAGMA table_info({})", table));
  if (!statement) {
    return fail(std::move(statement.error()));
  }
  std::set<std::string> names;
  while (true) {
    auto row = statement->step();
    if (!row) {
      return fail(std::move(row.error()));
    }
    if (!*row) {
      return names;
    }
    names.insert(statement->column_text(1));
  }
}

Result<void> open_table(Connection& db, const TableSpec& table) {
  // The declared version is compared as a signed number. A stored version that is higher is
  // kept as it is: writing the lower one would make a newer program rebuild the table, and so
  // lose its rows, the next time it opens the store.
  const auto declared = static_cast<std::int64_t>(table.version);
  const auto stored = stored_version(db, table.name);
  if (stored && *stored < declared) {
    if (auto dropped = db.execute(fmt::format("DROP TABLE IF EXISTS {}", table.name)); !dropped) {
      return dropped;
    }
  }

  std::string columns;
  for (const auto& column : table.columns) {
    if (!columns.empty()) {
      columns += ", ";
    }
    columns += column.name;
    columns += ' ';
    columns += column.sql_type;
  }
  if (auto created =
          db.execute(fmt::format("CREATE TABLE IF NOT EXISTS {} ({})", table.name, columns));
      !created) {
    return fail(std::move(created.error())
                    .context(fmt::format("could not create the {} table", table.name)));
  }

  auto present = present_columns(db, table.name);
  if (!present) {
    return fail(std::move(present.error()));
  }
  for (const auto& column : table.columns) {
    if (present->contains(column.name)) {
      continue;
    }
    auto added = db.execute(
        fmt::format("ALTER TABLE {} ADD COLUMN {} {}", table.name, column.name, column.sql_type));
    if (!added) {
      return fail(
          std::move(added.error())
              .context(fmt::format("could not add {}.{}: a column added later must be nullable or "
                                   "have a default, or the "
                                   "table's version must be raised so it is rebuilt instead",
                                   table.name, column.name)));
    }
  }

  for (const auto& index : table.indexes) {
    if (auto made = db.execute(fmt::format("CREATE INDEX IF NOT EXISTS {} ON {} ({})", index.name,
                                           table.name, index.columns));
        !made) {
      return made;
    }
  }

  if (stored && *stored > declared) {
    return {};
  }
  auto record = db.prepare(
      "INSERT INTO schema (name, version) VALUES (?1, ?2) "
      "ON CONFLICT (name) DO UPDATE SET version = excluded.version");
  if (!record) {
    return fail(std::move(record.error()));
  }
  record->bind_text(1, table.name).bind_int64(2, declared);
  return record->run();
}

}  // namespace

Result<Connection> open_store(const std::filesystem::path& path,
                              std::span<const TableSpec> tables) {
  auto opened = Connection::open(path);
  if (!opened) {
    return opened;
  }
  Connection db = std::move(*opened);
  sqlite3_busy_timeout(db.raw(), 5000);

  // Some file systems cannot hold a write-ahead log; the store then opens in whatever mode
  // SQLite kept, so the answer is not examined. Two programs that open a new store at once meet
  // in the switch, where SQLite answers busy at once instead of waiting: it is tried again for
  // as long as a busy write waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    auto wal = db.prepare("PRAGMA journal_mode = WAL");
    Result<bool> row = wal ? wal->step() : Result<bool>(std::unexpected(wal.error()));
    if (row && *row) {
      break;
    }
    const bool busy = (sqlite3_extended_errcode(db.raw()) & 0xff) == SQLITE_BUSY;
    if (!row && busy && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    Error cause = row ? Error("the pragma gave no row") : std::move(row.error());
    return fail(
        std::move(cause).context(fmt::format("could not put {} in WAL mode", path_text(path))));
  }

  if (const int rc = sqlite3_busy_timeout(db.raw(), 5000); rc != SQLITE_OK) {
    return fail(db.last_error());
  }
  if (auto synchronous = db.execute("PRAGMA synchronous = 'NORMAL'"); !synchronous) {
    return fail(std::move(synchronous.error()));
  }
  if (auto schema = db.execute(
          "CREATE TABLE IF NOT EXISTS schema (name TEXT PRIMARY KEY, version INTEGER NOT NULL)");
      !schema) {
    return fail(
        std::move(schema.error()).context("could not read the store's own record of its shape"));
  }
  for (const auto& table : tables) {
    if (auto opened_table = open_table(db, table); !opened_table) {
      return fail(std::move(opened_table.error()));
    }
  }
  return db;
}

}  // namespace drevik::cache
