/*
 * Exercises the SQLite store of rendered diffs, from the key and the folder to lookup, replacement
 * and expiry. The fixture opens a new database in a temporary folder, and its tests go through the
 * store and lookup functions but use raw SQL to plant damaged values or move times back. What ties
 * them together is the `seen` column: a hit refreshes it, a damaged entry leaves it alone, and
 * pruning goes by it. The remaining tests need no fixture, as they compare keys or steer the
 * opening through environment variables.
 */
#include "cache/diff_cache.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/clock.hpp"
#include "cache/record.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace drevik::cache {
namespace {

// The row has one side only and the run sets its colour and both flags, so a round trip covers
// nested records as well as an absent optional.
model::FileDiff sample_diff() {
  model::FileDiff diff;
  diff.path = "src/main.rs";
  diff.status = model::ChangeStatus::Modified;
  diff.language = "Rust";
  diff.rows = {model::DiffRow{
      model::RowSide{1, true, {model::StyledRun{"fn main() {}", model::Rgb{9, 8, 7}, true, true}}},
      std::nullopt}};
  diff.hunks = {model::DiffHunk{0, 1, "v2:00", {"v2:11"}}};
  return diff;
}

// Reads the time by SQL because a lookup would refresh the very value being asked for. The key
// must exist.
std::int64_t seen_of(DiffCache& cache, std::string_view key) {
  auto select = cache.connection.prepare("SELECT seen FROM diffs WHERE key = ?1");
  EXPECT_TRUE(select.has_value());
  select->bind_text(1, key);
  auto row = select->step();
  EXPECT_TRUE(row.has_value() && *row);
  return select->column_int64(0);
}

// The value is pasted in as SQL, unquoted, so the caller picks its SQLite type: x'00' makes a BLOB
// and 'a' a text. A `seen` of 0 lets a test tell whether a later call touched the row.
void put_raw(DiffCache& cache, std::string_view key, std::string_view sql_value) {
  auto done = cache.connection.execute(fmt::format(
      "INSERT OR REPLACE INTO diffs (key, bytes, seen) VALUES ('{}', {}, 0)", key, sql_value));
  ASSERT_TRUE(done.has_value()) << done.error().one_line();
}

class DiffCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_cache_db(dir_.path() / "diffs.db");
    ASSERT_TRUE(opened.has_value()) << opened.error().one_line();
    cache_ = *opened;
  }

  // Members are destroyed in reverse order, so the folder is declared first to outlive the hold on
  // the database inside it.
  test::TempDir dir_;
  std::shared_ptr<DiffCache> cache_;
};

TEST_F(DiffCacheTest, StoredDiffsAreFoundAndTouched) {
  EXPECT_FALSE(cache_lookup(*cache_, "absent").has_value());
  cache_store(*cache_, "k", sample_diff());
  // Setting the time back to 0 means that only the lookups below can have brought it up to the
  // present.
  ASSERT_TRUE(cache_->connection.execute("UPDATE diffs SET seen = 0").has_value());
  const auto before = unix_now();
  // The second round shows that the first hit, which writes to the row, left the entry readable.
  for (int i = 0; i < 2; ++i) {
    auto found = cache_lookup(*cache_, "k");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, sample_diff());
  }
  EXPECT_GE(seen_of(*cache_, "k"), before);
  // A store under the same key replaces the entry.
  auto changed = sample_diff();
  changed.note = "no textual changes";
  cache_store(*cache_, "k", changed);
  EXPECT_EQ(cache_lookup(*cache_, "k"), changed);
}

TEST_F(DiffCacheTest, DamagedEntriesAreMissesUntilReplaced) {
  const std::string good = encode_file_diff(sample_diff());
  std::string hex;
  // Everything but the last byte is written as hex, so the entry breaks off just before its end.
  // The cast keeps bytes from 0x80 up positive, which gives exactly two digits for each.
  for (const char c : good.substr(0, good.size() - 1)) {
    hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
  }
  const std::pair<const char*, std::string> damaged[] = {
      {"cut short", "x'" + hex + "'"},
      {"unknown option tag", "x'016102'"},
      {"invalid UTF-8", "x'01ff'"},
      {"a text, not a BLOB", "'" +
                                 std::string("\x01"
                                             "a") +
                                 "'"},
      {"an empty BLOB", "x''"},
  };
  for (const auto& [what, value] : damaged) {
    put_raw(*cache_, "k", value);
    EXPECT_FALSE(cache_lookup(*cache_, "k").has_value()) << what;
    // A damaged entry is not touched, so it goes on ageing towards the prune unless a store
    // replaces it.
    EXPECT_EQ(seen_of(*cache_, "k"), 0) << what;
    cache_store(*cache_, "k", sample_diff());
    EXPECT_EQ(cache_lookup(*cache_, "k"), sample_diff()) << what;
  }
}

