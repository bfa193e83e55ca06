#pragma once

// The read progress of one review: which identity keys were read, the keys known for the commits
// and for the files of each run, the remark rows stored before, and the store's failures as texts.
// Every tick asks at once for its write to the progress store, which the window carries out.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/commit.hpp"
#include "model/file_diff.hpp"
#include "model/progress_store.hpp"
#include "progress/writes.hpp"

namespace drevik::progress {

/// A set of identity-key texts.
using KeySet = std::unordered_set<std::string>;

/// One commit's keys. It is keyed once every file of the commit was keyed.
struct CommitProgress {
  /// None while the commit is not keyed.
  std::optional<std::string> commit_key;
  std::string message_key;
  /// One per changed file of the commit.
  std::vector<std::string> file_keys;
  /// Keying answered, but a file of the commit could not be keyed: it never gets a commit key.
  bool unkeyable = false;

  friend bool operator==(const CommitProgress&, const CommitProgress&) = default;
};

/// One keyed file under a run of commits.
struct FileKeyEntry {
  model::FileChange change;
  std::string file_key;
  /// Ascending.
  std::vector<std::uint64_t> line_ids;

  friend bool operator==(const FileKeyEntry&, const FileKeyEntry&) = default;
};

/// A run of commits: first and last position in the commit list, both included.
struct Span {
  std::size_t first = 0;
  std::size_t last = 0;

  friend auto operator<=>(const Span&, const Span&) = default;
};

/// A file of another run that shares lines with a hunk.
struct SharedFile {
  Span span;
  model::FileChange change;

  friend bool operator==(const SharedFile&, const SharedFile&) = default;
};

/// What a review knows of the stored remarks of one scope.
struct ScopeRecord {
  /// The rows as this review last read or wrote them.
  std::vector<model::NoteRow> stored;
  /// Why the scope's remarks are not stored as they stand in memory; none once they are.
  std::optional<std::string> failure;
  /// A stored row of the scope could not be read, so the scope is never written over.
  bool unreadable = false;
  /// The run the scope's remarks were brought in on; rows merged in from the store land on it.
  Span run;
  /// The rows of the writes asked for and not answered yet, and how many those are.
  std::vector<model::NoteRow> asked;
  std::size_t writes_out = 0;
  /// The rows of the last write asked for, while it is not answered.
  std::optional<std::vector<model::NoteRow>> last_asked;

