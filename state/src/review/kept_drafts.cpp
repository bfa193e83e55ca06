#include "review/kept_drafts.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/text.hpp"

#include "review/idents.hpp"
#include "review/kept_places.hpp"
#include "review/kept_scopes.hpp"
#include "review/origins.hpp"

namespace drevik::review {
namespace {

using records::DraftScope;
using records::Side;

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

// The stored row of one place's text.
std::optional<model::DraftRow> place_row(const ReviewState& state, const KeptDraft& draft,
                                         std::string body) {
  const auto key = kept_scope(state, draft.run);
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
  if (!row->body.empty()) {
    note_scope_origin(state, row->scope, draft.run);
  }
  progress::ask_write(state.progress,
                      progress::write::Draft{std::move(*row), state.progress.repo, draft.base});
  return true;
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
  const auto moved_from = settle_range_scope(state);
  if (!kept.range_scope) {
    return;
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
  const auto write = [&](std::string_view kind, std::string body, std::string read) {
    if (!body.empty()) {
      note_scope_origin(state, *kept.range_scope, {0, loaded_commits(state).size() - 1});
    }
    progress::ask_write(state.progress, progress::write::Draft{{.scope = *kept.range_scope,
                                                                .kind = std::string(kind),
                                                                .body = std::move(body)},
                                                               state.progress.repo,
                                                               std::move(read)});
  };
  // Each change once: while its write is on its way, the same text is not asked for again.
  if (state.summary != kept.summary && state.summary != kept.summary_asked) {
    write("summary", state.summary, kept.summary_asked.value_or(kept.summary));
    kept.summary_asked = state.summary;
  }
  if (state.decision != kept.decision && state.decision != kept.decision_asked) {
    const auto read = kept.decision_asked  ? std::optional(*kept.decision_asked)
                      : kept.decision_kept ? std::optional(kept.decision)
                                           : std::nullopt;
    write("decision", std::string(decision_word(state.decision)),
          read ? std::string(decision_word(*read)) : std::string());
    kept.decision_asked = state.decision;
  }
  // Removed only behind their writes under the scope key, so that no moment holds neither.
  if (moved_from) {
    forget_range_texts(state, *moved_from);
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
  if (found != state.kept.drafts.end()) {
    place->kept_under = found->kept_under;
    place->base = std::move(found->base);
  }
  KeptDraft& kept = found != state.kept.drafts.end()
                        ? (*found = std::move(*place))
                        : state.kept.drafts.emplace_back(std::move(*place));
  kept.stored = false;
  kept.writing = write_place(state, kept, kept.text);
  if (kept.writing) {
    kept.base = kept.text;
  }
}

// Why what was written for the range is not kept: the store, its last failure, or no commits to
// keep it under yet.
std::string unkept_reason(const ReviewState& state) {
  if (!state.progress.store) {
    return "there is no progress store";
  }
  if (state.progress.not_kept) {
    return *state.progress.not_kept;
  }
  // Keying no longer matters: what is written is kept under the commit ids until it ends.
  if (state.kept.failing && state.progress.trouble) {
    return *state.progress.trouble;
  }
  if (!commits_loaded(state)) {
    return "what was written before the commits were listed";
  }
  return "its write had not reached the store";
}

// Takes in a write that found another window's text at its place: the summary and a draft hold
// what the store holds now, with what was typed since the write was asked on top; a removal
// left the other's draft in the store; a decision replaced the other's. Each is said once.
void take_in_theirs(ReviewState& state, const progress::written::Draft& answer) {
  const model::DraftRow& row = answer.row;
  KeptTexts& kept = state.kept;
  const auto tell = [&](std::string text) {
    if (answer.theirs) {
      state.progress.errors.push_back(text);
      kept.taken_in = std::move(text);
    }
  };
  if (row.kind == "decision") {
    if (const auto decision = decision_of_word(row.body)) {
      kept.decision = *decision;
      kept.decision_kept = true;
    }
    tell(fmt::format("the decision {} replaced {}, which another window had kept", row.body,
                     answer.theirs.value_or(std::string())));
    return;
  }
  const std::string now = answer.now.value_or(row.body);
  if (row.kind == "summary") {
    state.summary = progress::merge_kept_text(row.body, now, state.summary);
    kept.summary = now;
    kept.summary_asked = now;
    kept.summary_restored = true;
    tell("another window had kept its own summary of these commits: both texts are in the summary");
    return;
  }
  const std::string where = row.path.empty() ? std::string("the commits")
                            : row.start == 0
                                ? row.path
                                : fmt::format("{} {} line {}", row.path, row.kind, row.start);
  if (row.body.empty()) {
    tell(fmt::format("another window keeps a draft on {}: it comes back in the next run", where));
    return;
  }
  for (KeptDraft& draft : kept.drafts) {
    auto place = place_row(state, draft, row.body);
    if (!place || place->scope != row.scope || place->kind != row.kind || place->path != row.path ||
        place->start != row.start || place->finish != row.finish || place->ident != row.ident) {
      continue;
    }
    const auto open = state.draft ? place_of(state, *state.draft) : std::nullopt;
    if (open && same_place(*open, draft)) {
      state.draft->text = progress::merge_kept_text(row.body, now, state.draft->text);
      draft.text = state.draft->text;
      kept.draft_merged = true;
    } else {
      draft.text = progress::merge_kept_text(row.body, now, draft.text);
    }
    draft.base = now;
    draft.writing = false;
    draft.stored = draft.text == now;
  }
  tell(fmt::format("another window had kept a draft on {}: both texts are in it", where));
}

}  // namespace

void note_kept_write(ReviewState& state, const std::optional<std::string>& error) {
  if (error && state.kept.failing) {
    return;
  }
  state.kept.failing = error.has_value();
  progress::note_write(state.progress, error, "could not keep what you wrote");
}

void forget_place(ReviewState& state, const KeptDraft& place) {
  const auto found = kept_at(state, place);
  if (found == state.kept.drafts.end()) {
    return;
  }
  const KeptDraft gone = std::move(*found);
  state.kept.drafts.erase(found);
  (void)write_place(state, gone, {});
}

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
                    .stored = true,
                    .base = row.body};
    if (!row.path.empty()) {
      draft.path = row.path;
    }
    if (!row.ident.empty()) {
      draft.edited_ident = row.ident;
    }
    draft.kept_under = row.scope;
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

void merge_kept_written(ReviewState& state, const progress::written::Draft& answer) {
  note_kept_write(state, answer.error);
  const model::DraftRow& row = answer.row;
  KeptTexts& kept = state.kept;
  // An answer from under the key the summary and the decision moved from tells nothing of them.
  if ((row.kind == "summary" || row.kind == "decision") && row.scope != kept.range_scope) {
    return;
  }
  if (answer.theirs || answer.now) {
    take_in_theirs(state, answer);
    return;
  }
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

void forget_kept_draft(ReviewState& state, const records::Draft& draft) {
  if (const auto place = place_of(state, draft)) {
    forget_place(state, *place);
  }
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
  // A remark of an earlier version of the commits has no place here: it is edited as the
  // commits' own are, and keeps its place.
  const bool earlier = remark.earlier_scope && !remark_run(state, remark);
  if (!remark.location || earlier) {
    if (state.selected_file || loaded_commits(state).empty() ||
        (!earlier && !on_run(remark, ids))) {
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

namespace {

// The drafts kept under the commit ids of the selected run or of the whole range in an earlier
// run whose commits were not keyed: looked for once per run.
void bring_in_unkeyed_drafts(ReviewState& state) {
  const std::size_t count = loaded_commits(state).size();
  if (count == 0 || !state.progress.store) {
    return;
  }
  for (const progress::Span run :
       {progress::Span{0, count - 1}, progress::Span{state.run_first, state.run_last}}) {
    if (!state.kept.ids_looked.insert(run).second) {
      continue;
    }
    if (const auto key = ids_scope(state, run)) {
      bring_in_kept_drafts(state, *key, run);
    }
  }
}

// A draft kept under its run's commit ids moves under the scope key once the run is keyed: the
// new row first, then the old one removed.
void move_kept_drafts(ReviewState& state) {
  for (KeptDraft& draft : state.kept.drafts) {
    const auto scope = kept_scope(state, draft.run);
    if (!scope || !(draft.stored || draft.writing)) {
      continue;
    }
    if (!draft.kept_under) {
      draft.kept_under = scope;
      continue;
    }
    if (*draft.kept_under == *scope) {
      continue;
    }
    const std::string from = std::exchange(*draft.kept_under, *scope);
    // Nothing of the new place was read: a text another window kept there is kept beside this
    // one, and one it kept at the old place since is left there.
    std::string was = std::exchange(draft.base, {});
    draft.stored = false;
    draft.writing = write_place(state, draft, draft.text);
    if (draft.writing) {
      draft.base = draft.text;
    }
    if (auto row = place_row(state, draft, {})) {
      row->scope = from;
      progress::ask_write(
          state.progress,
          progress::write::Draft{std::move(*row), state.progress.repo, std::move(was)});
    }
  }
}

}  // namespace

void keep_texts(ReviewState& state) {
  keep_open_draft(state);
  bring_in_unkeyed_drafts(state);
  for (KeptDraft& draft : state.kept.drafts) {
    if (!draft.stored && !draft.writing) {
      draft.writing = write_place(state, draft, draft.text);
      if (draft.writing) {
        draft.base = draft.text;
      }
    }
  }
  move_kept_drafts(state);
  keep_review_texts(state);
}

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

}  // namespace drevik::review
