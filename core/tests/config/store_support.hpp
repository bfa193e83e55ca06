#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache/notebook.hpp"
#include "support/temp_dir.hpp"

namespace drevik::test {

/// Sets (or, with none, unsets) an environment variable for one scope, restoring it after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

/// A progress store in a temporary folder.
struct TestNotebook {
  TempDir dir;
  cache::Notebook notebook{open(dir)};

  static cache::Connection open(const TempDir& dir) {
    auto db = cache::open_progress_db(dir.path() / "progress.db");
    EXPECT_TRUE(db) << (db ? "" : db.error().one_line());
    return db ? std::move(*db) : cache::Connection{};
  }

  /// The trust rows as "key path repo seen>0", ordered by key.
  std::vector<std::string> trust_rows() {
    std::vector<std::string> rows;
    auto select = notebook.connection.prepare("SELECT key, path, repo, seen FROM trust ORDER BY key");
    EXPECT_TRUE(select);
    while (select && select->step().value_or(false)) {
      rows.push_back(select->column_text(0) + " " + select->column_text(1) + " " +
                     select->column_text(2) + (select->column_int64(3) > 0 ? " seen" : " unseen"));
    }
    return rows;
  }

  /// Sets every trust row's `seen` to 0.
  void forget_seen() { ASSERT_TRUE(notebook.connection.execute("UPDATE trust SET seen = 0")); }
};

}  // namespace drevik::test
