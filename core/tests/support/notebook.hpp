#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache/notebook.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace drevik::test {

/// A progress store opened in the folder (the test fails when it cannot be opened).
inline cache::Connection progress_db(const TempDir& dir) {
  auto db = cache::open_progress_db(dir.path() / "progress.db");
  EXPECT_TRUE(db) << (db ? "" : db.error().one_line());
  return db ? std::move(*db) : cache::Connection{};
}

/// The same store as a notebook shared between the review and the test, as the program has it.
inline std::shared_ptr<cache::Notebook> shared_notebook(const TempDir& dir) {
  return std::make_shared<cache::Notebook>(progress_db(dir));
}

/// The same store as the review model reaches it.
inline std::shared_ptr<model::ProgressStore> notebook_store(const TempDir& dir) {
  return std::make_shared<cache::NotebookStore>(shared_notebook(dir));
}

/// A progress store in a temporary folder.
struct TestNotebook {
  TempDir dir;
  cache::Notebook notebook{open(dir)};

  static cache::Connection open(const TempDir& dir) { return progress_db(dir); }

  /// The notebook's lock, held until the end of the full expression that asks for it.
  struct Held {
    cache::NotebookLock lock;
    operator cache::NotebookLock*() { return &lock; }
  };
  Held held() { return {notebook.lock()}; }

  /// The trust rows as "key path repo seen>0", ordered by key.
  std::vector<std::string> trust_rows() {
    std::vector<std::string> rows;
    auto held = notebook.lock();
    auto select = held.connection().prepare("SELECT key, path, repo, seen FROM trust ORDER BY key");
    EXPECT_TRUE(select);
    while (select && select->step().value_or(false)) {
      rows.push_back(select->column_text(0) + " " + select->column_text(1) + " " +
                     select->column_text(2) + (select->column_int64(3) > 0 ? " seen" : " unseen"));
    }
    return rows;
  }

  /// Sets every trust row's `seen` to 0.
  void forget_seen() {
    ASSERT_TRUE(notebook.lock().connection().execute("UPDATE trust SET seen = 0"));
  }
};

}  // namespace drevik::test
