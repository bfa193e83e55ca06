/*
 * Wraps SQLite's C handles so that they close themselves and failed result codes come back as
 * errors. A connection runs plain SQL or prepares statements; a statement is bound, stepped, read
 * by column and reset for another round. A failed bind is kept and reported by the next step, so
 * binds can be chained unchecked. Connections are opened without SQLite's own mutex, so callers
 * must keep two threads from using one at once.
 */
#include "cache/sqlite.hpp"

#include <cctype>
#include <climits>

#include <sqlite3.h>

#include "base/utf8.hpp"

namespace drevik::cache {

namespace {

// The connection's message is more exact than the general text for the code, but a later SQLite
// call may replace it, so it must be taken right after the failure.
Error sqlite_error(sqlite3* db, int rc) {
  if (db != nullptr) {
    return Error(sqlite3_errmsg(db));
  }
  return Error(sqlite3_errstr(rc));
}

// A statement text longer than SQLite's int can count is refused, never read up to a NUL
// that the view does not hold.
constexpr std::size_t max_sql_length = static_cast<std::size_t>(INT_MAX);

}  // namespace

void Connection::Close::operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }

Result<Connection> Connection::open(const std::filesystem::path& path) {
  const std::string& name = path.native();
  // `c_str()` ends at the first NUL, so a file other than the one named would be opened.
  if (name.find('\0') != std::string::npos) {
    return fail(
        Error(fmt::format("could not open {}", path_text(path)), {"the path holds a NUL byte"}));
  }
  sqlite3* handle = nullptr;
  const int flags =
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(name.c_str(), &handle, flags, nullptr);
  // Owned before the check, because SQLite can hand back a handle even when opening fails, and
  // that one must be closed too.
  Connection connection(handle);
  if (rc != SQLITE_OK) {
    return fail(
        sqlite_error(handle, rc).context(fmt::format("could not open {}", path_text(path))));
  }
  return connection;
}

// Does not create a missing file. `query` goes into the URI unescaped, so it must be valid there
// as given.
Result<Connection> Connection::open_read_only(const std::filesystem::path& path,
                                              std::string_view query) {
  const std::string& name = path.native();
  if (name.find('\0') != std::string::npos) {
    return fail(
        Error(fmt::format("could not open {}", path_text(path)), {"the path holds a NUL byte"}));
  }
  // The path as a URI: every byte that is not plainly safe is written as %XX.
  std::string uri = "file:";
  // A bare `?`, `#` or `%` would change how SQLite reads the path; `/tmp/a b` becomes
  // `file:/tmp/a%20b`.
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += fmt::format("%{:02X}", byte);
    }
  }
  uri += '?';
  uri += query;
  sqlite3* handle = nullptr;
  const int rc = sqlite3_open_v2(
      uri.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection connection(handle);
  if (rc != SQLITE_OK) {
    return fail(
        sqlite_error(handle, rc).context(fmt::format("could not open {}", path_text(path))));
  }
  return connection;
}

// Runs the statements of the text in turn and drops result rows. If one fails, those before it
// stay done unless a transaction encloses them.
Result<void> Connection::execute(std::string_view sql) {
  char* message = nullptr;
  const std::string text(sql);
  const int rc = sqlite3_exec(raw(), text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    Error error(message != nullptr ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return fail(std::move(error));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  if (sql.size() > max_sql_length) {
    return fail(Error(sqlite3_errstr(SQLITE_TOOBIG)));
  }
  sqlite3_stmt* statement = nullptr;
  const int rc =
      sqlite3_prepare_v2(raw(), sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(statement);
    return fail(sqlite_error(raw(), rc));
  }
  return Statement(raw(), statement);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(raw()); }

Error Connection::last_error() const { return Error(sqlite3_errmsg(raw())); }

void Statement::Finalize::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

// Keeps the first failure, with its message taken before a later bind can replace it.
void Statement::note_bind(int rc) {
  if (rc != SQLITE_OK && !bind_error_) {
    bind_error_ = sqlite_error(db_, rc);
  }
}

// SQLite copies the text (SQLITE_TRANSIENT), so it need not outlive the call. Parameters are
// numbered from 1.
Statement& Statement::bind_text(int index, std::string_view text) {
  // A non-null pointer keeps an empty text from binding as NULL.
  note_bind(sqlite3_bind_text64(statement_.get(), index, text.empty() ? "" : text.data(),
                                text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bind_optional_text(int index, const std::optional<std::string>& text) {
  return text ? bind_text(index, *text) : bind_null(index);
}

Statement& Statement::bind_int64(int index, std::int64_t value) {
  note_bind(sqlite3_bind_int64(statement_.get(), index, value));
  return *this;
}

Statement& Statement::bind_blob(int index, std::string_view bytes) {
  // SQLite binds NULL for a null blob pointer, so empty bytes get a zero-length BLOB.
  if (bytes.empty()) {
    note_bind(sqlite3_bind_zeroblob(statement_.get(), index, 0));
  } else {
    note_bind(
        sqlite3_bind_blob64(statement_.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
  }
  return *this;
}

Statement& Statement::bind_null(int index) {
  note_bind(sqlite3_bind_null(statement_.get(), index));
  return *this;
}

// True means a row to read, false the end. After a failed bind the statement is not executed at
// all.
Result<bool> Statement::step() {
  if (bind_error_) {
    return fail(*bind_error_);
  }
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) {
    return true;
  }
  if (rc == SQLITE_DONE) {
    return false;
  }
  return fail(sqlite_error(db_, rc));
}

Result<void> Statement::run() {
  while (true) {
    auto row = step();
    if (!row) {
      return fail(std::move(row.error()));
    }
    if (!*row) {
      return {};
    }
  }
}

// The reset comes first, since a statement in mid-run takes no new binds. Its result only repeats
// a step error already returned. Cleared parameters read as NULL instead of keeping the last
// round's values.
void Statement::reset() {
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
  bind_error_.reset();
}

int Statement::column_count() const { return sqlite3_column_count(statement_.get()); }

int Statement::column_type(int column) const {
  return sqlite3_column_type(statement_.get(), column);
}

// The text is fetched before its size, because fetching may convert the value and change its
// length. NULL and an empty text both come back empty; `column_type` tells them apart.
std::string Statement::column_text(int column) const {
  const auto* text = sqlite3_column_text(statement_.get(), column);
  const int size = sqlite3_column_bytes(statement_.get(), column);
  if (text == nullptr) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::int64_t Statement::column_int64(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

// The view borrows SQLite's memory and ends with the next step, reset or finalize, so copy what
// must last.
std::string_view Statement::column_blob(int column) const {
  const void* bytes = sqlite3_column_blob(statement_.get(), column);
  const int size = sqlite3_column_bytes(statement_.get(), column);
  if (bytes == nullptr) {
    return {};
  }
  return std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

}  // namespace drevik::cache
