/*
 * Keeps progress in the SQLite file `progress.db`: marks, remarks, trust rows, unsent drafts and
 * the commits a scope stood for. Opening it for writing creates the folder, opens the store with
 * the tables declared here and prunes rows by their `seen` time; opening it read-only does none of
 * this. The free functions work on a `Connection` passed in by the caller and group changes that
 * belong together in one transaction. `NotebookStore` calls them with the notebook's lock held,
 * and a notebook that began read-only can later have a writable connection put in its place.
 */
#include "cache/notebook.hpp"

#include <array>
#include <limits>

#include <sqlite3.h>

#include "base/clock.hpp"
#include "base/dirs.hpp"
#include "base/utf8.hpp"
#include "cache/store.hpp"
#include "log/log.hpp"

namespace drevik::cache {

namespace {

// 90 days are 7,776,000 seconds. `prune_progress` subtracts this from the current time, so it must
// stay in the unit of `unix_now` and the `seen` columns.
constexpr std::int64_t max_unseen_seconds = 90 * 24 * 60 * 60;

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// SQL below names these columns as plain text: renaming one here means changing the statements
// that use it too. `marks` and `trust` have a text primary key, which their `ON CONFLICT (key)`
// upserts need; `drafts` and `origins` have no key, so they are replaced by a delete and an
// insert.
const std::array<TableSpec, 5>& progress_tables() {
  static const std::array<TableSpec, 5> tables{
      TableSpec{"marks",
                {{"key", "TEXT PRIMARY KEY"},
                 {"kind", "TEXT NOT NULL DEFAULT ''"},
                 {"repo", "TEXT NOT NULL DEFAULT ''"},
                 {"seen", "INTEGER NOT NULL DEFAULT 0"}},
                {{"marks_seen", "seen"}},
                1},
      TableSpec{"notes",
                {{"row", "INTEGER PRIMARY KEY"},
                 {"scope", "TEXT NOT NULL DEFAULT ''"},
                 {"ident", "TEXT NOT NULL DEFAULT ''"},
                 {"path", "TEXT"},
                 {"side", "TEXT"},
                 {"start", "INTEGER NOT NULL DEFAULT 0"},
                 {"finish", "INTEGER NOT NULL DEFAULT 0"},
                 {"quoted", "TEXT NOT NULL DEFAULT ''"},
                 {"body", "TEXT NOT NULL DEFAULT ''"},
                 {"repo", "TEXT NOT NULL DEFAULT ''"},
                 {"seen", "INTEGER NOT NULL DEFAULT 0"},
                 {"sent", "TEXT"}},
                {{"notes_scope", "scope"}},
                1},
      TableSpec{"trust",
                {{"key", "TEXT PRIMARY KEY"},
                 {"path", "TEXT NOT NULL DEFAULT ''"},
                 {"repo", "TEXT NOT NULL DEFAULT ''"},
                 {"seen", "INTEGER NOT NULL DEFAULT 0"}},
                {{"trust_seen", "seen"}},
                1},
      // What a review had written and not sent yet: its summary, its decision and its drafts.
      // A table of its own, so that a build that does not know it leaves it alone.
      TableSpec{"drafts",
                {{"scope", "TEXT NOT NULL DEFAULT ''"},
                 {"kind", "TEXT NOT NULL DEFAULT ''"},
                 {"path", "TEXT NOT NULL DEFAULT ''"},
                 {"start", "INTEGER NOT NULL DEFAULT 0"},
                 {"finish", "INTEGER NOT NULL DEFAULT 0"},
                 {"ident", "TEXT NOT NULL DEFAULT ''"},
                 {"body", "TEXT NOT NULL DEFAULT ''"},
                 {"repo", "TEXT NOT NULL DEFAULT ''"},
                 {"seen", "INTEGER NOT NULL DEFAULT 0"}},
                {{"drafts_scope", "scope"}},
                1},
      // What each scope stood for, a row per commit in order: a scope whose commits were
      // rewritten is found again through them. A table of its own, as `drafts` is.
      TableSpec{"origins",
                {{"scope", "TEXT NOT NULL DEFAULT ''"},
                 {"position", "INTEGER NOT NULL DEFAULT 0"},
                 {"id", "TEXT NOT NULL DEFAULT ''"},
                 {"short_id", "TEXT NOT NULL DEFAULT ''"},
                 {"subject", "TEXT NOT NULL DEFAULT ''"},
                 {"range", "TEXT NOT NULL DEFAULT ''"},
                 {"repo", "TEXT NOT NULL DEFAULT ''"},
                 {"seen", "INTEGER NOT NULL DEFAULT 0"}},
                {{"origins_scope", "scope"}},
                1},
  };
  return tables;
}

// Runs `body` inside a deferred transaction: committed when it succeeds, rolled back when it
// or the commit fails.
template <class Body>
Result<void> in_transaction(Connection& db, Body&& body) {
  // Deferred takes no lock until the first statement that reads or writes, so a busy database
  // shows up inside `body` or at the commit rather than here. SQLite does not nest transactions:
  // `body` must not begin one of its own.
  if (auto begun = db.execute("BEGIN DEFERRED"); !begun) {
    return begun;
  }
  Result<void> outcome = body();
  if (outcome) {
    outcome = db.execute("COMMIT");
  }
  // Covers a failed commit as well: SQLite can leave the transaction open then, and the next
  // `BEGIN` on this connection would fail. The rollback's own result is dropped so that the caller
  // gets the first error.
  if (!outcome) {
    (void)db.execute("ROLLBACK");
  }
  return outcome;
}

// `sql` must take the time as its parameter 1; it serves both the prune limit and the new `seen`
// value.
Result<void> run_with_time(Connection& db, std::string_view sql, std::int64_t time) {
  auto statement = db.prepare(sql);
  if (!statement) {
    return fail(std::move(statement.error()));
  }
  statement->bind_int64(1, time);
  return statement->run();
}

Result<std::uint32_t> line_column(const Statement& row, int column, std::string_view name) {
  if (row.column_type(column) != SQLITE_INTEGER) {
    return fail("a stored remark's {} is not a whole number", name);
  }
  const std::int64_t value = row.column_int64(column);
  if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) {
    return fail("a stored remark's {} is {}, outside 0 to 4294967295", name, value);
  }
  return static_cast<std::uint32_t>(value);
}

// Without the type check SQLite would convert a number or a NULL to text, and a damaged row would
// pass for a good one.
Result<std::string> text_column(const Statement& row, int column, std::string_view name) {
  if (row.column_type(column) != SQLITE_TEXT) {
    return fail("a stored remark's {} is not text", name);
  }
  return row.column_text(column);
}

// NULL gives an empty optional, while a stored empty string stays a present, empty value; the two
// are not merged.
Result<std::optional<std::string>> optional_text(const Statement& row, int column,
                                                 std::string_view name) {
  if (row.column_type(column) == SQLITE_NULL) {
    return std::optional<std::string>();
  }
  return text_column(row, column, name);
}

// The columns of `notes` that `read_note_row` reads, in its order.
constexpr std::string_view note_columns =
    "SELECT scope, ident, path, side, start, finish, quoted, body, sent FROM notes";

// The column numbers follow `note_columns`, so a column added to the select must be added here at
// the same position. A bad column does not stop the reading: the others are still tried, and the
// row fails as a whole at the end.
Result<NoteRow> read_note_row(const Statement& row) {
  NoteRow note;
  Error error;
  bool failed = false;
  const auto take = [&](auto&& read, auto& into) {
    auto value = read;
    if (!value) {
      // Only the first error is kept. With both `start` and `quoted` unreadable, the message names
      // `start`.
      if (!failed) {
        error = std::move(value.error());
      }
      failed = true;
    } else {
      into = std::move(*value);
    }
  };
  take(text_column(row, 0, "scope"), note.scope);
  take(text_column(row, 1, "ident"), note.ident);
  take(optional_text(row, 2, "path"), note.path);
  take(optional_text(row, 3, "side"), note.side);
  take(line_column(row, 4, "start"), note.start);
  take(line_column(row, 5, "finish"), note.finish);
  take(text_column(row, 6, "quoted"), note.quoted);
  take(text_column(row, 7, "body"), note.body);
  take(optional_text(row, 8, "sent"), note.sent);
  if (failed) {
    return fail(std::move(error));
  }
  return note;
}

// Reads every row the statement yields; a row that cannot be read is kept aside with the scope
// and ident it names, so that its scope is never written over.
Result<StoredNotes> read_note_rows(Statement& select) {
  StoredNotes notes;
  while (true) {
    auto row = select.step();
    if (!row) {
      return fail(std::move(row.error()));
    }
    if (!*row) {
      return notes;
    }
    auto note = read_note_row(select);
    if (note) {
      notes.rows.push_back(std::move(*note));
    } else {
      // The select still stands on the bad row, so its first two columns can be read without the
      // type check; this must happen before the next step. The row does not end the loop, so one
      // bad remark does not hide the others.
      notes.unread.push_back(
          UnreadNote{select.column_text(0), select.column_text(1), note.error().one_line()});
    }
  }
}

// Matches on the body as well as the ident, so a remark whose text was changed after it was sent
// does not get the stamp. `sent IS NULL` keeps the time of the first delivery when the same remark
// is reported twice. A remark that matches no row is no error. Runs in the caller's transaction.
Result<void> stamp_sent(Connection& db, std::string_view repo, std::span<const SentNote> notes) {
  auto stamp = db.prepare(
      "UPDATE notes SET sent = strftime('%Y-%m-%dT%H:%M:%SZ', 'now') "
      "WHERE repo = ?1 AND ident = ?2 AND body = ?3 AND sent IS NULL");
  if (!stamp) {
    return fail(std::move(stamp.error()));
  }
  for (const auto& note : notes) {
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the reset
    // comes before the binds on each round.
    stamp->reset();
    stamp->bind_text(1, repo).bind_text(2, note.ident).bind_text(3, note.body);
    if (auto done = stamp->run(); !done) {
      return done;
    }
  }
  return {};
}

// A scope without drafts deletes nothing and counts as success. The caller provides the
// transaction that makes the deletes one change.
Result<void> remove_drafts(Connection& db, std::span<const std::string> scopes) {
  auto remove = db.prepare("DELETE FROM drafts WHERE scope = ?1");
  if (!remove) {
    return fail(std::move(remove.error()));
  }
  for (const auto& scope : scopes) {
    remove->reset();
    remove->bind_text(1, scope);
    if (auto done = remove->run(); !done) {
      return done;
    }
  }
  return {};
}

}  // namespace

