#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"
#include "cache/sqlite.hpp"
#include "model/progress_store.hpp"

namespace drevik::cache {

using model::DraftRow;
using model::MarkChange;
using model::MarkKind;
using model::NoteRow;
using model::OriginCommit;
using model::ScopeOrigin;
using model::StoredNotes;
using model::UnreadNote;

/// The stored text of a mark kind: "commit", "message", "file", "hunk" or "line".
[[nodiscard]] std::string_view mark_kind_text(MarkKind kind);

class Notebook;

/// The notebook's lock, held. While it lives no other thread reaches the store, and it is the
/// only way to the store's connection, so no call on the store can forget to lock. A compound
/// operation on the store (`config::load_config`, `config::save_config_file`, …) takes the held
/// lock as a parameter: its caller locks once around the whole operation, and the functions
/// below take `held.connection()`. Not reentrant: never lock twice on one thread.
class NotebookLock {
 public:
  [[nodiscard]] Connection& connection() { return *connection_; }

 private:
  friend class Notebook;
  NotebookLock(std::mutex& mutex, Connection& connection)
      : lock_(mutex), connection_(&connection) {}

  std::unique_lock<std::mutex> lock_;
  Connection* connection_;
};

/// The open progress store: one connection behind one mutex, shared by `main` and the window's
/// threads. Reached only through `lock()`.
class Notebook {
 public:
  /// `read_only`: why the connection can only read, when it was opened so.
  explicit Notebook(Connection db, std::optional<std::string> read_only = std::nullopt)
      : connection_(std::move(db)), read_only_(std::move(read_only)) {}

  /// Waits for the store and holds it until the returned lock is dropped.
  [[nodiscard]] NotebookLock lock() { return NotebookLock(mutex_, connection_); }

  /// Why the store was opened only to be read; none when it takes writes.
  [[nodiscard]] std::optional<std::string> read_only() const {
    const std::lock_guard lock(read_only_mutex_);
    return read_only_;
  }

  /// Puts a connection that takes writes in place of the one that only reads.
  void become_writable(Connection db);

 private:
  std::mutex mutex_;
  Connection connection_;
  /// Apart from `mutex_`, so that asking never waits for a store call, nor deadlocks in one.
  mutable std::mutex read_only_mutex_;
  std::optional<std::string> read_only_;
};

/// Opens `progress.db` in the state folder, creating the folder.
[[nodiscard]] Result<Connection> open_progress_store();

/// Opens `progress.db` in the state folder only to read it, as it stands: for a store that is
/// busy or on a folder that cannot be written, so that what was kept before still comes back.
[[nodiscard]] Result<Connection> open_progress_store_read_only();

/// Opens the progress store at `path` and prunes the rows unseen for 90 days.
[[nodiscard]] Result<Connection> open_progress_db(const std::filesystem::path& path);

/// Deletes the rows of `marks`, `notes` and `trust` whose `seen` is older than 90 days.
[[nodiscard]] Result<void> prune_progress(Connection& db, std::int64_t now);

/// Sets or clears one mark; an existing mark keeps its first kind.
[[nodiscard]] Result<void> set_mark(Connection& db, std::string_view key, MarkKind kind,
                                    std::string_view repo, bool on);

/// Applies every change in one transaction, all or nothing.
[[nodiscard]] Result<void> set_marks(Connection& db, std::span<const MarkChange> changes,
                                     std::string_view repo);

/// Every key in `marks`, of every kind and repository.
[[nodiscard]] Result<std::unordered_set<std::string>> read_mark_keys(Connection& db);

/// Sets `seen` of each of those marks to now; a key without a mark changes nothing.
[[nodiscard]] Result<void> touch_marks(Connection& db, std::span<const std::string> keys);

/// Every stored remark, row by row: a row that cannot be read is reported beside the others.
/// Reading them counts as seeing them.
[[nodiscard]] Result<StoredNotes> read_notes(Connection& db);

/// The stored remarks of one scope, row by row as `read_notes` reads them.
[[nodiscard]] Result<StoredNotes> read_scope_notes(Connection& db, std::string_view scope);

/// Replaces the stored remarks of one scope (of every repository) with `rows`, all or nothing.
[[nodiscard]] Result<void> save_scope_notes(Connection& db, std::string_view scope,
                                            std::string_view repo, std::span<const NoteRow> rows);

/// Every row of `drafts`; a row whose lines are not whole numbers in range is left out.
[[nodiscard]] Result<std::vector<DraftRow>> read_drafts(Connection& db);

/// Replaces the row at the place of `row`; an empty body only removes it. One transaction.
[[nodiscard]] Result<void> save_draft(Connection& db, const DraftRow& row, std::string_view repo);

/// Writes `row` as `save_draft` does when the place holds `expected` (empty: nothing) or the body
/// of `row` already, in one transaction; otherwise writes nothing and returns what it holds.
[[nodiscard]] Result<std::optional<std::string>> save_draft_over(Connection& db,
                                                                 const DraftRow& row,
                                                                 std::string_view repo,
                                                                 std::string_view expected);

/// Removes every row of `drafts` under those scopes, in one transaction.
[[nodiscard]] Result<void> clear_drafts(Connection& db, std::span<const std::string> scopes);

/// Every row of `origins`; a row whose commits cannot be read is left out.
[[nodiscard]] Result<std::vector<ScopeOrigin>> read_origins(Connection& db);

/// Replaces what is kept of the scope of `origin`.
[[nodiscard]] Result<void> save_origin(Connection& db, const ScopeOrigin& origin);

/// A remark as it was printed: its ident and its body.
struct SentNote {
  std::string ident;
  std::string body;

