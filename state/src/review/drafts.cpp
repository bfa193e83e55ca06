#include "review/drafts.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/escape.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"

#include "remarks/remarks.hpp"
#include "review/cursors.hpp"
#include "review/idents.hpp"
#include "review/kept_places.hpp"

namespace drevik::review {
namespace {

using records::DraftScope;
using records::Side;

std::optional<std::size_t> remark_with_ident(const ReviewState& state, std::string_view ident) {
  for (std::size_t i = 0; i < state.remarks.size(); ++i) {
    if (state.remarks[i].ident == ident) {
      return i;
    }
  }
  return std::nullopt;
}

// The scope key of a remark's run and that run, when both are known.
std::optional<std::pair<std::string, progress::Span>> remark_scope(const ReviewState& state,
                                                                   const records::Remark& remark) {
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

// The stored word of a draft's place.
std::string_view place_kind(DraftScope scope) {
  switch (scope) {
    case DraftScope::OldLines:
      return "old";
    case DraftScope::NewLines:
      return "new";
    case DraftScope::WholeFile:
      return "file";
    case DraftScope::WholeCommits:
      return "commits";
  }
  return "commits";
}

std::optional<DraftScope> place_scope(std::string_view kind) {
  for (const DraftScope scope : {DraftScope::OldLines, DraftScope::NewLines, DraftScope::WholeFile,
                                 DraftScope::WholeCommits}) {
    if (place_kind(scope) == kind) {
      return scope;
    }
  }
  return std::nullopt;
}

std::vector<KeptDraft>::iterator kept_at(ReviewState& state, const KeptDraft& place) {
  return std::ranges::find_if(state.kept.drafts,
                              [&](const KeptDraft& d) { return same_place(d, place); });
}

// Notes the answer of a write of a kept text: a failure once while they keep failing, not at
// every key.
void note_kept_write(ReviewState& state, const std::optional<std::string>& error) {
  if (error && state.kept.failing) {
    return;
  }
  state.kept.failing = error.has_value();
  progress::note_write(state.progress, error, "could not keep what you wrote");
}

// The stored row of one place's text.
std::optional<model::DraftRow> place_row(const ReviewState& state, const KeptDraft& draft,
                                         std::string body) {
  const auto key = progress::span_scope_key(state.progress, draft.run.first, draft.run.last);
  if (!key) {
    return std::nullopt;
  }
  return model::DraftRow{*key,
                         std::string(place_kind(draft.scope)),
                         draft.path.value_or(std::string()),
                         draft.start,
                         draft.end,
                         draft.edited_ident.value_or(std::string()),
                         std::move(body)};
}

// Asks for one place's text to be written (an empty text removes it); false while the scope of
// its run is not known yet, or there is no store.
bool write_place(ReviewState& state, const KeptDraft& draft, std::string body) {
  if (!progress::keeps(state.progress)) {
    return false;
  }
  auto row = place_row(state, draft, std::move(body));
  if (!row) {
    return false;
  }
  progress::ask_write(state.progress, progress::write::Draft{std::move(*row), state.progress.repo});
  return true;
}

// Ends the draft kept at the place for good: it was filed.
void forget_place(ReviewState& state, const KeptDraft& place) {
  const auto found = kept_at(state, place);
  if (found == state.kept.drafts.end()) {
    return;
  }
  const KeptDraft gone = std::move(*found);
  state.kept.drafts.erase(found);
  (void)write_place(state, gone, {});
}

// The draft starts with the text kept at its place, when one is.
void bring_back_text(ReviewState& state, records::Draft& draft) {
  const auto place = place_of(state, draft);
  if (!place) {
    return;
  }
  if (const auto found = kept_at(state, *place); found != state.kept.drafts.end()) {
    draft.text = found->text;
  } else if (auto& gone = state.kept.discarded; gone && same_place(*gone, *place)) {
    draft.text = std::move(gone->text);
    gone.reset();
  }
}

// The drafts kept under the scope in an earlier run join the review on the run it was opened on.
void bring_in_kept_drafts(ReviewState& state, const std::string& key, progress::Span run) {
  for (const model::DraftRow& row : state.progress.drafts) {
    const auto scope = place_scope(row.kind);
    if (row.scope != key || !scope || row.body.empty()) {
      continue;
    }
    KeptDraft draft{.run = run,
                    .scope = *scope,
                    .start = row.start,
                    .end = row.finish,
                    .text = row.body,
                    .stored = true};
    if (!row.path.empty()) {
      draft.path = row.path;
    }
    if (!row.ident.empty()) {
      draft.edited_ident = row.ident;
    }
    // Lines start at 1: a line draft kept on 0 was typed before its file's rows were drawn, and
    // stands on the file as a whole, as such a draft is filed.
    if ((draft.scope == DraftScope::OldLines || draft.scope == DraftScope::NewLines) &&
        draft.start == 0 && draft.path) {
      (void)write_place(state, draft, {});
      draft.scope = DraftScope::WholeFile;
      draft.end = 0;
      draft.stored = false;
    }
    if (kept_at(state, draft) == state.kept.drafts.end()) {
      state.kept.drafts.push_back(std::move(draft));
    }
  }
}

// The open draft's text at its place; a text that is only what the draft started with (nothing,
// or the body of the remark it edits) is not worth keeping.
void keep_open_draft(ReviewState& state) {
  if (!state.draft) {
    return;
  }
  auto place = place_of(state, *state.draft);
  if (!place) {
    return;
  }
  const records::Draft& draft = *state.draft;
  const auto edited =
      draft.edited_ident ? remark_with_ident(state, *draft.edited_ident) : std::nullopt;
  const bool untouched =
      trim_white_space(draft.text).empty() || (edited && state.remarks[*edited].body == draft.text);
  const auto found = kept_at(state, *place);
  if (untouched) {
    if (found != state.kept.drafts.end()) {
      forget_place(state, *place);
    }
    return;
  }
  if (found != state.kept.drafts.end() && found->text == draft.text) {
    return;
  }
  place->text = draft.text;
  KeptDraft& kept = found != state.kept.drafts.end()
                        ? (*found = std::move(*place))
                        : state.kept.drafts.emplace_back(std::move(*place));
  kept.stored = false;
  kept.writing = write_place(state, kept, kept.text);
}

std::optional<Decision> decision_of_word(std::string_view word) {
  for (const Decision decision : {Decision::Approve, Decision::RequestChanges, Decision::Comment}) {
    if (decision_word(decision) == word) {
      return decision;
    }
  }
  return std::nullopt;
}

// The summary and the decision under the whole range's scope: the stored ones come back once the
// scope is known, unless the person wrote or picked their own meanwhile; then every change is
// written.
void keep_review_texts(ReviewState& state) {
  KeptTexts& kept = state.kept;
  if (!kept.range_scope) {
    const std::size_t count = loaded_commits(state).size();
    // Asked after every answer while the commits are keyed: a look at each commit, and no key
    // copied, until the last one is keyed.
    if (count == 0 || !state.progress.store ||
        !std::ranges::all_of(state.progress.commits, [](const progress::CommitProgress& c) {
          return c.commit_key.has_value();
        })) {
      return;
    }
    kept.range_scope = progress::span_scope_key(state.progress, 0, count - 1);
    if (!kept.range_scope) {
      return;
    }
  }
  if (!kept.restored) {
    kept.restored = true;
    const bool untouched = state.summary.empty() && state.decision == kept.decision;
    for (const model::DraftRow& row : state.progress.drafts) {
      if (row.scope != *kept.range_scope) {
        continue;
      }
      if (row.kind == "summary") {
        kept.summary = row.body;
      } else if (row.kind == "decision") {
        kept.decision = decision_of_word(row.body).value_or(kept.decision);
        kept.decision_kept = true;
      }
    }
    if (untouched) {
      kept.summary_restored = kept.summary != state.summary;
      state.summary = kept.summary;
      state.decision = kept.decision;
    }
  }
  const auto write = [&](std::string_view kind, std::string body) {
    progress::ask_write(state.progress, progress::write::Draft{{.scope = *kept.range_scope,
                                                                .kind = std::string(kind),
                                                                .body = std::move(body)},
                                                               state.progress.repo});
  };
  // Each change once: while its write is on its way, the same text is not asked for again.
  if (state.summary != kept.summary && state.summary != kept.summary_asked) {
    write("summary", state.summary);
    kept.summary_asked = state.summary;
  }
  if (state.decision != kept.decision && state.decision != kept.decision_asked) {
    write("decision", std::string(decision_word(state.decision)));
    kept.decision_asked = state.decision;
  }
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
  record.asked.insert(record.asked.end(), rows.begin(), rows.end());
  ++record.writes_out;
  record.last_asked = rows;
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

void merge_written(ReviewState& state, const progress::written::Draft& answer) {
  note_kept_write(state, answer.error);
  const model::DraftRow& row = answer.row;
  KeptTexts& kept = state.kept;
  if (row.kind == "summary") {
    if (!answer.error) {
      kept.summary = row.body;
    } else if (kept.summary_asked == row.body) {
      kept.summary_asked.reset();
    }
    return;
  }
  if (row.kind == "decision") {
    const auto decision = decision_of_word(row.body);
    if (!answer.error && decision) {
      kept.decision = *decision;
      kept.decision_kept = true;
    } else if (kept.decision_asked == decision) {
      kept.decision_asked.reset();
    }
    return;
  }
  if (row.body.empty()) {
    return;
  }
  for (KeptDraft& draft : kept.drafts) {
    if (draft.writing && place_row(state, draft, draft.text) == row) {
      draft.writing = false;
      draft.stored = !answer.error;
    }
  }
}

// Why the open draft cannot be filed now, or none.
std::optional<std::string> unfiled_reason(const ReviewState& state, bool submitting) {
  const std::string_view what =
      submitting ? "the review was not submitted" : "the remark was not filed";
  const records::Draft& draft = *state.draft;
  if (trim_white_space(draft.text).empty()) {
    return fmt::format("the open remark is empty, so {}: write it, or cancel it", what);
  }
  if (is_line_scope(draft.scope) && ready_diff(state) == nullptr) {
    return fmt::format(
        "the open remark's lines are not shown, so {}: wait for the diff, or "
        "cancel it",
        what);
  }
  if (draft.scope == DraftScope::WholeFile && picked_file(state) == nullptr) {
    return fmt::format(
        "the open remark is about a file, but the commits are shown, so {}: pick "
        "its file, or cancel it",
        what);
  }
  return std::nullopt;
}

Effects file_open_draft(ReviewState& state, bool submitting) {
  if (!state.draft) {
    return {};
  }
  if (auto why = unfiled_reason(state, submitting)) {
    state.unfiled = UnfiledDraft{std::move(*why), *state.draft, state.selected_file};
    return {};
  }
  state.unfiled.reset();
  if (const auto place = place_of(state, *state.draft)) {
    forget_place(state, *place);
  }
  std::string body = std::string(trim_white_space(state.draft->text));
  std::optional<records::Location> location;
  const DraftScope scope = state.draft->scope;
  if (is_line_scope(scope)) {
    const model::FileDiff* diff = ready_diff(state);
    const Side side = scope == DraftScope::OldLines ? Side::Old : Side::New;
    const std::uint32_t lo = std::min(state.draft->anchor_start, state.draft->anchor_end);
    const std::uint32_t hi = std::max(state.draft->anchor_start, state.draft->anchor_end);
    location = records::Location{
        diff->path, records::QuotedLines{side, lo, hi, remarks::quoted_lines(*diff, side, lo, hi)}};
    state.selection = {};
  } else if (scope == DraftScope::WholeFile) {
    location = records::Location{picked_file(state)->path, std::nullopt};
  }
  const std::optional<std::string> edited = std::move(state.draft->edited_ident);
  state.draft.reset();
  const auto existing = edited ? remark_with_ident(state, *edited) : std::nullopt;
  if (existing) {
    records::Remark& remark = state.remarks[*existing];
    remark.body = std::move(body);
    remark.sent.reset();
  } else {
    state.remarks.push_back(records::Remark{
        fresh_remark_ident(state),
        remarks::span_commit_refs(loaded_commits(state), state.run_first, state.run_last),
        std::move(location), std::move(body), std::nullopt});
  }
  store_remarks(state);
  return {};
}

}  // namespace

Effects open_draft(ReviewState& state, std::uint32_t start, std::uint32_t end, DraftScope scope) {
  Effects effects;
  records::Draft draft{.anchor_start = start, .anchor_end = end, .scope = scope};
  if (scope == DraftScope::WholeFile) {
    const model::FileChange* file = picked_file(state);
    if (file == nullptr) {
      return {};
    }
    const auto ids = run_ids(state);
    for (const records::Remark& remark : state.remarks) {
      if (remark.location && remark.location->path == file->path && !remark.location->lines &&
          on_run(remark, ids)) {
        draft.text = remark.body;
        draft.edited_ident = remark.ident;
        break;
      }
    }
  } else if (scope == DraftScope::WholeCommits) {
    if (loaded_commits(state).empty()) {
      return {};
    }
    if (state.selected_file) {
      effects = show_commits(state);
    }
  }
  bring_back_text(state, draft);
  state.draft = std::move(draft);
  effects.emplace_back(Effect::Focus{TextBox::RemarkDraft});
  return effects;
}

Effects comment_on_selection(ReviewState& state) {
  if (ready_diff(state) == nullptr) {
    return {};
  }
  state.focus = Panel::DiffPanel;
  const bool use_selection =
      state.selection.side && (!state.draft || !is_line_scope(state.draft->scope));
  if (!use_selection) {
    const auto line = cursor_line(state);
    if (!line) {
      state.selection = {};
      return {};
    }
    state.selection = records::Selection{line->line, line->line, line->side, true};
  }
  const records::Selection& picked = state.selection;
  return open_draft(state, picked.start, picked.end,
                    *picked.side == Side::Old ? DraftScope::OldLines : DraftScope::NewLines);
}

Effects file_draft(ReviewState& state) { return file_open_draft(state, false); }

void discard_draft(ReviewState& state) {
  if (!state.draft) {
    return;
  }
  if (auto place = place_of(state, *state.draft)) {
    forget_place(state, *place);
    if (!trim_white_space(state.draft->text).empty()) {
      place->text = state.draft->text;
      place->stored = false;
      place->writing = false;
      state.kept.discarded = std::move(*place);
    }
  }
  if (is_line_scope(state.draft->scope)) {
    state.selection = {};
  }
  state.draft.reset();
}

void forget_kept_draft(ReviewState& state, const records::Draft& draft) {
  if (const auto place = place_of(state, draft)) {
    forget_place(state, *place);
  }
}

Effects submit_or_file(ReviewState& state) {
  return state.draft ? file_open_draft(state, true) : submit_review(state);
}

Effects open_remark(ReviewState& state, std::size_t index) {
  if (index >= state.remarks.size() || state.remarks[index].commits.empty() ||
      loaded_commits(state).empty()) {
    return {};
  }
  const records::Remark& remark = state.remarks[index];
  const auto run = remark_run(state, remark);
  if (!run) {
    return {};
  }
  PendingTarget target;
  if (!remark.location) {
    target.kind = PendingTarget::Kind::Commits;
  } else {
    target.kind = PendingTarget::Kind::File;
    target.path = remark.location->path;
    if (remark.location->lines) {
      target.side = remark.location->lines->side;
      target.line = remark.location->lines->end;
    }
  }
  state.pending_target = std::move(target);
  state.focus = Panel::DiffPanel;
  if (run->first != state.run_first || run->last != state.run_last) {
    return select_commits(state, run->first, run->last, run->first);
  }
  return apply_pending_target(state);
}

Effects edit_remark(ReviewState& state, std::size_t index) {
  if (index >= state.remarks.size()) {
    return {};
  }
  const std::string ident = state.remarks[index].ident;
  Effects effects = open_remark(state, index);
  if (state.pending_target.kind == PendingTarget::Kind::None) {
    append(effects, reopen_remark_draft(state, ident));
  } else {
    state.pending_target.ident = ident;
  }
  return effects;
}

Effects apply_pending_target(ReviewState& state) {
  switch (state.pending_target.kind) {
    case PendingTarget::Kind::None:
      return {};
    case PendingTarget::Kind::Commits: {
      const auto ident = std::move(state.pending_target.ident);
      state.pending_target = {};
      Effects effects = show_commits(state);
      append(effects, reopen_remark_draft(state, ident));
      return effects;
    }
    case PendingTarget::Kind::File:
      break;
  }
  const auto* files = listed_files(state);
  std::optional<std::size_t> at;
  if (files != nullptr) {
    for (std::size_t i = 0; i < files->size(); ++i) {
      if ((*files)[i].path == state.pending_target.path) {
        at = i;
        break;
      }
    }
  }
  if (!at) {
    state.pending_target = {};
    return {};
  }
  if (state.selected_file != at || ready_diff(state) == nullptr) {
    return select_file(state, *at);
  }
  const PendingTarget target = std::move(state.pending_target);
  state.pending_target = {};
  Effects effects;
  if (target.side) {
    if (const auto row = cursor_row_of_line(state, *target.side, target.line)) {
      state.diff_cursor = std::min(*row, state.diff_rows.size() - 1);
      effects.push_back(Effect::Reveal{Panel::DiffPanel});
    }
  }
  append(effects, reopen_remark_draft(state, target.ident));
  return effects;
}

Effects reopen_remark_draft(ReviewState& state, const std::optional<std::string>& ident) {
  if (!ident) {
    return {};
  }
  const auto index = remark_with_ident(state, *ident);
  if (!index) {
    return {};
  }
  const records::Remark& remark = state.remarks[*index];
  const auto ids = run_ids(state);
  records::Draft draft{.text = remark.body, .edited_ident = remark.ident};
  if (!remark.location) {
    if (state.selected_file || loaded_commits(state).empty() || !on_run(remark, ids)) {
      return {};
    }
    draft.scope = DraftScope::WholeCommits;
  } else {
    const model::FileDiff* diff = ready_diff(state);
    if (diff == nullptr || diff->path != remark.location->path || !on_run(remark, ids)) {
      return {};
    }
    if (const auto& lines = remark.location->lines) {
      draft.scope = lines->side == Side::Old ? DraftScope::OldLines : DraftScope::NewLines;
      draft.anchor_start = lines->start;
      draft.anchor_end = lines->end;
      state.selection = records::Selection{lines->start, lines->end, lines->side, true};
    } else {
      draft.scope = DraftScope::WholeFile;
    }
  }
  state.focus = Panel::DiffPanel;
  bring_back_text(state, draft);
  state.draft = std::move(draft);
  return {Effect::Focus{TextBox::RemarkDraft}};
}

void remove_remark(ReviewState& state, std::size_t index) {
  if (index >= state.remarks.size()) {
    return;
  }
  state.remarks.erase(state.remarks.begin() + static_cast<std::ptrdiff_t>(index));
  state.remark_cursor =
      state.remarks.empty() ? 0 : std::min(state.remark_cursor, state.remarks.size() - 1);
  store_remarks(state);
}

std::optional<std::size_t> remark_at_cursor(const ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  const auto line = cursor_line(state);
  if (diff == nullptr || !line) {
    return std::nullopt;
  }
  const auto ids = run_ids(state);
  for (std::size_t i = 0; i < state.remarks.size(); ++i) {
    const records::Remark& remark = state.remarks[i];
    if (!remark.location || remark.location->path != diff->path || !remark.location->lines ||
        !on_run(remark, ids)) {
      continue;
    }
    const auto& lines = *remark.location->lines;
    if (lines.side == line->side && lines.start <= line->line && line->line <= lines.end) {
      return i;
    }
  }
  return std::nullopt;
}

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
  if (!run) {
    return "not stored: its commits are not in this review";
  }
  const auto key = progress::span_scope_key(state.progress, run->first, run->last);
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

std::optional<std::string> bar_notice(const ReviewState& state) {
  if (state.unfiled && state.draft == state.unfiled->draft &&
      state.selected_file == state.unfiled->selected_file) {
    return state.unfiled->why;
  }
  if (state.progress.not_kept) {
    return fmt::format("nothing you write is kept: {}", *state.progress.not_kept);
  }
  if (state.progress.trouble) {
    return state.progress.trouble;
  }
  if (!state.also_read.empty()) {
    // A few names, then how many more: the bar is one line.
    constexpr std::size_t named = 3;
    std::string names;
    for (std::size_t at = 0; at < std::min(named, state.also_read.size()); ++at) {
      const std::string& path = state.also_read[at];
      const auto slash = path.rfind('/');
      names += (at == 0 ? "" : ", ") + (slash == std::string::npos ? path : path.substr(slash + 1));
    }
    if (state.also_read.size() > named) {
      names += fmt::format(" and {} more", state.also_read.size() - named);
    }
    return fmt::format("also read: {} (the same lines)", escape_control(names));
  }
  return kept_draft_note(state);
}

void keep_texts(ReviewState& state) {
  keep_open_draft(state);
  for (KeptDraft& draft : state.kept.drafts) {
    if (!draft.stored && !draft.writing) {
      draft.writing = write_place(state, draft, draft.text);
    }
  }
  keep_review_texts(state);
}

Effects forget_kept_texts(ReviewState& state) {
  std::vector<std::string> scopes;
  const auto add = [&](std::optional<std::string> key) {
    if (key && std::ranges::find(scopes, *key) == scopes.end()) {
      scopes.push_back(std::move(*key));
    }
  };
  add(state.kept.range_scope);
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
          merge_written(state, written);
        } else {
          note_kept_write(state, written.error);
        }
      },
      static_cast<progress::StoreAnswer::variant&>(answer));
  return take_store_writes(state);
}

