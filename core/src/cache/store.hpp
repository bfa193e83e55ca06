// The stores under the cache and state folders: the rendered-diff cache and the notebook of
// read marks, remarks and trust, on a small SQLite wrapper.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "cache/sqlite.hpp"

namespace drevik::cache {

/// One column of a declared table: its name and its SQL type and constraints text.
struct ColumnSpec {
  std::string name;
  std::string sql_type;
};

/// One index of a declared table: its name and its column list text.
struct IndexSpec {
  std::string name;
  std::string columns;
};

/// The static declaration of one table of a store, with its version.
struct TableSpec {
  std::string name;
  std::vector<ColumnSpec> columns;
  std::vector<IndexSpec> indexes;
  std::uint64_t version = 1;
};

/// Opens a store file and brings every declared table, column and index into being; a table
/// whose stored version is lower than declared is rebuilt empty.
[[nodiscard]] Result<Connection> open_store(const std::filesystem::path& path,
                                            std::span<const TableSpec> tables);

}  // namespace drevik::cache
