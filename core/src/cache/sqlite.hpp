#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace drevik::cache {

class Statement;

/// One SQLite connection, closed when dropped. Not safe for two threads at once.
class Connection {
 public:
  /// Opens read-write, creating the file, URI names accepted, without SQLite's own mutex.
  [[nodiscard]] static Result<Connection> open(const std::filesystem::path& path);

  /// Opens an existing file only to read it, with `query` added to its URI ("mode=ro",
  /// "immutable=1"), without SQLite's own mutex.
  [[nodiscard]] static Result<Connection> open_read_only(const std::filesystem::path& path,
                                                         std::string_view query);

  Connection() = default;
  explicit Connection(sqlite3* handle) : handle_(handle) {}

  /// Whether the connection is open.
  [[nodiscard]] explicit operator bool() const { return handle_ != nullptr; }
  [[nodiscard]] sqlite3* raw() const { return handle_.get(); }

  /// Runs one or more statements that return no rows.
  [[nodiscard]] Result<void> execute(std::string_view sql);
  /// Prepares one statement.
  [[nodiscard]] Result<Statement> prepare(std::string_view sql);
  /// Rows changed by the latest INSERT, UPDATE or DELETE.
  [[nodiscard]] std::int64_t changes() const;
  /// SQLite's latest error on this connection as an error value.
  [[nodiscard]] Error last_error() const;

 private:
  struct Close {
    void operator()(sqlite3* handle) const;
  };
  std::unique_ptr<sqlite3, Close> handle_;
};

/// A prepared statement; parameters are numbered from 1, columns from 0.
class Statement {
 public:
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}

  /// Binds a text (copied).
  Statement& bind_text(int index, std::string_view text);
  /// Binds a text, or NULL when absent.
  Statement& bind_optional_text(int index, const std::optional<std::string>& text);
  Statement& bind_int64(int index, std::int64_t value);
  /// Binds bytes as a BLOB (copied); empty bytes bind an empty BLOB, never NULL.
  Statement& bind_blob(int index, std::string_view bytes);
  Statement& bind_null(int index);

  /// Runs one step: true when a row is ready, false when done. A failed bind fails here.
  [[nodiscard]] Result<bool> step();
  /// Steps until done, ignoring any rows.
  [[nodiscard]] Result<void> run();
  /// Makes the statement ready to run again with new bindings.
  void reset();

  /// The number of result columns.
  [[nodiscard]] int column_count() const;
  /// The SQLite type code of a column of the current row.
  [[nodiscard]] int column_type(int column) const;
  [[nodiscard]] std::string column_text(int column) const;
  [[nodiscard]] std::int64_t column_int64(int column) const;
  /// The column's bytes, valid until the next step or reset.
  [[nodiscard]] std::string_view column_blob(int column) const;

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* statement) const;
  };
  void note_bind(int rc);

  sqlite3* db_ = nullptr;
  std::unique_ptr<sqlite3_stmt, Finalize> statement_;
  std::optional<Error> bind_error_;
};

}  // namespace drevik::cache
