/*
 * Tests open_store against real SQLite files by opening a store with a list of table specs,
 * changing it with plain SQL, then opening it again with other specs and querying what survived.
 * The fixture gives a test its own temporary folder and store path, so state passes between opens
 * through the file alone. Inner blocks end the first connection before the second open. Tests that
 * expect a failure call open_store directly, because the fixture's open records a failure as a
 * test failure.
 */
#include "cache/store.hpp"

#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace drevik::cache {
namespace {

// Every row of a query, each as its columns' texts joined by "|" (NULL as "-").
std::vector<std::string> rows_of(Connection& db, std::string_view sql) {
  auto statement = db.prepare(sql);
  EXPECT_TRUE(statement.has_value()) << sql;
  std::vector<std::string> rows;
  // A failed prepare skips the loop, so the caller gets an empty list along with the recorded
  // failure. Otherwise the loop ends at the first step that fails or reports no further row.
  while (statement) {
    auto row = statement->step();
    EXPECT_TRUE(row.has_value()) << sql;
    if (!row || !*row) {
      break;
    }
    std::string text;
    for (int i = 0; i < statement->column_count(); ++i) {
      text += i == 0 ? "" : "|";
      text += statement->column_type(i) == SQLITE_NULL ? "-" : statement->column_text(i);
    }
    rows.push_back(text);
  }
  return rows;
}

// The assertion returns from this helper alone, so a test carries on after a failed statement with
// the failure recorded.
void exec(Connection& db, std::string_view sql) {
  auto done = db.execute(sql);
  ASSERT_TRUE(done.has_value()) << sql << ": " << done.error().one_line();
}

// Columns and index are fixed and the version is the sole input, so two opens with different
// versions differ in nothing else that could cause a rebuild.
TableSpec items_table(std::uint64_t version) {
  return TableSpec{"items",
                   {{"key", "TEXT PRIMARY KEY"}, {"seen", "INTEGER NOT NULL DEFAULT 0"}},
                   {{"items_seen", "seen"}},
                   version};
}

class StoreTest : public ::testing::Test {
 protected:
  // Returns a value, which rules out the ASSERT macros here; on failure the test continues with a
  // default Connection.
  Connection open(std::vector<TableSpec> tables) {
    auto db = open_store(path_, tables);
    EXPECT_TRUE(db.has_value()) << (db ? "" : db.error().one_line());
    return db ? std::move(*db) : Connection();
  }