namespace {

// Why what was written for the range is not kept: the store, or why its commits have no keys.
std::string unkept_reason(const ReviewState& state) {
  if (!state.progress.store) {
    return "there is no progress store";
  }
  if (state.progress.not_kept) {
    return *state.progress.not_kept;
  }
  if (std::ranges::any_of(state.progress.commits,
                          [](const progress::CommitProgress& c) { return c.unkeyable; })) {
    return "a file of the commits could not be keyed";
  }
  if (state.keyed_files >= max_keyed_files) {
    return fmt::format("keying stopped after {} files, before the commits were keyed",
                       max_keyed_files);
  }
  return "what was written before its commits were keyed";
}

}  // namespace

std::optional<std::string> kept_texts_line(const ReviewState& state) {
  const KeptTexts& kept = state.kept;
  std::vector<std::string> stored;
  if (kept.range_scope && !kept.summary.empty() && kept.summary == state.summary) {
    stored.emplace_back("the summary");
  }
  if (kept.decision_kept && kept.decision == state.decision) {
    stored.push_back(fmt::format("the decision ({})", decision_word(kept.decision)));
  }
  const auto count = static_cast<std::size_t>(
      std::ranges::count_if(kept.drafts, [](const KeptDraft& d) { return d.stored; }));
  if (count > 0) {
    stored.push_back(fmt::format("{} draft(s)", count));
  }
  const bool unstored =
      std::ranges::any_of(kept.drafts, [](const KeptDraft& d) { return !d.stored; }) ||
      (!state.summary.empty() && state.summary != kept.summary);
  if (stored.empty() && !unstored) {
    return std::nullopt;
  }
  std::string line = stored.empty() ? std::string("nothing written is kept for the next run")
                                    : fmt::format("kept for the next run over these commits: {}",
                                                  fmt::join(stored, ", "));
  if (unstored) {
    line += "; not kept: " + unkept_reason(state);
  }
  return line;
}