// These words are what the `kind` column of `marks` holds, so changing one leaves rows already
// stored under the old word.
std::string_view mark_kind_text(MarkKind kind) {
  switch (kind) {
    case MarkKind::Commit:
      return "commit";
    case MarkKind::Message:
      return "message";
    case MarkKind::File:
      return "file";
    case MarkKind::Hunk:
      return "hunk";
    case MarkKind::Line:
      return "line";
  }
  // Reached only by a value that is none of the enumerators; it is stored as a file mark.
  return "file";
}

// The folder has to exist before the database is opened, since SQLite creates a missing file but
// not its folders.
Result<Connection> open_progress_store() {
  const auto dir = program_dir("XDG_STATE_HOME", ".local/state/drevik");
  if (!dir) {
    return fail("neither XDG_STATE_HOME nor HOME is set, so there is nowhere to keep progress");
  }
  if (auto made = create_private_dirs(*dir); !made) {
    return fail(std::move(made.error()));
  }
  return open_progress_db(*dir / "progress.db");
}

// Opens what is there without creating the folder or the file, and without pruning, so rows past
// the 90 days can still turn up in what is read.
Result<Connection> open_progress_store_read_only() {
  const auto dir = program_dir("XDG_STATE_HOME", ".local/state/drevik");
  if (!dir) {
    return fail("neither XDG_STATE_HOME nor HOME is set, so there is nowhere to keep progress");
  }
  const auto path = *dir / "progress.db";
  std::error_code error;
  // The overload with an error code does not throw: a path that cannot be looked at is reported
  // like a missing file.
  if (!std::filesystem::is_regular_file(path, error)) {
    return fail("there is no {} to read", path_text(path));
  }
  // A folder that cannot be written cannot hold the write-ahead log's index either: then the
  // file is read as it lies, as nothing else can change it there.
  Result<Connection> read = fail("not opened");
  // The order matters. `immutable=1` makes SQLite skip locks and the write-ahead log, so it would
  // miss changes still in the log; it is tried only after `mode=ro` has failed.
  for (const std::string_view query : {"mode=ro", "immutable=1"}) {
    read = Connection::open_read_only(path, query);
    if (read) {
      // SQLite reads the file lazily, so an open can succeed on a file that cannot be read.
      // Counting the remarks forces a real read and also fails when the `notes` table is missing;
      // the next query is then tried.
      if (auto probe = read->execute("SELECT count(*) FROM notes"); probe) {
        // From here on a lock held by another connection is waited for up to 5000 milliseconds
        // before a statement fails as busy.
        sqlite3_busy_timeout(read->raw(), 5000);
        return read;
      } else {
        read = fail(std::move(probe.error()));
      }
    }
  }
  // Both ways failed; the error is that of the last one, `immutable=1`.
  return read;
}

