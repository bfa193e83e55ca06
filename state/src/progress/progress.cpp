/*
 * Keeps in memory which identity keys were read and works out from that one set whether a commit,
 * message, file or hunk counts as read. Ticks become lists of key changes that go through
 * `record_mark`, which alters the set and hands the same list to `ask_write`. That function queues
 * the write, holds it for later or drops it, depending on the store, and the answers come back
 * through `note_write`. A file can be ticked only after `record_span_keys` stored its entry, and a
 * commit only once it has a commit key.
 */
#include "progress/progress.hpp"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "keys/keys.hpp"

namespace drevik::progress {

namespace {

using model::MarkChange;
using model::MarkKind;

bool contains(const KeySet& set, const std::string& key) { return set.contains(key); }

const FileKeyEntry* entry_of(const Progress& progress, std::size_t first, std::size_t last,
                             std::string_view path) {
  // The run must match exactly: a file keyed under positions 2 to 4 is not found when asked for
  // under 2 to 3.
  const auto span = progress.spans.find(Span{first, last});
  if (span == progress.spans.end()) {
    return nullptr;
  }
  const auto file = span->second.find(path);
  return file == span->second.end() ? nullptr : &file->second;
}

// Whether two ascending lists share a value; `probe` is the shorter one in practice.
bool meets(std::span<const std::uint64_t> probe, std::span<const std::uint64_t> ids) {
  auto from = ids.begin();
  for (const std::uint64_t id : probe) {
    // Both lists ascend, so each search can start where the last one stopped. With probe {3, 9}
    // and ids {1, 4, 9}, 3 lands on 4 and the search for 9 goes on from there. Unsorted input
    // would skip matches.
    from = std::lower_bound(from, ids.end(), id);
    if (from == ids.end()) {
      return false;
    }
    if (*from == id) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::shared_ptr<const KeySet> read_keys(const Progress& progress) { return progress.read; }

bool files_and_message_read(const Progress& progress, const CommitProgress& commit) {
  const KeySet& read = *progress.read;
  // For a commit with no file keys the second test holds by itself, so the message key alone
  // decides.
  return contains(read, commit.message_key) &&
         std::all_of(commit.file_keys.begin(), commit.file_keys.end(),
                     [&](const std::string& key) { return contains(read, key); });
}

bool is_commit_read(const Progress& progress, std::size_t position) {
  if (position >= progress.commits.size()) {
    return false;
  }
  const CommitProgress& commit = progress.commits[position];
  // Without a commit key `file_keys` may not cover every file yet, so the parts are not consulted
  // even when all those present are read.
  if (!commit.commit_key) {
    return false;
  }
  return contains(*progress.read, *commit.commit_key) || files_and_message_read(progress, commit);
}

bool is_message_read(const Progress& progress, const model::Commit& commit) {
  return contains(*progress.read, keys::message_key(commit.subject, commit.body));
}

bool is_file_read(const Progress& progress, std::size_t first, std::size_t last,
                  std::string_view path) {
  // A file not keyed under the run gives false, just like an unread one; `file_key_of` tells the
  // two apart.
  const FileKeyEntry* entry = entry_of(progress, first, last, path);
  return entry != nullptr && contains(*progress.read, entry->file_key);
}

bool is_key_read(const Progress& progress, const model::DiffHunk& hunk) {
  const KeySet& read = *progress.read;
  if (contains(read, hunk.key)) {
    return true;
  }
  // `all_of` is true for an empty list, so without the first test a hunk that has no line keys
  // would always count as read.
  return !hunk.line_keys.empty() &&
         std::all_of(hunk.line_keys.begin(), hunk.line_keys.end(),
                     [&](const std::string& key) { return contains(read, key); });
}

std::optional<std::string> file_key_of(const Progress& progress, std::size_t first,
                                       std::size_t last, std::string_view path) {
  const FileKeyEntry* entry = entry_of(progress, first, last, path);
  if (entry == nullptr) {
    return std::nullopt;
  }
  return entry->file_key;
}

std::optional<std::vector<std::string>> commit_keys_of_span(const Progress& progress,
                                                            std::size_t first, std::size_t last) {
  // Also keeps `last - first + 1` below from wrapping round, and turns down every span while the
  // commit list is empty.
  if (first > last || last >= progress.commits.size()) {
    return std::nullopt;
  }
  std::vector<std::string> keys;
  keys.reserve(last - first + 1);
  for (std::size_t i = first; i <= last; ++i) {
    const std::optional<std::string>& key = progress.commits[i].commit_key;
    // One missing key drops the whole list, so that `span_scope_key` never builds a scope key from
    // only part of the run.
    if (!key) {
      return std::nullopt;
    }
    keys.push_back(*key);
  }
  return keys;
}

std::optional<std::string> span_scope_key(const Progress& progress, std::size_t first,
                                          std::size_t last) {
  const std::optional<std::vector<std::string>> keys = commit_keys_of_span(progress, first, last);
  if (!keys) {
    return std::nullopt;
  }
  return keys::scope_key(*keys);
}

std::vector<SharedFile> files_sharing_lines(const Progress& progress,
                                            std::span<const std::uint64_t> line_ids,
                                            std::size_t first, std::size_t last,
                                            std::string_view path) {
  std::vector<std::uint64_t> probe(line_ids.begin(), line_ids.end());
  // `meets` needs ascending ids, while callers may pass them in line order with repeats, as
  // `set_hunk_read` returns them.
  std::sort(probe.begin(), probe.end());
  probe.erase(std::unique(probe.begin(), probe.end()), probe.end());
  std::vector<SharedFile> found;
  if (probe.empty()) {
    return found;
  }
  const KeySet& read = *progress.read;
  const Span left_out{first, last};
  for (const auto& [span, files] : progress.spans) {
    for (const auto& [file_path, entry] : files) {
      // Only this path under this very run is skipped; the same path under another run can still
      // be reported.
      if (span == left_out && file_path == path) {
        continue;
      }
      if (!contains(read, entry.file_key) && meets(probe, entry.line_ids)) {
        found.push_back(SharedFile{span, entry.change});
      }
    }
  }
  return found;
}

void record_mark(Progress& progress, std::span<const MarkChange> changes) {
  // A background job may still hold the set it was handed; it keeps that one unchanged.
  if (progress.read.use_count() > 1) {
    progress.read = std::make_shared<KeySet>(*progress.read);
  }
  // Taken only after the possible copy above: a reference taken earlier would change the set a job
  // still holds.
  KeySet& read = *progress.read;
  for (const MarkChange& change : changes) {
    if (change.on) {
      read.insert(change.key);
    } else {
      read.erase(change.key);
    }
  }
  // Goes up once per call, however many keys were in the list and even if the set already held
  // them as asked.
  ++progress.read_changes;
  ask_write(progress, write::Marks{{changes.begin(), changes.end()}, progress.repo});
}

// A failed write does not undo the tick: the keys stay as `record_mark` left them in memory.
void merge_marks_written(Progress& progress, const written::Marks& answer) {
  note_write(progress, answer.error, "could not record a mark");
}

bool keeps(const Progress& progress) { return progress.store && !progress.not_kept; }

namespace {

// Whether two draft writes are of one place: the later makes the earlier stale.
bool same_draft_place(const model::DraftRow& a, const model::DraftRow& b) {
  return std::tie(a.scope, a.kind, a.path, a.start, a.finish, a.ident) ==
         std::tie(b.scope, b.kind, b.path, b.start, b.finish, b.ident);
}

// Holds the write for a store that may take writes later; a draft's text replaces the one held
// for its place since the last removal of kept texts.
void hold_write(Progress& progress, StoreWrite write) {
  if (const auto* draft = std::get_if<write::Draft>(&write)) {
    // Searches from the newest write back and stops at the first match. Held writes of draft A,
    // marks, then a new text for A become marks, then the new A.
    for (auto held = progress.held.rbegin(); held != progress.held.rend(); ++held) {
      if (std::holds_alternative<write::ClearDrafts>(*held)) {
        break;
      }
      if (const auto* older = std::get_if<write::Draft>(&*held);
          older != nullptr && same_draft_place(older->row, draft->row)) {
        // A reverse iterator's base lies one element further on, so stepping once first gives the
        // forward iterator to this same element. Erasing invalidates `held`, so the loop has to
        // end right after.
        progress.held.erase(std::next(held).base());
        break;
      }
    }
  }
  progress.held.push_back(std::move(write));
}

}  // namespace

void ask_write(Progress& progress, StoreWrite write) {
  if (keeps(progress)) {
    // With no store neither branch runs and the write is dropped, so callers need not check for
    // one.
    progress.writes.push_back(std::move(write));
  } else if (progress.store) {
    hold_write(progress, std::move(write));
  }
}

void store_writable(Progress& progress) {
  progress.not_kept.reset();
  std::vector<StoreWrite> writes = std::exchange(progress.held, {});
  // Held writes are older, so they go in front: held {A, B} and writes {C} become {A, B, C}.
  // `held` is left empty, so a second call adds nothing twice.
  std::ranges::move(progress.writes, std::back_inserter(writes));
  progress.writes = std::move(writes);
}

void note_write(Progress& progress, const std::optional<std::string>& error,
                std::string_view what) {
  if (error) {
    std::string text = fmt::format("{}: {}", what, *error);
    // The text is copied here and moved only on the next line. The window empties `errors`, while
    // `trouble` stays up as the notice.
    progress.errors.push_back(text);
    progress.trouble = std::move(text);
    return;
  }
  // Unreadable scopes are not counted: they are never written over, so their failure would keep
  // the notice up however many later writes succeed.
  const bool failing = std::ranges::any_of(progress.scopes, [](const auto& scope) {
    return scope.second.failure && !scope.second.unreadable;
  });
  if (!failing) {
    progress.trouble.reset();
  }
}

void set_commit_read(Progress& progress, std::size_t position, bool on) {
  if (position >= progress.commits.size() || !progress.commits[position].commit_key) {
    return;
  }
  const CommitProgress& commit = progress.commits[position];
  std::vector<MarkChange> changes{{*commit.commit_key, MarkKind::Commit, on}};
  // With the message and all files read, `is_commit_read` would stay true after the commit key
  // alone was cleared. For two files this makes four changes: commit, message and both files. If
  // only some parts are read, their ticks stay.
  if (!on && files_and_message_read(progress, commit)) {
    changes.push_back({commit.message_key, MarkKind::Message, false});
    for (const std::string& key : commit.file_keys) {
      changes.push_back({key, MarkKind::File, false});
    }
  }
  record_mark(progress, changes);
}

void set_file_read(Progress& progress, std::size_t first, std::size_t last, std::string_view path,
                   bool on, std::span<const model::DiffHunk> hunks) {
  const FileKeyEntry* entry = entry_of(progress, first, last, path);
  if (entry == nullptr) {
    return;
  }
  std::vector<MarkChange> changes{{entry->file_key, MarkKind::File, on}};
  // Setting marks the file key alone and ignores `hunks`. Clearing removes hunk and line keys too,
  // or `is_key_read` would go on showing those hunks as read.
  if (!on) {
    for (const model::DiffHunk& hunk : hunks) {
      changes.push_back({hunk.key, MarkKind::Hunk, false});
      for (const std::string& line : hunk.line_keys) {
        changes.push_back({line, MarkKind::Line, false});
      }
    }
  }
  record_mark(progress, changes);
}

std::vector<std::uint64_t> set_hunk_read(Progress& progress, const model::DiffHunk& hunk, bool on,
                                         std::span<const model::DiffHunk> file_hunks) {
  // Lines another hunk of the file also has are left alone, so that ticking this hunk does not
  // make that one count as read.
  std::unordered_set<std::string_view> shared;
  for (const model::DiffHunk& other : file_hunks) {
    // Compared by key, so the hunk's own entry in `file_hunks` does not make all its lines count
    // as shared.
    if (other.key != hunk.key) {
      shared.insert(other.line_keys.begin(), other.line_keys.end());
    }
  }
  std::vector<MarkChange> changes{{hunk.key, MarkKind::Hunk, on}};
  std::vector<std::uint64_t> ids;
  for (const std::string& line : hunk.line_keys) {
    // If the hunk has lines a, b and c and another hunk has b, only the hunk key, a and c change,
    // and setting returns the ids of a and c.
    if (shared.contains(line)) {
      continue;
    }
    changes.push_back({line, MarkKind::Line, on});
    if (on) {
      ids.push_back(keys::line_id(line));
    }
  }
  record_mark(progress, changes);
  return ids;
}

void record_span_keys(Progress& progress, std::size_t first, std::size_t last,
                      std::vector<FileKeyEntry> entries) {
  // Gathered before the loop below moves the entries away.
  std::vector<std::string> in_use;
  for (const FileKeyEntry& entry : entries) {
    if (contains(*progress.read, entry.file_key)) {
      in_use.push_back(entry.file_key);
    }
  }
  auto& files = progress.spans[Span{first, last}];
  for (FileKeyEntry& entry : entries) {
    // Copied out first, because the entry that holds the path is itself moved into the map. A path
    // already known under the run gets the new entry; other paths stay.
    std::string path = entry.change.path;
    files.insert_or_assign(std::move(path), std::move(entry));
  }
  if (!in_use.empty()) {
    ask_write(progress, write::Touch{std::move(in_use)});
  }
}

Progress read_progress(std::shared_ptr<model::ProgressStore> store) {
  Progress progress;
  if (!store) {
    return progress;
  }
  // Each of the reads below fails on its own: its part stays empty, an error text is added and the
  // next read still runs.
  Result<KeySet> marks = store->read_mark_keys();
  if (marks) {
    progress.read = std::make_shared<KeySet>(std::move(*marks));
  } else {
    progress.errors.push_back("could not read what you had already reviewed: " +
                              marks.error().one_line());
  }
  Result<model::StoredNotes> notes = store->read_notes();
  if (notes) {
    progress.notes = std::move(notes->rows);
    progress.unread = std::move(notes->unread);
  } else {
    progress.errors.push_back("could not read what you had written before: " +
                              notes.error().one_line());
  }
  if (Result<std::vector<model::DraftRow>> drafts = store->read_drafts(); drafts) {
    progress.drafts = std::move(*drafts);
  } else {
    progress.errors.push_back("could not read what you had not sent yet: " +
                              drafts.error().one_line());
  }
  if (auto origins = store->read_origins(); origins) {
    progress.origins = std::move(*origins);
  } else {
    progress.errors.push_back("could not read which commits your remarks were written on: " +
                              origins.error().one_line());
  }
  if (!progress.unread.empty()) {
    progress.errors.push_back(fmt::format(
        "could not read {} stored remark(s), kept as they are with the others on their commits: {}",
        progress.unread.size(), progress.unread.front().reason));
  }
  // Asked before the pointer is moved on the next line, which leaves `store` null.
  progress.not_kept = store->not_kept();
  progress.store = std::move(store);
  return progress;
}

}  // namespace drevik::progress
