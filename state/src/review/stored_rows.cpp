#include "review/stored_rows.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "remarks/remarks.hpp"
#include "review/idents.hpp"
#include "review/kept_drafts.hpp"
#include "review/kept_scopes.hpp"
#include "review/origins.hpp"

namespace drevik::review {
namespace {

// The scope key of a remark's run and that run, when both are known.
std::optional<std::pair<std::string, progress::Span>> remark_scope(const ReviewState& state,
                                                                   const records::Remark& remark) {
  // A remark of an earlier version of the commits stays where it was stored.
  if (remark.earlier_scope) {
    const auto record = state.progress.scopes.find(*remark.earlier_scope);
    if (record == state.progress.scopes.end()) {
      return std::nullopt;
    }
    return std::pair{*remark.earlier_scope, record->second.run};
  }
  const auto run = remark_run(state, remark);
  if (!run) {
    return std::nullopt;
  }
  auto key = progress::span_scope_key(state.progress, run->first, run->last);
  if (!key) {
    return std::nullopt;
  }
  return std::pair{std::move(*key), *run};
}

constexpr std::string_view unreadable_scope =
    "a remark stored before on these commits could not be read, so they are not written over";

// Takes the scope into the review with the rows read at start, and appends them as remarks on
// the run's commits.
void open_scope(ReviewState& state, const std::string& key, progress::Span run) {
  progress::ScopeRecord record{.run = run};
  const auto refs = remarks::span_commit_refs(loaded_commits(state), run.first, run.last);
  for (const model::NoteRow& row : state.progress.notes) {
    if (row.scope == key) {
      record.stored.push_back(row);
      records::Remark remark = remarks::remark_from_note(row, refs);
      // Another window wrote the row after this one gave its ident to a remark of its own.
      if (remark_with_ident(state, remark.ident)) {
        remark.ident = fresh_remark_ident(state);
      }
      state.remarks.push_back(std::move(remark));
    }
  }
  if (std::ranges::any_of(state.progress.unread,
                          [&](const model::UnreadNote& u) { return u.scope == key; })) {
    record.unreadable = true;
    record.failure = std::string(unreadable_scope);
  }
  state.progress.scopes.insert_or_assign(key, std::move(record));
  bring_in_kept_drafts(state, key, run);
}

// A remark stored by another review since this one read the scope: it joins this review, under
// an ident of its own here when this review already uses its ident.
void take_in(ReviewState& state, progress::Span run, const model::NoteRow& row) {
  records::Remark remark = remarks::remark_from_note(
      row, remarks::span_commit_refs(loaded_commits(state), run.first, run.last));
  if (remark_with_ident(state, remark.ident)) {
    remark.ident = fresh_remark_ident(state);
  } else {
    state.last_remark_number =
        std::max(state.last_remark_number, remarks::next_remark_number(std::span(&row, 1)));
  }
  state.remarks.push_back(std::move(remark));
}

// The largest remark number this review uses.
std::uint64_t largest_number(const ReviewState& state) {
  std::uint64_t largest = state.last_remark_number;
  for (const records::Remark& remark : state.remarks) {
    largest = std::max(largest, remarks::remark_number(remark.ident).value_or(0));
  }
  return largest;
}

// Asks for one scope's rows to be written; the carrier merges in the rows stored since this
// review read it.
void write_scope(ReviewState& state, const std::string& key, std::vector<model::NoteRow> rows) {
  progress::Progress& progress = state.progress;
  progress::ScopeRecord& record = progress.scopes.at(key);
  std::vector<model::NoteRow> known = record.stored;
  known.insert(known.end(), record.asked.begin(), record.asked.end());
  // A remark that moves here from another scope this review stored it in keeps its ident.
  for (const model::NoteRow& row : rows) {
    const auto moved_here = [&](const auto& other) {
      return other.first != key && std::ranges::any_of(other.second.stored, [&](const auto& was) {
               return was.ident == row.ident && was.body == row.body;
             });
    };
    if (std::ranges::any_of(progress.scopes, moved_here)) {
      known.push_back(row);
    }
  }
  record.asked.insert(record.asked.end(), rows.begin(), rows.end());
  ++record.writes_out;
  record.last_asked = rows;
  if (!rows.empty()) {
    note_scope_origin(state, key, record.run);
  }
  progress::ask_write(progress, progress::write::Scope{.key = key,
                                                       .repo = progress.repo,
                                                       .rows = std::move(rows),
                                                       .known = std::move(known),
                                                       .floor = largest_number(state)});
}

// An ident of this review given up for a fresh one: everything that names it follows.
void rename_remark(ReviewState& state, const std::string& from, const std::string& to) {
  if (const auto index = remark_with_ident(state, from)) {
    state.remarks[*index].ident = to;
  }
  const auto follow = [&](std::optional<std::string>& ident) {
    if (ident == from) {
      ident = to;
    }
  };
  if (state.draft) {
    follow(state.draft->edited_ident);
  }
  if (state.unfiled) {
    follow(state.unfiled->draft.edited_ident);
  }
  follow(state.pending_target.ident);
  for (KeptDraft& draft : state.kept.drafts) {
    follow(draft.edited_ident);
  }
}

void merge_written(ReviewState& state, progress::written::Scope& answer) {
  progress::Progress& progress = state.progress;
  const auto found = progress.scopes.find(answer.key);
  if (found == progress.scopes.end()) {
    return;
  }
  progress::ScopeRecord& record = found->second;
  if (record.writes_out > 0 && --record.writes_out == 0) {
    record.asked.clear();
    record.last_asked.reset();
  }
  if (answer.error) {
    record.failure = answer.error;
    progress::note_write(progress, answer.error, "could not write down a remark");
    return;
  }
  if (answer.unreadable) {
    record.unreadable = true;
    record.failure = std::string(unreadable_scope);
    progress.errors.push_back(
        fmt::format("could not write down a remark: {}: {}", unreadable_scope, *answer.unreadable));
    return;
  }
  state.last_remark_number = std::max(state.last_remark_number, answer.highest);
  for (const auto& [from, to] : answer.renamed) {
    rename_remark(state, from, to);
  }
  const progress::Span run = record.run;
  for (const model::NoteRow& row : answer.taken_in) {
    take_in(state, run, row);
  }
  record.stored = std::move(answer.rows);
  record.failure.reset();
  progress::note_write(progress, std::nullopt, "could not write down a remark");
  // A remark taken in under an ident of its own here is written back under it.
  if (!answer.taken_in.empty()) {
    store_remarks(state);
  }
}

}  // namespace

void store_remarks(ReviewState& state) {
  // A scope written for the first time may hold rows an earlier review stored: bring them in
  // first, so that writing the scope keeps them.
  std::vector<std::pair<std::string, progress::Span>> unseen;
  for (const records::Remark& remark : state.remarks) {
    auto scope = remark_scope(state, remark);
    if (scope && !state.progress.scopes.contains(scope->first) &&
        std::ranges::none_of(unseen, [&](const auto& s) { return s.first == scope->first; })) {
      unseen.push_back(std::move(*scope));
    }
  }
  for (const auto& [key, run] : unseen) {
    open_scope(state, key, run);
  }
  std::map<std::string, std::vector<model::NoteRow>, std::less<>> groups;
  for (const records::Remark& remark : state.remarks) {
    if (const auto scope = remark_scope(state, remark)) {
      groups[scope->first].push_back(remarks::note_from_remark(remark, scope->first));
    }
  }
  // A scope that held rows and now has no remark is emptied; one that never held any is left.
  for (const auto& [key, record] : state.progress.scopes) {
    if (!record.stored.empty() || record.failure) {
      groups.try_emplace(key);
    }
  }
  if (!state.progress.store) {
    return;
  }
  // Only the scopes whose rows differ from what was stored or asked for last, and those whose
  // last write failed.
  for (auto& [key, rows] : groups) {
    const progress::ScopeRecord& record = state.progress.scopes.at(key);
    if (record.unreadable ||
        (!record.failure && rows == record.last_asked.value_or(record.stored))) {
      continue;
    }
    write_scope(state, key, std::move(rows));
  }
}

std::optional<std::string> remark_store_note(const ReviewState& state, std::size_t index) {
  if (index >= state.remarks.size()) {
    return std::nullopt;
  }
  const records::Remark& remark = state.remarks[index];
  // Without a store nothing is kept past the run, as the warning at start-up said.
  if (!state.progress.store) {
    return std::nullopt;
  }
  if (state.progress.not_kept) {
    return fmt::format("not kept: {}", *state.progress.not_kept);
  }
  const auto run = remark_run(state, remark);
  if (!run && !remark.earlier_scope) {
    return "not stored: its commits are not in this review";
  }
  const auto key = remark.earlier_scope
                       ? remark.earlier_scope
                       : progress::span_scope_key(state.progress, run->first, run->last);
  if (!key) {
    for (std::size_t p = run->first; p <= run->last && p < state.progress.commits.size(); ++p) {
      if (state.progress.commits[p].unkeyable) {
        return "cannot be stored: a file of its commits could not be keyed";
      }
    }
    if (state.keyed_files >= max_keyed_files) {
      return fmt::format(
          "cannot be stored: keying stopped after {} files, before its commits were keyed",
          max_keyed_files);
    }
    return "not stored yet: waiting for the keys of its commits";
  }
  const auto record = state.progress.scopes.find(*key);
  if (record == state.progress.scopes.end()) {
    return "not stored yet";
  }
  if (record->second.failure) {
    return fmt::format("not stored: {}", *record->second.failure);
  }
  // Stored rows are compared as this review would write them: "New" and "new" are one side.
  const model::NoteRow row = remarks::note_from_remark(remark, *key);
  const bool stored = std::ranges::any_of(record->second.stored, [&](const model::NoteRow& r) {
    return remarks::note_from_remark(remarks::remark_from_note(r, {}), *key) == row;
  });
  if (!stored) {
    return "not stored yet";
  }
  return std::nullopt;
}

Effects forget_kept_texts(ReviewState& state) {
  std::vector<std::string> scopes;
  const auto add = [&](std::optional<std::string> key) {
    if (key && std::ranges::find(scopes, *key) == scopes.end()) {
      scopes.push_back(std::move(*key));
    }
  };
  add(state.kept.range_scope);
  if (const std::size_t count = loaded_commits(state).size(); count > 0) {
    add(ids_scope(state, {0, count - 1}));
  }
  for (const KeptDraft& draft : state.kept.drafts) {
    add(draft.kept_under);
  }
  for (const auto& [key, record] : state.progress.scopes) {
    add(key);
  }
  for (const KeptDraft& draft : state.kept.drafts) {
    add(progress::span_scope_key(state.progress, draft.run.first, draft.run.last));
  }
  state.kept.drafts.clear();
  if (!scopes.empty()) {
    progress::ask_write(state.progress, progress::write::ClearDrafts{std::move(scopes)});
  }
  return take_store_writes(state);
}

Effects take_store_writes(ReviewState& state) {
  Effects effects;
  for (progress::StoreWrite& write : std::exchange(state.progress.writes, {})) {
    effects.push_back(Effect::Store{std::move(write)});
  }
  return effects;
}

Effects merge_store_answer(ReviewState& state, progress::StoreAnswer answer) {
  std::visit(
      [&](auto& written) {
        using W = std::decay_t<decltype(written)>;
        if constexpr (std::is_same_v<W, progress::written::Marks>) {
          progress::merge_marks_written(state.progress, written);
        } else if constexpr (std::is_same_v<W, progress::written::Scope>) {
          merge_written(state, written);
        } else if constexpr (std::is_same_v<W, progress::written::Draft>) {
          merge_kept_written(state, written);
        } else if constexpr (std::is_same_v<W, progress::written::Origin>) {
          merge_origin_written(state, written);
        } else if constexpr (std::is_same_v<W, progress::written::Writable>) {
          // The store takes writes now: the writes held meanwhile go out first, and what is
          // written is kept from here on.
          progress::store_writable(state.progress);
          store_remarks(state);
          keep_texts(state);
        } else {
          note_kept_write(state, written.error);
        }
      },
      static_cast<progress::StoreAnswer::variant&>(answer));
  return take_store_writes(state);
}

void load_span_remarks(ReviewState& state, std::span<const progress::Span> runs) {
  bool added = false;
  for (const progress::Span run : runs) {
    const auto key = progress::span_scope_key(state.progress, run.first, run.last);
    if (!key || state.progress.scopes.contains(*key)) {
      continue;
    }
    open_scope(state, *key, run);
    added = true;
  }
  if (added) {
    store_remarks(state);
  }
}

}  // namespace drevik::review