// A failed prune fails the opening too, so a caller that gets a connection knows the old rows are
// gone.
Result<Connection> open_progress_db(const std::filesystem::path& path) {
  auto db = open_store(path, progress_tables());
  if (!db) {
    return db;
  }
  if (auto pruned = prune_progress(*db, unix_now()); !pruned) {
    return fail(std::move(pruned.error()));
  }
  return db;
}

// The comparison is strict: with `now` at 10,000,000 the limit is 2,224,000, so a row seen at
// 2,224,000 stays and one seen at 2,223,999 goes. `origins` must come last, as its condition looks
// at the remarks and drafts left after their own pruning. There is no transaction here, so a
// failure can leave the earlier deletes done.
Result<void> prune_progress(Connection& db, std::int64_t now) {
  const std::int64_t oldest = now - max_unseen_seconds;
  for (const auto* sql :
       {"DELETE FROM marks WHERE seen < ?1", "DELETE FROM notes WHERE seen < ?1",
        "DELETE FROM trust WHERE seen < ?1", "DELETE FROM drafts WHERE seen < ?1",
        // What a scope stood for lasts as long as a row under it.
        "DELETE FROM origins WHERE seen < ?1 AND scope NOT IN (SELECT scope FROM notes) "
        "AND scope NOT IN (SELECT scope FROM drafts)"}) {
    if (auto done = run_with_time(db, sql, oldest); !done) {
      return done;
    }
  }
  return {};
}