  friend bool operator==(const ScopeRecord&, const ScopeRecord&) = default;
};

/// The read progress of a review in memory.
struct Progress {
  /// Written with every mark and remark: the resolved log's repository root; empty until then.
  std::string repo;
  /// One per commit of the commit list, in list order.
  std::vector<CommitProgress> commits;
  /// The positions in `commits` whose commit key was set since the list came, in the order it was
  /// set: a reader that saw the first n of them knows which commits were keyed since.
  std::vector<std::size_t> keyed_positions;
  /// The remark rows stored before, read at start.
  std::vector<model::NoteRow> notes;
  /// The summaries, decisions and drafts kept before, read at start.
  std::vector<model::DraftRow> drafts;
  /// What each scope written before stood for, read at start.
  std::vector<model::ScopeOrigin> origins;
  /// The scopes whose origin this review asked to keep.
  std::set<std::string, std::less<>> origins_asked;
  /// The stored rows that could not be read at start; their scopes are never written over.
  std::vector<model::UnreadNote> unread;
  /// Failures of the progress store, oldest first; the window takes them out.
  std::vector<std::string> errors;
  /// The last failure of a store write while no later write succeeded: the notice that stands
  /// where the person works.
  std::optional<std::string> trouble;
  /// The read-key set. Shared read-only with background jobs through `read_keys`; changed only by
  /// `record_mark`, which first copies it while a job still holds it.
  std::shared_ptr<KeySet> read = std::make_shared<KeySet>();
  /// Counts the changes `record_mark` made to the read-key set.
  std::uint64_t read_changes = 0;
  /// The keyed files of each run, by path.
  std::map<Span, std::map<std::string, FileKeyEntry, std::less<>>> spans;
  /// Every scope key whose remarks this review brought in or wrote, with what it knows stored.
  std::map<std::string, ScopeRecord, std::less<>> scopes;
  /// Why the store keeps nothing of this run though it was read: it cannot be written. No write
  /// is asked for then.
  std::optional<std::string> not_kept;
  /// Null: no store, marks and remarks live for this run only. The review model never calls it:
  /// it asks for writes in `writes`, and the window carries them out on this store.
  std::shared_ptr<model::ProgressStore> store;
  /// The store writes asked for and not yet handed to the window, oldest first.
  std::vector<StoreWrite> writes;
  /// The writes asked for while the store could not be written, oldest first, a draft's text
  /// only as last asked: they go out if it takes writes later.
  std::vector<StoreWrite> held;
};

/// A read-only copy of the read-key set for a background job; it never changes under the job.
[[nodiscard]] std::shared_ptr<const KeySet> read_keys(const Progress& progress);

/// The commit is keyed and its commit key is read, or its message and all its files are.
[[nodiscard]] bool is_commit_read(const Progress& progress, std::size_t position);

/// The commit's message key (from its subject and body) is read.
[[nodiscard]] bool is_message_read(const Progress& progress, const model::Commit& commit);

/// The file's key is known under the span and is read.
[[nodiscard]] bool is_file_read(const Progress& progress, std::size_t first, std::size_t last,
                                std::string_view path);

/// The hunk key is read, or the hunk has line keys and all of them are.
[[nodiscard]] bool is_key_read(const Progress& progress, const model::DiffHunk& hunk);

/// The file's key under the span, or none.
[[nodiscard]] std::optional<std::string> file_key_of(const Progress& progress, std::size_t first,
                                                     std::size_t last, std::string_view path);

/// The entry's message key and all its file keys are read.
[[nodiscard]] bool files_and_message_read(const Progress& progress, const CommitProgress& commit);

/// The commit keys of the positions first to last, or none when one is outside or not keyed.
[[nodiscard]] std::optional<std::vector<std::string>> commit_keys_of_span(const Progress& progress,
                                                                          std::size_t first,
                                                                          std::size_t last);

/// The scope key remarks of the span are filed under, or none while it cannot be known.
[[nodiscard]] std::optional<std::string> span_scope_key(const Progress& progress, std::size_t first,
                                                        std::size_t last);

/// The unread keyed files of every span, but the one left out, that hold one of the line ids.
[[nodiscard]] std::vector<SharedFile> files_sharing_lines(const Progress& progress,
                                                          std::span<const std::uint64_t> line_ids,
                                                          std::size_t first, std::size_t last,
                                                          std::string_view path);

/// Applies the changes to the read-key set and asks for their write, all or nothing.
void record_mark(Progress& progress, std::span<const model::MarkChange> changes);

/// Ticks a keyed commit on or off; clearing also clears the parts it was read through.
void set_commit_read(Progress& progress, std::size_t position, bool on);

/// Ticks a keyed file on or off; clearing also clears the given hunks and their lines.
void set_file_read(Progress& progress, std::size_t first, std::size_t last, std::string_view path,
                   bool on, std::span<const model::DiffHunk> hunks);

/// Ticks a hunk and its lines not shared with another hunk of the file; when setting, the ids of
/// the lines it marked, in order.
std::vector<std::uint64_t> set_hunk_read(Progress& progress, const model::DiffHunk& hunk, bool on,
                                         std::span<const model::DiffHunk> file_hunks);

/// Stores the keyed files under the span and asks for their marks to be kept from pruning.
void record_span_keys(Progress& progress, std::size_t first, std::size_t last,
                      std::vector<FileKeyEntry> entries);

/// Notes the answer of a store write, its error or none: a failure is kept for the window and
/// stands as the notice until a later write succeeds with no scope left failing.
void note_write(Progress& progress, const std::optional<std::string>& error, std::string_view what);

/// Takes in the answer of a marks write: a failure is told.
void merge_marks_written(Progress& progress, const written::Marks& answer);

/// Whether what is written now is kept: there is a store and it takes writes.
[[nodiscard]] bool keeps(const Progress& progress);

/// Asks for the write, when the review has a store that takes writes; holds it while the store
/// can only be read.
void ask_write(Progress& progress, StoreWrite write);

/// The store takes writes now: what is written is kept, and the writes held meanwhile go out
/// first.
void store_writable(Progress& progress);

/// The progress as the store holds it: every read key and every stored remark row that could be
/// read.
[[nodiscard]] Progress read_progress(std::shared_ptr<model::ProgressStore> store);

}  // namespace drevik::progress