  friend bool operator==(const SentNote&, const SentNote&) = default;
};

/// Stamps the sending time on the not yet sent remarks of `repo` with the ident and the body
/// of a printed one. Idents alone are not enough: two reviews of one repository at once number
/// their remarks alike.
[[nodiscard]] Result<void> mark_notes_sent(Connection& db, std::string_view repo,
                                           std::span<const SentNote> notes);

/// After a review was delivered whole: stamps its remarks as `mark_notes_sent` does and removes
/// the kept texts of `kept_scopes`, in one transaction, so that the two never part.
[[nodiscard]] Result<void> note_review_delivered(Connection& db, std::string_view repo,
                                                 std::span<const SentNote> notes,
                                                 std::span<const std::string> kept_scopes);

/// Moves `seen` of the trust row of `key` to now; true when such a row exists.
[[nodiscard]] Result<bool> touch_trust_row(Connection& db, std::string_view key);

/// Inserts a trust row, or refreshes `seen` and `path` of the row that has the key.
[[nodiscard]] Result<void> insert_trust_row(Connection& db, std::string_view key,
                                            std::string_view path, std::string_view repo);

/// Deletes the trust row of `key`; a key without a row is not an error.
[[nodiscard]] Result<void> delete_trust_row(Connection& db, std::string_view key);

/// The notebook as the review model's progress store: each call holds the notebook's lock for
/// itself alone.
class NotebookStore final : public model::ProgressStore {
 public:
  explicit NotebookStore(std::shared_ptr<Notebook> notebook) : notebook_(std::move(notebook)) {}

  [[nodiscard]] std::optional<std::string> not_kept() const override {
    return notebook_->read_only();
  }

  [[nodiscard]] Result<std::unordered_set<std::string>> read_mark_keys() override;
  [[nodiscard]] Result<StoredNotes> read_notes() override;
  [[nodiscard]] Result<StoredNotes> read_scope_notes(std::string_view scope) override;
  [[nodiscard]] Result<void> set_marks(std::span<const MarkChange> changes,
                                       std::string_view repo) override;
  [[nodiscard]] Result<void> touch_marks(std::span<const std::string> keys) override;
  [[nodiscard]] Result<void> save_scope_notes(std::string_view scope, std::string_view repo,
                                              std::span<const NoteRow> rows) override;
  [[nodiscard]] Result<std::vector<DraftRow>> read_drafts() override;
  [[nodiscard]] Result<void> save_draft(const DraftRow& row, std::string_view repo) override;
  [[nodiscard]] Result<std::optional<std::string>> save_draft_over(
      const DraftRow& row, std::string_view repo, std::string_view expected) override;
  [[nodiscard]] Result<void> clear_drafts(std::span<const std::string> scopes) override;
  [[nodiscard]] Result<std::vector<ScopeOrigin>> read_origins() override;
  [[nodiscard]] Result<void> save_origin(const ScopeOrigin& origin) override;
  [[nodiscard]] bool reopen_for_writing() override;

 private:
  std::shared_ptr<Notebook> notebook_;
};

}  // namespace drevik::cache