// Turning a mark off deletes its row, and a key that is not stored is no error. Turning on a mark
// that exists renews `seen` and `repo` but leaves the stored `kind` as it was.
Result<void> set_mark(Connection& db, std::string_view key, MarkKind kind, std::string_view repo,
                      bool on) {
  if (!on) {
    auto remove = db.prepare("DELETE FROM marks WHERE key = ?1");
    if (!remove) {
      return fail(std::move(remove.error()));
    }
    remove->bind_text(1, key);
    return remove->run();
  }
  auto upsert = db.prepare(
      "INSERT INTO marks (key, kind, repo, seen) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (key) DO UPDATE SET seen = excluded.seen, repo = excluded.repo");
  if (!upsert) {
    return fail(std::move(upsert.error()));
  }
  upsert->bind_text(1, key)
      .bind_text(2, mark_kind_text(kind))
      .bind_text(3, repo)
      .bind_int64(4, unix_now());
  return upsert->run();
}

// All changes are stored or none. They are applied in order, so when a key appears twice the later
// change wins.
Result<void> set_marks(Connection& db, std::span<const MarkChange> changes, std::string_view repo) {
  return in_transaction(db, [&]() -> Result<void> {
    for (const auto& change : changes) {
      if (auto done = set_mark(db, change.key, change.kind, repo, change.on); !done) {
        return done;
      }
    }
    return {};
  });
}

Result<std::unordered_set<std::string>> read_mark_keys(Connection& db) {
  auto select = db.prepare("SELECT key FROM marks");
  if (!select) {
    return fail(std::move(select.error()));
  }
  std::unordered_set<std::string> keys;
  while (true) {
    auto row = select->step();
    if (!row) {
      return fail(std::move(row.error()));
    }
    if (!*row) {
      return keys;
    }
    keys.insert(select->column_text(0));
  }
}