TEST_F(DiffCacheTest, PruneKeepsEntriesSeenWithinThirtyDays) {
  // Thirty days are 30 * 86400 = 2592000 seconds. An entry seen exactly that long ago stays and
  // one a second older goes; passing the time in makes this edge exact.
  const std::int64_t now = 10'000'000;
  put_raw(*cache_, "kept", "x'00'");
  put_raw(*cache_, "gone", "x'00'");
  ASSERT_TRUE(
      cache_->connection
          .execute(fmt::format("UPDATE diffs SET seen = CASE key WHEN 'kept' THEN {} ELSE {} END",
                               now - 2592000, now - 2592001))
          .has_value());
  ASSERT_TRUE(prune_cache(cache_->connection, now).has_value());
  // All remaining keys come back joined in one row, so a surviving 'gone' would show in the text.
  auto select = cache_->connection.prepare("SELECT group_concat(key) FROM diffs");
  ASSERT_TRUE(select.has_value() && select->step().value_or(false));
  EXPECT_EQ(select->column_text(0), "kept");
}

// A setting left out of the key would let a lookup return a diff rendered under another setting.
// The fixed digests also catch a change in the order or width of the hashed fields, which would
// orphan every stored entry.
TEST(DiffCacheKey, CoversEveryRenderingSetting) {
  // BLAKE3 of v2:abc\0line\0Monokai\0\0 07 00*7 \0 a0 0f 00*6, and the same with "Rust". The
  // 07 is the version of the rendering rules: keys of version 6 (617d666a..., d7339b1a...) held
  // diffs that did not say which lines of a mixed side end in CRLF; keys of version 5
  // (221db289..., 11d8247a...)
  // held diffs cut at 20,000 rows that did not say they were cut; keys of version 4
  // (b07aec46..., 96840c8e...) diffs that noted a missing difft on every text file; keys of
  // version 3 (ccb5ed02..., 0016727b...) diffs that called a text side binary for one byte that
  // is not UTF-8.
  EXPECT_EQ(diff_cache_key("v2:abc", "line", "Monokai", std::nullopt, 4000),
            "be68f1ff463af79910cf8fe9236d10ba");
  EXPECT_EQ(diff_cache_key("v2:abc", "line", "Monokai", "Rust", 4000),
            "c3ef82f1d411217fa623b8f85e078215");
  const auto base = diff_cache_key("v2:abc", "line", "Monokai", std::nullopt, 4000);
  // An empty language and no language hash alike, so they share an entry.
  EXPECT_EQ(diff_cache_key("v2:abc", "line", "Monokai", "", 4000), base);
  // Each key differs from the base in a single argument, so a collision points at the one that was
  // not hashed.
  for (const auto& other : {diff_cache_key("v2:abd", "line", "Monokai", std::nullopt, 4000),
                            diff_cache_key("v2:abc", "difft", "Monokai", std::nullopt, 4000),
                            diff_cache_key("v2:abc", "line", "Nord", std::nullopt, 4000),
                            diff_cache_key("v2:abc", "line", "Monokai", std::nullopt, 4001)}) {
    EXPECT_NE(other, base);
  }
}

TEST(OpenCache, FindsItsFolderAndMakesItPrivate) {
  test::TempDir home;
  const std::string root = home.path().string();
  struct Case {
    const char* what;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string folder;  // relative to the temporary folder; empty when the open must fail
  };
  const Case cases[] = {
      {"XDG_CACHE_HOME", root + "/xdg", root + "/home", "xdg/drevik"},
      {"empty XDG_CACHE_HOME", "", root + "/home", "home/.cache/drevik"},
      {"relative XDG_CACHE_HOME", "rel", root + "/home", "home/.cache/drevik"},
      {"only HOME", std::nullopt, root + "/home", "home/.cache/drevik"},
      {"empty HOME", std::nullopt, "", ""},
      {"neither", std::nullopt, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    // The cases share one temporary folder, so the third and fourth reopen the database that the
    // second one made.
    test::ScopedEnv env{{"XDG_CACHE_HOME", c.xdg}, {"HOME", c.home}};
    auto cache = open_cache();
    if (c.folder.empty()) {
      ASSERT_FALSE(cache.has_value()) << c.what;
      EXPECT_EQ(cache.error().message,
                "neither XDG_CACHE_HOME nor HOME is set, so there is nowhere to cache");
      continue;
    }
    ASSERT_TRUE(cache.has_value()) << c.what << ": " << cache.error().one_line();
    const auto folder = home.path() / c.folder;
    EXPECT_TRUE(std::filesystem::exists(folder / "diffs.db")) << c.what;
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions, which must give access to the
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u) << c.what;
  }
}

TEST(OpenCache, ReportsAFolderThatCannotBeMade) {
  test::TempDir home;
  // A plain file in the parent's place makes the folder impossible to create even for root, whom
  // permission bits would not stop.
  home.write("blocker", "a file where a folder should be");
  test::ScopedEnv env{{"XDG_CACHE_HOME", (home.path() / "blocker").string()}};
  auto cache = open_cache();
  ASSERT_FALSE(cache.has_value());
  EXPECT_EQ(cache.error().message, "could not create " + (home.path() / "blocker/drevik").string());
  // The message names the folder, while the reason for the failure is kept apart as its one cause.
  EXPECT_EQ(cache.error().causes.size(), 1u);
}

}  // namespace
}  // namespace drevik::cache
