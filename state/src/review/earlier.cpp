/*
 * Brings remarks and kept drafts written on an earlier version of some commits over to the commits
 * now loaded. `adopt_rewritten_rows` does its search once, when keying has settled for all
 * commits: it matches each stored origin to a run of the list, then moves that origin's notes and
 * drafts. Remarks whose quoted lines are still found by key go onto `earlier.moved`, because keys
 * do not give line numbers. `place_moved_remarks` settles those later, when the diff of their file
 * is ready, and gives back to the old commits the ones it cannot place.
 */
#include "review/earlier.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "base/text.hpp"
#include "keys/keys.hpp"

#include "remarks/remarks.hpp"
#include "review/access.hpp"
#include "review/idents.hpp"
#include "review/kept_drafts.hpp"
#include "review/origins.hpp"
#include "review/stored_rows.hpp"

namespace drevik::review {
namespace {

using records::Side;

// The pieces are views into `text`, which must outlive them. Empty text gives no lines, while a
// closing newline gives one more empty line: "a\nb\n" becomes "a", "b" and "".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  if (text.empty()) {
    return lines;
  }
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return lines;
    }
    start = end + 1;
  }
}

// The run of the list that the origin's commits are now, in order: each found by its id, or by
// its subject when the range is the one given then and one commit of the list has it.
std::optional<progress::Span> run_of_origin(std::span<const model::Commit> commits,
                                            std::string_view range,
                                            const model::ScopeOrigin& origin) {
  std::optional<progress::Span> run;
  for (const model::OriginCommit& was : origin.commits) {
    auto at = std::ranges::find(commits, was.id, &model::Commit::id);
    // A subject shared by two commits of the list could match the wrong one, so it counts when
    // exactly one commit has it.
    if (at == commits.end() && origin.range == range &&
        std::ranges::count(commits, was.subject, &model::Commit::subject) == 1) {
      at = std::ranges::find(commits, was.subject, &model::Commit::subject);
    }
    if (at == commits.end()) {
      return std::nullopt;
    }
    const auto position = static_cast<std::size_t>(at - commits.begin());
    if (!run) {
      run = progress::Span{position, position};
    } else if (position != run->last + 1) {
      return std::nullopt;
    } else {
      run->last = position;
    }
  }
  return run;
}

// The paths the run changes, and the keyed lines of each as far as they are known.
struct RunFiles {
  std::set<std::string, std::less<>> paths;
  // Points into `state.progress.spans` and owns nothing. It stays null when the run has no entry
  // there, and then no quoted lines can be shown to stand.
  const std::map<std::string, progress::FileKeyEntry, std::less<>>* keyed = nullptr;
};

RunFiles run_files(const ReviewState& state, progress::Span run) {
  RunFiles files;
  const auto commits = loaded_commits(state);
  for (std::size_t at = run.first; at <= run.last && at < commits.size(); ++at) {
    for (const model::FileChange& change : commits[at].files) {
      files.paths.insert(change.path);
    }
  }
  if (const auto found = state.progress.spans.find(run); found != state.progress.spans.end()) {
    files.keyed = &found->second;
  }
  return files;
}

// Whether the file still holds the remark's quoted lines, by their line keys: each line that
// has a key, and at least one does.
bool lines_still_stand(const RunFiles& files, const records::Location& location) {
  if (files.keyed == nullptr || !location.lines) {
    return false;
  }
  const auto entry = files.keyed->find(location.path);
  if (entry == files.keyed->end()) {
    return false;
  }
  const keys::Side side = location.lines->side == Side::Old ? keys::Side::Old : keys::Side::New;
  // The binary search below needs these ids in ascending order.
  const std::vector<std::uint64_t>& ids = entry->second.line_ids;
  bool any = false;
  for (const std::string_view line : split_lines(location.lines->quoted)) {
    // Lines without a key can neither prove nor disprove anything, so they are skipped. Of three
    // quoted lines with one unkeyed, the other two decide; if none has a key the answer is no.
    if (!keys::is_keyed_line(line)) {
      continue;
    }
    if (!std::ranges::binary_search(ids, keys::line_id(keys::line_key(side, line)))) {
      return false;
    }
    any = true;
  }
  return any;
}

std::vector<records::CommitRef> origin_refs(const model::ScopeOrigin& origin) {
  std::vector<records::CommitRef> refs;
  for (const model::OriginCommit& commit : origin.commits) {
    refs.push_back({commit.id, commit.short_id, commit.subject});
  }
  return refs;
}