// Keys without a mark update nothing and are no error. The keys share one time but no transaction
// is begun here, so a failure part-way can leave the earlier ones renewed.
Result<void> touch_marks(Connection& db, std::span<const std::string> keys) {
  auto touch = db.prepare("UPDATE marks SET seen = ?1 WHERE key = ?2");
  if (!touch) {
    return fail(std::move(touch.error()));
  }
  const std::int64_t now = unix_now();
  for (const auto& key : keys) {
    touch->reset();
    touch->bind_int64(1, now).bind_text(2, key);
    if (auto done = touch->run(); !done) {
      return done;
    }
  }
  return {};
}

// Reads the remarks of all scopes and then renews `seen` on the whole table, including rows that
// could not be read. On a read-only connection that update fails and is logged, and the remarks
// are still returned. The inner block destroys the select before the update runs.
Result<StoredNotes> read_notes(Connection& db) {
  Result<StoredNotes> notes;
  {
    auto select = db.prepare(note_columns);
    if (!select) {
      return fail(std::move(select.error()));
    }
    notes = read_note_rows(*select);
    if (!notes) {
      return notes;
    }
  }
  // Remarks read back are shown again, so they count as seen: otherwise a remark that is
  // shown in every run would still be pruned 90 days after it was last saved. The remarks
  // were read all the same, so a failure here is only logged.
  if (auto touched = run_with_time(db, "UPDATE notes SET seen = ?1", unix_now()); !touched) {
    log::log_line("notebook: could not mark the stored remarks as seen: {}",
                  touched.error().one_line());
  }
  return notes;
}

// Unlike `read_notes`, this leaves `seen` alone, so reading one scope does not put off its
// pruning.
Result<StoredNotes> read_scope_notes(Connection& db, std::string_view scope) {
  auto select = db.prepare(fmt::format("{} WHERE scope = ?1", note_columns));
  if (!select) {
    return fail(std::move(select.error()));
  }
  select->bind_text(1, scope);
  return read_note_rows(*select);
}

// Replaces what the scope holds, so `rows` must be its full list; an empty list clears it. Rows
// are written under the `scope` argument, not their own `scope` field. `sent` is written back from
// the row, so a caller that drops it loses the delivery time.
Result<void> save_scope_notes(Connection& db, std::string_view scope, std::string_view repo,
                              std::span<const NoteRow> rows) {
  // One transaction, so a failure half-way never loses the remarks that were stored before.
  return in_transaction(db, [&]() -> Result<void> {
    // This also deletes rows that `read_note_rows` could not read, which is why it reports their
    // scopes: a caller has to check `unread` before saving over one.
    auto remove = db.prepare("DELETE FROM notes WHERE scope = ?1");
    if (!remove) {
      return fail(std::move(remove.error()));
    }
    remove->bind_text(1, scope);
    if (auto done = remove->run(); !done) {
      return done;
    }
    auto insert = db.prepare(
        "INSERT INTO notes (scope, ident, path, side, start, finish, quoted, body, repo, seen, "
        "sent) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    if (!insert) {
      return fail(std::move(insert.error()));
    }
    const std::int64_t now = unix_now();
    for (const auto& row : rows) {
      insert->reset();
      insert->bind_text(1, scope)
          .bind_text(2, row.ident)
          .bind_optional_text(3, row.path)
          .bind_optional_text(4, row.side)
          .bind_int64(5, row.start)
          .bind_int64(6, row.finish)
          .bind_text(7, row.quoted)
          .bind_text(8, row.body)
          .bind_text(9, repo)
          .bind_int64(10, now)
          .bind_optional_text(11, row.sent);
      if (auto done = insert->run(); !done) {
        return done;
      }
    }
    return {};
  });
}

Result<void> mark_notes_sent(Connection& db, std::string_view repo,
                             std::span<const SentNote> notes) {
  return in_transaction(db, [&] { return stamp_sent(db, repo, notes); });
}

// Stamps the remarks and deletes the drafts of `kept_scopes` in one transaction, so a failure
// cannot leave remarks marked as sent while the drafts they came with are still waiting.
Result<void> note_review_delivered(Connection& db, std::string_view repo,
                                   std::span<const SentNote> notes,
                                   std::span<const std::string> kept_scopes) {
  return in_transaction(db, [&]() -> Result<void> {
    if (auto stamped = stamp_sent(db, repo, notes); !stamped) {
      return stamped;
    }
    return remove_drafts(db, kept_scopes);
  });
}

