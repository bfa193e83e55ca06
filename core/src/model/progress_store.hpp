#pragma once

// The progress store as the review model reaches it: the rows it keeps (read marks and remarks)
// and the narrow interface of the store, which the program fills with the SQLite file and the
// tests with a store of their own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "base/error.hpp"

namespace drevik::model {

/// The kind of a read mark, stored as its text.
enum class MarkKind { Commit, Message, File, Hunk, Line };

/// One mark to set (on) or clear.
struct MarkChange {
  std::string key;
  MarkKind kind = MarkKind::File;
  bool on = true;

  friend bool operator==(const MarkChange&, const MarkChange&) = default;
};

/// One stored remark as read from `notes`.
struct NoteRow {
  std::string scope;
  std::string ident;
  std::optional<std::string> path;
  std::optional<std::string> side;
  std::uint32_t start = 0;
  std::uint32_t finish = 0;
  std::string quoted;
  std::string body;
  /// The UTC time of its first sending, "%Y-%m-%dT%H:%M:%SZ"; absent until sent.
  std::optional<std::string> sent;

  friend bool operator==(const NoteRow&, const NoteRow&) = default;
};

/// A stored remark that could not be read: the scope and ident it names, and why.
struct UnreadNote {
  std::string scope;
  std::string ident;
  std::string reason;

  friend bool operator==(const UnreadNote&, const UnreadNote&) = default;
};

/// The stored remarks that could be read, and those that could not.
struct StoredNotes {
  std::vector<NoteRow> rows;
  std::vector<UnreadNote> unread;

  friend bool operator==(const StoredNotes&, const StoredNotes&) = default;
};

/// One kept text of a review that was not sent yet: the summary, the decision's word, or a
/// draft with its place, stored under the scope of its run as remarks are.
struct DraftRow {
  std::string scope;
  /// "summary", "decision", or the draft's place: "commits", "file", "old" or "new" lines.
  std::string kind;
  /// The file of a draft about a file or its lines; empty otherwise.
  std::string path;
  std::uint32_t start = 0;
  std::uint32_t finish = 0;
  /// The remark the draft edits; empty for a new one.
  std::string ident;
  std::string body;

  friend bool operator==(const DraftRow&, const DraftRow&) = default;
};

/// One commit of a scope as it was when the scope was written: enough to find the commit again
/// once it was rewritten and its content, and so the scope key, changed.
struct OriginCommit {
  /// The commit's identity as the profile gives it: a change id that outlives a rewrite, or a
  /// commit hash that does not.
  std::string id;
  std::string short_id;
  std::string subject;

  friend bool operator==(const OriginCommit&, const OriginCommit&) = default;
};

/// What a scope key stood for when rows were written under it: the commits of its run, in
/// order, and the range the review was given, in one repository.
struct ScopeOrigin {
  std::string scope;
  std::string repo;
  /// The revision range as the person gave it (or its default).
  std::string range;
  std::vector<OriginCommit> commits;

  friend bool operator==(const ScopeOrigin&, const ScopeOrigin&) = default;
};

/// The progress store: what a review reads when it starts and writes as the person works.
/// Failures are the store's own errors; the review shows them and goes on.
class ProgressStore {
 public:
  ProgressStore() = default;
  ProgressStore(const ProgressStore&) = delete;
  ProgressStore& operator=(const ProgressStore&) = delete;
  virtual ~ProgressStore() = default;

  /// Why nothing written is kept, for a store that can be read but not written; none when it
  /// keeps what it is given.
  [[nodiscard]] virtual std::optional<std::string> not_kept() const { return std::nullopt; }

  /// Tries once to take writes, for a store opened only to read (busy in another program's
  /// hands); true once it takes them. May wait as long as a busy write does.
  [[nodiscard]] virtual bool reopen_for_writing() { return !not_kept(); }

  /// Every key in `marks`, of every kind and repository.
  [[nodiscard]] virtual Result<std::unordered_set<std::string>> read_mark_keys() = 0;

  /// Every stored remark; a row that cannot be read is reported, not fatal.
  [[nodiscard]] virtual Result<StoredNotes> read_notes() = 0;

  /// The stored remarks of one scope as they are now.
  [[nodiscard]] virtual Result<StoredNotes> read_scope_notes(std::string_view scope) = 0;

  /// Applies every change in one transaction, all or nothing.
  [[nodiscard]] virtual Result<void> set_marks(std::span<const MarkChange> changes,
                                               std::string_view repo) = 0;

  /// Keeps those marks from being pruned.
  [[nodiscard]] virtual Result<void> touch_marks(std::span<const std::string> keys) = 0;

  /// Replaces the stored remarks of one scope with `rows`, all or nothing.
  [[nodiscard]] virtual Result<void> save_scope_notes(std::string_view scope, std::string_view repo,
                                                      std::span<const NoteRow> rows) = 0;

  /// Every kept summary, decision and draft. A store that keeps none has none.
  [[nodiscard]] virtual Result<std::vector<DraftRow>> read_drafts() { return {}; }

  /// Replaces the row at the place of `row` (its scope, kind, path, lines and ident); an
  /// empty body removes it.
  [[nodiscard]] virtual Result<void> save_draft(const DraftRow& row, std::string_view repo) {
    (void)row;
    (void)repo;
    return {};
  }

  /// Writes `row` as `save_draft` does when its place holds `expected` (empty: nothing) or the
  /// body of `row` already; otherwise writes nothing and returns the body the place holds, which
  /// another review wrote since. One transaction in a store that has them.
  [[nodiscard]] virtual Result<std::optional<std::string>> save_draft_over(
      const DraftRow& row, std::string_view repo, std::string_view expected) {
    auto rows = read_drafts();
    if (!rows) {
      return fail(std::move(rows.error()));
    }
    std::string held;
    for (const DraftRow& r : *rows) {
      if (std::tie(r.scope, r.kind, r.path, r.start, r.finish, r.ident) ==
          std::tie(row.scope, row.kind, row.path, row.start, row.finish, row.ident)) {
        held = r.body;
      }
    }
    if (held != expected && held != row.body) {
      return std::optional<std::string>(std::move(held));
    }
    if (auto saved = save_draft(row, repo); !saved) {
      return fail(std::move(saved.error()));
    }
    return std::optional<std::string>();
  }

  /// What every scope written stood for. A store that keeps none has none.
  [[nodiscard]] virtual Result<std::vector<ScopeOrigin>> read_origins() { return {}; }

  /// Keeps what the scope of `origin` stands for, replacing what was kept for it.
  [[nodiscard]] virtual Result<void> save_origin(const ScopeOrigin& origin) {
    (void)origin;
    return {};
  }

  /// Removes every kept row of those scopes: the review they belonged to was sent.
  [[nodiscard]] virtual Result<void> clear_drafts(std::span<const std::string> scopes) {
    (void)scopes;
    return {};
  }
};

}  // namespace drevik::model