// The remarks of the scope join the review: on the run, or as from an earlier version.
void adopt_notes(ReviewState& state, const model::ScopeOrigin& origin, progress::Span run,
                 const RunFiles& files) {
  // Each note takes one of three ways. With its lines found it joins the run and waits to be
  // placed; with its file gone or its lines not found it stays on the origin's commits; a note on
  // the commits, or on a whole file that is still changed, simply joins the run.
  progress::ScopeRecord record{.run = run};
  const auto refs = remarks::span_commit_refs(loaded_commits(state), run.first, run.last);
  for (const model::NoteRow& row : state.progress.notes) {
    if (row.scope != origin.scope) {
      continue;
    }
    // The row is recorded as it was stored, before the ident or commits of the remark made from it
    // change.
    record.stored.push_back(row);
    records::Remark remark = remarks::remark_from_note(row, refs);
    // Remarks are looked up by ident, so one that is already taken in this review is replaced by a
    // fresh one.
    if (remark_with_ident(state, remark.ident)) {
      remark.ident = fresh_remark_ident(state);
    }
    const auto& location = remark.location;
    const bool file_there = location && files.paths.contains(location->path);
    if (location && location->lines && file_there && lines_still_stand(files, *location)) {
      // Stored where it was until it stands on its lines.
      remark.earlier_scope = origin.scope;
      // The origin's commits are kept with the ident, so that the remark can go back to them if
      // the diff does not show its lines.
      state.earlier.moved.push_back({remark.ident, origin_refs(origin)});
    } else if (location && (!file_there || location->lines)) {
      remark.commits = origin_refs(origin);
      remark.earlier_scope = origin.scope;
    }
    state.remarks.push_back(std::move(remark));
  }
  if (!record.stored.empty()) {
    state.progress.scopes.insert_or_assign(origin.scope, std::move(record));
  }
}

// The kept texts of the scope move to the scope of the run; a draft on a file the run no longer
// changes is kept on the commits.
void adopt_drafts(ReviewState& state, const model::ScopeOrigin& origin, const std::string& key,
                  progress::Span run, const RunFiles& files) {
  // A summary or decision is about the whole review, so it moves when the run covers the whole
  // list; otherwise its row stays under the old scope.
  const bool whole_range = run.first == 0 && run.last + 1 == loaded_commits(state).size();
  bool moved = false;
  std::vector<model::DraftRow>& rows = state.progress.drafts;
  // Rows added in the loop are visited too, but they carry the new scope and are skipped. The row
  // is copied, since adding to `rows` can move its elements.
  for (std::size_t at = 0; at < rows.size(); ++at) {
    if (rows[at].scope != origin.scope) {
      continue;
    }
    model::DraftRow now = rows[at];
    now.scope = key;
    const bool review_text = now.kind == "summary" || now.kind == "decision";
    if (review_text && !whole_range) {
      continue;
    }
    if (!review_text && !now.path.empty() && !files.paths.contains(now.path)) {
      now.kind = "commits";
      now.path.clear();
      now.start = 0;
      now.finish = 0;
    }
    const auto same = [&](const model::DraftRow& r) {
      return r.scope == now.scope && r.kind == now.kind && r.path == now.path &&
             r.start == now.start && r.finish == now.finish && r.ident == now.ident;
    };
    if (const auto there = std::ranges::find_if(rows, same); there != rows.end()) {
      // The new version has its own: a summary or decision of its own wins, a draft takes both.
      if (review_text) {
        continue;
      }
      // Texts that differ by more than outer white space are joined with an empty line between:
      // "a" there and "b" here become "a\n\nb". `now` then takes the joined row, so that is what
      // gets written.
      if (trim_white_space(there->body) != trim_white_space(now.body)) {
        there->body += "\n\n" + now.body;
      }
      now = *there;
    } else {
      rows.push_back(now);
    }
    note_scope_origin(state, key, run);
    progress::ask_write(state.progress, progress::write::Draft{now, state.progress.repo});
    // The new row is asked for before the old one is emptied. Clearing the scope marks the old row
    // for removal after the loop, which keeps `at` valid meanwhile.
    model::DraftRow gone = rows[at];
    gone.body.clear();
    progress::ask_write(state.progress, progress::write::Draft{gone, state.progress.repo});
    rows[at].scope.clear();
    moved = true;
  }
  std::erase_if(rows, [](const model::DraftRow& r) { return r.scope.empty(); });
  // The moved rows are brought in here when the run's scope already has a record.
  if (moved && state.progress.scopes.contains(key)) {
    bring_in_kept_drafts(state, key, run);
  }
}