// Ordered by rowid, so drafts come back in the order they were last saved.
Result<std::vector<DraftRow>> read_drafts(Connection& db) {
  auto select =
      db.prepare("SELECT scope, kind, path, start, finish, ident, body FROM drafts ORDER BY rowid");
  if (!select) {
    return fail(std::move(select.error()));
  }
  std::vector<DraftRow> rows;
  while (true) {
    auto row = select->step();
    if (!row) {
      return fail(std::move(row.error()));
    }
    if (!*row) {
      return rows;
    }
    auto start = line_column(*select, 3, "start");
    auto finish = line_column(*select, 4, "finish");
    // A draft whose line numbers cannot be read is left out without an error; its row stays in the
    // table.
    if (!start || !finish) {
      continue;
    }
    rows.push_back(DraftRow{select->column_text(0), select->column_text(1), select->column_text(2),
                            *start, *finish, select->column_text(5), select->column_text(6)});
  }
}

namespace {

// A kept row's place, as the condition of a statement on its first six parameters.
constexpr std::string_view draft_place =
    "scope = ?1 AND kind = ?2 AND path = ?3 AND start = ?4 AND finish = ?5 AND ident = ?6";

// Binds the place of `row` to the first six parameters.
Statement& bind_place(Statement& statement, const DraftRow& row) {
  // The numbers must match `draft_place` and the first six columns of the insert in
  // `replace_draft`. Returning the statement lets that insert go on binding from parameter 7.
  return statement.bind_text(1, row.scope)
      .bind_text(2, row.kind)
      .bind_text(3, row.path)
      .bind_int64(4, row.start)
      .bind_int64(5, row.finish)
      .bind_text(6, row.ident);
}

// Replaces the row at the place of `row`, inside the caller's transaction.
Result<void> replace_draft(Connection& db, const DraftRow& row, std::string_view repo) {
  // The table has no unique key for an upsert to meet, so the old row is deleted first. The new
  // row gets the highest rowid, which moves an edited draft to the end of `read_drafts`.
  auto remove = db.prepare(fmt::format("DELETE FROM drafts WHERE {}", draft_place));
  if (!remove) {
    return fail(std::move(remove.error()));
  }
  bind_place(*remove, row);
  // Two cases leave here: a failed delete returns its error, and an empty body returns success
  // with the row gone. Saving an empty draft is thus how a single draft is removed.
  if (auto done = remove->run(); !done || row.body.empty()) {
    return done;
  }
  auto insert = db.prepare(
      "INSERT INTO drafts (scope, kind, path, start, finish, ident, body, repo, seen) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!insert) {
    return fail(std::move(insert.error()));
  }
  bind_place(*insert, row).bind_text(7, row.body).bind_text(8, repo).bind_int64(9, unix_now());
  return insert->run();
}

// The body kept at the place of `row`; empty when none is.
Result<std::string> draft_body_at(Connection& db, const DraftRow& row) {
  // The table itself does not forbid two rows at one place, so the newest is taken.
  auto select = db.prepare(
      fmt::format("SELECT body FROM drafts WHERE {} ORDER BY rowid DESC LIMIT 1", draft_place));
  if (!select) {
    return fail(std::move(select.error()));
  }
  bind_place(*select, row);
  auto found = select->step();
  if (!found) {
    return fail(std::move(found.error()));
  }
  // No row and an empty body read the same, in line with `replace_draft`, which never stores an
  // empty one.
  return *found ? select->column_text(0) : std::string();
}

}  // namespace

// Overwrites whatever is stored at the place; `save_draft_over` is the variant that looks first.
Result<void> save_draft(Connection& db, const DraftRow& row, std::string_view repo) {
  return in_transaction(db, [&] { return replace_draft(db, row, repo); });
}