  test::TempDir dir_;
  // Must stay declared after dir_, since members are initialised in declaration order and this
  // path is built from it.
  std::filesystem::path path_ = dir_.path() / "store.db";
};

TEST_F(StoreTest, CreatesTablesIndexesAndVersionsOnce) {
  {
    auto db = open({items_table(1), TableSpec{"other", {{"a", "TEXT"}}, {}, 7}});
    EXPECT_EQ(rows_of(db, "SELECT name, version FROM schema ORDER BY name"),
              (std::vector<std::string>{"items|1", "other|7"}));
    EXPECT_EQ(
        rows_of(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name = 'items_seen'"),
        std::vector<std::string>{"items_seen"});
    EXPECT_EQ(rows_of(db, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
    // SQLite keeps WAL mode in the file, but synchronous belongs to the connection, so it has to
    // be read through the one that open_store returned.
    EXPECT_EQ(rows_of(db, "PRAGMA synchronous"), std::vector<std::string>{"1"});  // NORMAL
    exec(db, "INSERT INTO items (key, seen) VALUES ('k', 5)");
  }
  // This open leaves out the second table, yet its schema row is expected to remain, and the row
  // with seen = 5 shows that an equal version keeps the data.
  auto again = open({items_table(1)});
  EXPECT_EQ(rows_of(again, "SELECT key, seen FROM items"), std::vector<std::string>{"k|5"});
  EXPECT_EQ(rows_of(again, "SELECT name, version FROM schema ORDER BY name"),
            (std::vector<std::string>{"items|1", "other|7"}));
}

TEST_F(StoreTest, OnlyALowerStoredVersionRebuildsTheTable) {
  struct Case {
    const char* what;
    const char* stored;  // the schema row's value, or nullptr for no row
    std::uint64_t declared;
    bool rows_kept;
    const char* version_after;
  };
  // UINT64_MAX has the bits of -1 as a signed 64-bit integer. Compared as unsigned, the stored 5
  // would be lower and the table would be rebuilt; the last case expects the row kept and the
  // version still 5.
  const Case cases[] = {
      {"lower", "1", 2, false, "2"},
      {"same", "2", 2, true, "2"},
      // A newer program's table is kept and its version left alone.
      {"higher", "3", 2, true, "3"},
      {"no row", nullptr, 2, true, "2"},
      {"not an integer", "'two'", 2, true, "2"},
      {"negative declared as huge", "5", UINT64_MAX, true, "5"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(path_);
    {
      auto db = open({items_table(1)});
      exec(db, "INSERT INTO items (key) VALUES ('k')");
      exec(db, "DELETE FROM schema");
      // The value is spliced in as SQL source, which is why the text case carries its own quotes.
      // A null pointer leaves the schema table empty while the items table still exists.
      if (c.stored != nullptr) {
        exec(db, std::string("INSERT INTO schema VALUES ('items', ") + c.stored + ")");
      }
    }
    auto db = open({items_table(c.declared)});
    EXPECT_EQ(rows_of(db, "SELECT key FROM items").size(), c.rows_kept ? 1u : 0u) << c.what;
    EXPECT_EQ(rows_of(db, "SELECT version FROM schema WHERE name = 'items'"),
              std::vector<std::string>{c.version_after})
        << c.what;
    // Dropping a table in SQLite drops its indexes too, so a rebuild has to create this one again.
    EXPECT_EQ(rows_of(db, "SELECT name FROM sqlite_master WHERE name = 'items_seen'").size(), 1u)
        << c.what;
  }
}

TEST_F(StoreTest, AddsMissingColumnsInPlaceAndLeavesTheRest) {
  {
    auto db =
        open({TableSpec{"items", {{"key", "TEXT PRIMARY KEY"}, {"legacy", "INTEGER"}}, {}, 1}});
    exec(db, "INSERT INTO items (key, legacy) VALUES ('k', 9)");
  }
  // The version stays 1, so nothing is rebuilt: the old row takes the default 'x' for kind and
  // NULL for note, and legacy survives although this spec no longer names it.
  auto db = open({TableSpec{
      "items",
      {{"key", "TEXT PRIMARY KEY"}, {"kind", "TEXT NOT NULL DEFAULT 'x'"}, {"note", "TEXT"}},
      {},
      1}});
  EXPECT_EQ(rows_of(db, "SELECT key, legacy, kind, note FROM items"),
            std::vector<std::string>{"k|9|x|-"});
  EXPECT_EQ(rows_of(db, "SELECT type FROM pragma_table_info('items') WHERE name = 'kind'"),
            std::vector<std::string>{"TEXT"});
}

TEST_F(StoreTest, RefusesANotNullColumnWithoutDefault) {
  {
    // SQLite refuses such a column only when the table holds rows.
    auto db = open({TableSpec{"items", {{"key", "TEXT PRIMARY KEY"}}, {}, 1}});
    exec(db, "INSERT INTO items (key) VALUES ('k')");
  }
  auto db = open_store(
      path_, std::vector{TableSpec{
                 "items", {{"key", "TEXT PRIMARY KEY"}, {"must", "TEXT NOT NULL"}}, {}, 1}});
  ASSERT_FALSE(db.has_value());
  EXPECT_EQ(db.error().message,
            "could not add items.must: a column added later must be nullable or have a default, "
            "or the table's version must be raised so it is rebuilt instead");
  EXPECT_EQ(db.error().causes.size(), 1u);
}

TEST_F(StoreTest, ReportsFilesThatCannotBeOpened) {
  const auto missing = dir_.path() / "no" / "such" / "store.db";
  auto in_missing_dir = open_store(missing, std::vector{items_table(1)});
  ASSERT_FALSE(in_missing_dir.has_value());
  EXPECT_EQ(in_missing_dir.error().message, "could not open " + missing.string());
  EXPECT_FALSE(in_missing_dir.error().causes.empty());

  // SQLite reads a file's header on first access rather than on opening it, so these 4096 bytes of
  // 'j' are expected to fail at the switch to WAL, with a different message from the missing
  // folder.
  const auto not_a_store = dir_.write("junk.db", std::string(4096, 'j'));
  auto junk = open_store(not_a_store, std::vector{items_table(1)});
  ASSERT_FALSE(junk.has_value());
  EXPECT_EQ(junk.error().message, "could not put " + not_a_store.string() + " in WAL mode");
  EXPECT_FALSE(junk.error().causes.empty());

  // The explicit length of 8 keeps the NUL and what follows it; as a plain C string the path would
  // end at "bad" and name another file.
  auto with_nul = open_store(std::string("bad\0name", 8), std::vector{items_table(1)});
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_TRUE(with_nul.error().message.starts_with("could not open bad"));
}

TEST_F(StoreTest, ProgramsThatOpenANewStoreAtOnceAllGetIt) {
  // Two windows started together meet in the switch of a new file to WAL; each must get the
  // store, not run on without it.
  for (int round = 0; round < 20; ++round) {
    // WAL mode persists in a file, so a fresh path per round is needed to repeat the race of the
    // first switch.
    const auto path = dir_.path() / ("together-" + std::to_string(round) + ".db");
    // Sized before the threads start, so their references stay valid, and one string per thread
    // needs no lock. The strings are checked after the joins, on the test's own thread, where an
    // assertion can end the test.
    std::vector<std::string> failures(8);
    std::vector<std::thread> openers;
    for (std::string& failure : failures) {
      openers.emplace_back([&path, &failure] {
        auto db = open_store(path, std::vector{items_table(1)});
        if (!db) {
          failure = db.error().one_line();
        }
      });
    }
    for (std::thread& opener : openers) {
      opener.join();
    }
    for (const std::string& failure : failures) {
      ASSERT_EQ(failure, "") << "round " << round;
    }
  }
}

TEST_F(StoreTest, EmptyBytesAreStoredAsAnEmptyBlob) {
  auto db = open({TableSpec{"blobs", {{"bytes", "BLOB NOT NULL"}}, {}, 1}});
  auto insert = db.prepare("INSERT INTO blobs (bytes) VALUES (?1)");
  ASSERT_TRUE(insert.has_value());
  // A default string_view has a null data pointer, and sqlite3_bind_blob given a null pointer
  // binds NULL, which the NOT NULL column would refuse. The expected "blob|0" shows that a
  // zero-length blob was bound instead.
  insert->bind_blob(1, std::string_view());
  ASSERT_TRUE(insert->run().has_value());
  EXPECT_EQ(rows_of(db, "SELECT typeof(bytes), length(bytes) FROM blobs"),
            std::vector<std::string>{"blob|0"});
}

}  // namespace
}  // namespace drevik::cache