// Where the lines that read as `quoted` start on the side, the nearest to `near`.
std::optional<std::uint32_t> quoted_start(const model::FileDiff& diff, Side side,
                                          std::string_view quoted, std::uint32_t near) {
  std::vector<std::pair<std::uint32_t, std::string>> lines;
  for (const model::DiffRow& row : diff.rows) {
    const auto& line = side == Side::Old ? row.old_side : row.new_side;
    if (line) {
      lines.emplace_back(line->line_number, remarks::side_text(*line));
    }
  }
  const auto wanted = split_lines(quoted);
  std::optional<std::uint32_t> best;
  const auto distance = [&](std::uint32_t line) { return line > near ? line - near : near - line; };
  for (std::size_t at = 0; wanted.size() > 0 && at + wanted.size() <= lines.size(); ++at) {
    bool same = true;
    for (std::size_t k = 0; k < wanted.size() && same; ++k) {
      // Rows next to each other in the diff may skip line numbers, so the text must match and the
      // numbers must also run on without a gap.
      same = lines[at + k].second == wanted[k] &&
             lines[at + k].first == lines[at].first + static_cast<std::uint32_t>(k);
    }
    // On a tie the earlier row stays: with `near` at 10 and matches at 8 and 12, the result is 8.
    if (same && (!best || distance(lines[at].first) < distance(*best))) {
      best = lines[at].first;
    }
  }
  return best;
}

}  // namespace

void adopt_rewritten_rows(ReviewState& state) {
  EarlierRows& earlier = state.earlier;
  const auto commits = loaded_commits(state);
  const auto* loaded = loaded_list(state);
  // Waits until each commit has a key or is known to have none, as scope keys and line keys are
  // needed below. Until then `looked` stays false and a later call tries again.
  if (earlier.looked || loaded == nullptr || commits.empty() ||
      !std::ranges::all_of(state.progress.commits, [](const progress::CommitProgress& c) {
        return c.commit_key.has_value() || c.unkeyable;
      })) {
    return;
  }
  earlier.looked = true;
  if (!progress::keeps(state.progress)) {
    return;
  }
  bool adopted = false;
  // A copy, because `adopt_drafts` hands the state to `note_scope_origin` while this loop runs.
  const std::vector<model::ScopeOrigin> origins = state.progress.origins;
  for (const model::ScopeOrigin& origin : origins) {
    if (origin.repo != state.progress.repo || state.progress.scopes.contains(origin.scope) ||
        std::ranges::any_of(state.progress.unread,
                            [&](const model::UnreadNote& u) { return u.scope == origin.scope; })) {
      continue;
    }
    const auto run = run_of_origin(commits, loaded->log.revset, origin);
    if (!run) {
      continue;
    }
    const auto key = progress::span_scope_key(state.progress, run->first, run->last);
    // An origin whose scope is the run's own scope has nothing to move.
    if (!key || *key == origin.scope) {
      continue;
    }
    // What is kept of the earlier scope is its own: it is never noted as the run's.
    state.progress.origins_asked.insert(origin.scope);
    const RunFiles files = run_files(state, *run);
    // A grown list shows that notes were adopted, and then the remarks are stored once at the end.
    // Drafts ask for their own writes.
    const std::size_t before = state.remarks.size();
    adopt_notes(state, origin, *run, files);
    adopt_drafts(state, origin, *key, *run, files);
    adopted = adopted || state.remarks.size() != before;
  }
  if (adopted) {
    store_remarks(state);
  }
}

void place_moved_remarks(ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr || state.earlier.moved.empty()) {
    return;
  }
  const auto ids = run_ids(state);
  bool changed = false;
  // Returning true takes the entry off the list: its remark was removed, or it is settled now.
  // Entries for another file or run return false and wait for their diff.
  std::erase_if(state.earlier.moved, [&](const EarlierRows::Moved& moved) {
    const auto index = remark_with_ident(state, moved.ident);
    if (!index) {
      return true;
    }
    records::Remark& remark = state.remarks[*index];
    if (!remark.location || !remark.location->lines || remark.location->path != diff->path ||
        !on_run(remark, ids)) {
      return false;
    }
    records::QuotedLines& lines = *remark.location->lines;
    if (const auto start = quoted_start(*diff, lines.side, lines.quoted, lines.start)) {
      lines.end = *start + (lines.end - lines.start);
      lines.start = *start;
      remark.earlier_scope.reset();
    } else {
      // With its old commits back and `earlier_scope` still set, the remark no longer counts as
      // standing on these lines.
      remark.commits = moved.commits;
    }
    changed = true;
    return true;
  });
  if (changed) {
    store_remarks(state);
  }
}

// The scope alone is not enough: a remark waiting to be placed has one too, but its commits are in
// the list, so it has a run.
bool from_earlier_version(const ReviewState& state, const records::Remark& remark) {
  return remark.earlier_scope && !remark_run(state, remark);
}

}  // namespace drevik::review