// Returns nothing when the draft was saved, or the stored body when it differs from what the
// caller expected; then nothing is written. `in_transaction` does not fit here because it begins
// deferred, which would let another connection write between the look and the write.
Result<std::optional<std::string>> save_draft_over(Connection& db, const DraftRow& row,
                                                   std::string_view repo,
                                                   std::string_view expected) {
  // Immediate: the look and the write are one, and no other window writes between them.
  if (auto begun = db.execute("BEGIN IMMEDIATE"); !begun) {
    return fail(std::move(begun.error()));
  }
  std::optional<std::string> held;
  Result<void> outcome = [&]() -> Result<void> {
    Result<std::string> body = draft_body_at(db, row);
    if (!body) {
      return fail(std::move(body.error()));
    }
    // With `expected` "a" and a new body "b": a stored "a" is replaced, a stored "b" is already
    // the wanted text and is written again, and a stored "c" is left alone and returned. An
    // `expected` of "" means no draft was there.
    if (*body != expected && *body != row.body) {
      held = std::move(*body);
      // A conflict counts as success here, so the transaction is committed without a change and
      // `held` carries the answer.
      return {};
    }
    return replace_draft(db, row, repo);
  }();
  if (outcome) {
    outcome = db.execute("COMMIT");
  }
  if (!outcome) {
    (void)db.execute("ROLLBACK");
    return fail(std::move(outcome.error()));
  }
  return held;
}

Result<void> clear_drafts(Connection& db, std::span<const std::string> scopes) {
  return in_transaction(db, [&] { return remove_drafts(db, scopes); });
}

Result<std::vector<ScopeOrigin>> read_origins(Connection& db) {
  auto select = db.prepare(
      "SELECT scope, repo, range, id, short_id, subject FROM origins ORDER BY scope, position");
  if (!select) {
    return fail(std::move(select.error()));
  }
  std::vector<ScopeOrigin> origins;
  while (true) {
    auto row = select->step();
    if (!row) {
      return fail(std::move(row.error()));
    }
    if (!*row) {
      return origins;
    }
    std::string scope = select->column_text(0);
    // Rows of one scope must arrive next to each other, which the `ORDER BY` ensures, since only
    // the last origin is compared. Rows A0, A1, B0 give two origins with two commits and one. Repo
    // and range are taken from the scope's first row.
    if (origins.empty() || origins.back().scope != scope) {
      origins.push_back(
          ScopeOrigin{std::move(scope), select->column_text(1), select->column_text(2), {}});
    }
    origins.back().commits.push_back(
        OriginCommit{select->column_text(3), select->column_text(4), select->column_text(5)});
  }
}

// Replaces the scope's rows as one change. An origin without commits leaves no row, so
// `read_origins` will not list it.
Result<void> save_origin(Connection& db, const ScopeOrigin& origin) {
  return in_transaction(db, [&]() -> Result<void> {
    auto remove = db.prepare("DELETE FROM origins WHERE scope = ?1");
    if (!remove) {
      return fail(std::move(remove.error()));
    }
    remove->bind_text(1, origin.scope);
    if (auto done = remove->run(); !done) {
      return done;
    }
    auto insert = db.prepare(
        "INSERT INTO origins (scope, position, id, short_id, subject, range, repo, seen) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!insert) {
      return fail(std::move(insert.error()));
    }
    const std::int64_t now = unix_now();
    // The index is stored as `position`, which is what brings the commits back in this order.
    for (std::size_t at = 0; at < origin.commits.size(); ++at) {
      const OriginCommit& commit = origin.commits[at];
      insert->reset();
      insert->bind_text(1, origin.scope)
          .bind_int64(2, static_cast<std::int64_t>(at))
          .bind_text(3, commit.id)
          .bind_text(4, commit.short_id)
          .bind_text(5, commit.subject)
          .bind_text(6, origin.range)
          .bind_text(7, origin.repo)
          .bind_int64(8, now);
      if (auto done = insert->run(); !done) {
        return done;
      }
    }
    return {};
  });
}

// Renews the row and tells whether the key is stored at all: SQLite counts matched rows even when
// the new value equals the old. The count belongs to the latest change on the connection, so it
// must be read before another statement writes.
Result<bool> touch_trust_row(Connection& db, std::string_view key) {
  auto touch = db.prepare("UPDATE trust SET seen = ?1 WHERE key = ?2");
  if (!touch) {
    return fail(std::move(touch.error()));
  }
  touch->bind_int64(1, unix_now()).bind_text(2, key);
  if (auto done = touch->run(); !done) {
    return fail(std::move(done.error()));
  }
  return db.changes() > 0;
}