std::optional<std::string> kept_draft_note(const ReviewState& state) {
  const auto aside = drafts_aside(state);
  const auto chord = [&](keymap::Action action) {
    const auto binding =
        std::ranges::find(state.keymap.bindings, action, &keymap::KeyBinding::action);
    return binding == state.keymap.bindings.end()
               ? std::string("opening a draft there")
               : fmt::format("{} there", keymap::chord_text(*binding));
  };
  const auto brings = [](DraftScope scope) {
    switch (scope) {
      case DraftScope::WholeFile:
        return keymap::Action::comment_file;
      case DraftScope::WholeCommits:
        return keymap::Action::comment_commit;
      default:
        return keymap::Action::comment;
    }
  };
  if (aside.empty()) {
    const auto& gone = state.kept.discarded;
    if (!gone) {
      return std::nullopt;
    }
    return fmt::format("draft discarded on {}: {} brings it back once",
                       kept_place_text(state, *gone), chord(brings(gone->scope)));
  }
  const KeptDraft& last = *aside.back();
  const std::string where = kept_place_text(state, last);
  const std::string how = chord(brings(last.scope)) + " brings it back";
  if (aside.size() == 1) {
    return fmt::format("draft kept on {}: {}", where, how);
  }
  return fmt::format("{} drafts kept, the last on {}: {}", aside.size(), where, how);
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

Effects submit_review(const ReviewState& state) {
  const auto* loaded = loaded_list(state);
  if (loaded == nullptr) {
    return {};
  }
  Review review;
  review.decision = state.decision;
  if (std::string summary = std::string(trim_white_space(state.summary)); !summary.empty()) {
    review.summary = std::move(summary);
  }
  review.vcs = loaded->log.vcs;
  review.revset = loaded->log.revset;
  for (const model::Commit& commit : loaded->log.commits) {
    review.commit_ids.push_back(commit.id);
  }
  review.repo_root = loaded->log.repo_root;
  for (const records::Remark& remark : state.remarks) {
    review.comments.push_back(
        ReviewComment{remark.ident, remark.commits, remark.location, remark.body, remark.sent});
  }
  return {Effect::Submitted{std::move(review)}};
}

std::vector<std::size_t> commit_remark_indices(const ReviewState& state) {
  std::vector<std::size_t> indices;
  const auto ids = run_ids(state);
  for (std::size_t i = 0; i < state.remarks.size(); ++i) {
    if (!state.remarks[i].location && on_run(state.remarks[i], ids)) {
      indices.push_back(i);
    }
  }
  return indices;
}

std::size_t file_remark_count(const ReviewState& state, std::size_t index) {
  const auto* files = listed_files(state);
  if (files == nullptr || index >= files->size()) {
    return 0;
  }
  const auto ids = run_ids(state);
  return static_cast<std::size_t>(
      std::ranges::count_if(state.remarks, [&](const records::Remark& remark) {
        return remark.location && remark.location->path == (*files)[index].path &&
               on_run(remark, ids);
      }));
}

std::string draft_caption(const records::Draft& draft, const std::optional<std::string>& path,
                          std::size_t commit_count) {
  const std::string head =
      draft.edited_ident ? fmt::format("editing {}", *draft.edited_ident) : "new remark";
  switch (draft.scope) {
    case DraftScope::OldLines:
    case DraftScope::NewLines:
      return fmt::format(
          "{} · {}", head,
          records::lines_text(draft.scope == DraftScope::OldLines ? Side::Old : Side::New,
                              std::min(draft.anchor_start, draft.anchor_end),
                              std::max(draft.anchor_start, draft.anchor_end)));
    case DraftScope::WholeFile:
      return fmt::format("{} · {}", head, path ? *path : std::string("this file"));
    case DraftScope::WholeCommits:
      return fmt::format("{} · {}", head, commit_count < 2 ? "this commit" : "these commits");
  }
  return head;
}

}  // namespace drevik::review