// For a key already stored, `seen` and `path` are renewed but `repo` keeps its first value, the
// reverse of `set_mark`, which does renew `repo`.
Result<void> insert_trust_row(Connection& db, std::string_view key, std::string_view path,
                              std::string_view repo) {
  auto upsert = db.prepare(
      "INSERT INTO trust (key, path, repo, seen) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (key) DO UPDATE SET seen = excluded.seen, path = excluded.path");
  if (!upsert) {
    return fail(std::move(upsert.error()));
  }
  upsert->bind_text(1, key).bind_text(2, path).bind_text(3, repo).bind_int64(4, unix_now());
  return upsert->run();
}

Result<void> delete_trust_row(Connection& db, std::string_view key) {
  auto remove = db.prepare("DELETE FROM trust WHERE key = ?1");
  if (!remove) {
    return fail(std::move(remove.error()));
  }
  remove->bind_text(1, key);
  return remove->run();
}

void Notebook::become_writable(Connection db) {
  {
    // The connection is replaced under the same lock the store's methods hold while using it, so
    // none of them loses it in mid-call.
    auto held = lock();
    held.connection() = std::move(db);
  }
  // Cleared only after the swap, so a thread that finds the read-only state gone also finds the
  // writable connection. The block above has ended by now, so the two locks are not held together.
  const std::lock_guard lock(read_only_mutex_);
  read_only_.reset();
}

// The new connection is opened in full, pruning included, before the notebook is touched. If that
// fails, the read-only connection stays in use, the error is dropped and a later call can try
// again.
bool NotebookStore::reopen_for_writing() {
  if (!notebook_->read_only()) {
    return true;
  }
  auto db = open_progress_store();
  if (!db) {
    return false;
  }
  notebook_->become_writable(std::move(*db));
  return true;
}

Result<std::unordered_set<std::string>> NotebookStore::read_mark_keys() {
  auto held = notebook_->lock();
  // The `cache::` is needed here and in the methods below: the bare name would find the member
  // itself, not the free function.
  return cache::read_mark_keys(held.connection());
}

Result<StoredNotes> NotebookStore::read_notes() {
  auto held = notebook_->lock();
  return cache::read_notes(held.connection());
}

Result<StoredNotes> NotebookStore::read_scope_notes(std::string_view scope) {
  auto held = notebook_->lock();
  return cache::read_scope_notes(held.connection(), scope);
}

// The lock is held for the whole call because a transaction belongs to the connection: another
// thread's statements on it would become part of this one, and its `BEGIN` would fail.
Result<void> NotebookStore::set_marks(std::span<const MarkChange> changes, std::string_view repo) {
  auto held = notebook_->lock();
  return cache::set_marks(held.connection(), changes, repo);
}

Result<void> NotebookStore::touch_marks(std::span<const std::string> keys) {
  auto held = notebook_->lock();
  return cache::touch_marks(held.connection(), keys);
}

Result<void> NotebookStore::save_scope_notes(std::string_view scope, std::string_view repo,
                                             std::span<const NoteRow> rows) {
  auto held = notebook_->lock();
  return cache::save_scope_notes(held.connection(), scope, repo, rows);
}

Result<std::vector<DraftRow>> NotebookStore::read_drafts() {
  auto held = notebook_->lock();
  return cache::read_drafts(held.connection());
}

Result<void> NotebookStore::save_draft(const DraftRow& row, std::string_view repo) {
  auto held = notebook_->lock();
  return cache::save_draft(held.connection(), row, repo);
}

// The notebook's lock keeps out other threads that share this connection; the immediate
// transaction underneath keeps out writers on other connections.
Result<std::optional<std::string>> NotebookStore::save_draft_over(const DraftRow& row,
                                                                  std::string_view repo,
                                                                  std::string_view expected) {
  auto held = notebook_->lock();
  return cache::save_draft_over(held.connection(), row, repo, expected);
}

Result<void> NotebookStore::clear_drafts(std::span<const std::string> scopes) {
  auto held = notebook_->lock();
  return cache::clear_drafts(held.connection(), scopes);
}

Result<std::vector<ScopeOrigin>> NotebookStore::read_origins() {
  auto held = notebook_->lock();
  return cache::read_origins(held.connection());
}

Result<void> NotebookStore::save_origin(const ScopeOrigin& origin) {
  auto held = notebook_->lock();
  return cache::save_origin(held.connection(), origin);
}

}  // namespace drevik::cache
