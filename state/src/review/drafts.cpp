/*
 * Carries a remark through its life: a draft is opened, filed into `state.remarks` or discarded,
 * and a filed remark can be opened, edited, removed and submitted. The review state holds one
 * draft at a time, so opening, filing and discarding all work on `state.draft`, and line drafts
 * share `state.selection` with the diff panel. Going to a remark sets a pending target that may be
 * carried out later, so editing either opens the draft at once or leaves the remark's ident on
 * that target. Changes to the remark list end in `store_remarks`.
 */
#include "review/drafts.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/text.hpp"

#include "remarks/remarks.hpp"
#include "review/cursors.hpp"
#include "review/earlier.hpp"
#include "review/idents.hpp"
#include "review/kept_drafts.hpp"
#include "review/kept_places.hpp"
#include "review/stored_rows.hpp"

namespace drevik::review {
namespace {

using records::DraftScope;
using records::Side;

// Why the open draft cannot be filed now, or none.
std::optional<std::string> unfiled_reason(const ReviewState& state, bool submitting) {
  const std::string_view what =
      submitting ? "the review was not submitted" : "the remark was not filed";
  const records::Draft& draft = *state.draft;
  if (trim_white_space(draft.text).empty()) {
    return fmt::format("the open remark is empty, so {}: write it, or cancel it", what);
  }
  // Filing a line draft quotes its lines from the ready diff, so this check is what lets
  // `file_open_draft` use the diff without testing it for null.
  if (is_line_scope(draft.scope) && ready_diff(state) == nullptr) {
    return fmt::format(
        "the open remark's lines are not shown, so {}: wait for the diff, or "
        "cancel it",
        what);
  }
  // The same holds for a file draft: its path is read from the picked file when it is filed.
  if (draft.scope == DraftScope::WholeFile && picked_file(state) == nullptr) {
    return fmt::format(
        "the open remark is about a file, but the commits are shown, so {}: pick "
        "its file, or cancel it",
        what);
  }
  return std::nullopt;
}

// Returns no effects on any path; the outcome is in the state. On failure the draft stays open, on
// success it is gone and the remarks are stored.
Effects file_open_draft(ReviewState& state, bool submitting) {
  if (!state.draft) {
    return {};
  }
  if (auto why = unfiled_reason(state, submitting)) {
    // The copies of the draft and of the selected file let `bar_notice` drop the reason as soon as
    // either one changes.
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
  // The ident is moved out before the reset destroys the draft. If the remark it names has been
  // removed meanwhile, the lookup finds nothing and the text is filed as a new remark.
  const std::optional<std::string> edited = std::move(state.draft->edited_ident);
  state.draft.reset();
  const auto existing = edited ? remark_with_ident(state, *edited) : std::nullopt;
  if (existing) {
    // An edited remark keeps its ident, commits and location. The location worked out above is
    // used for new remarks, and `sent` is cleared because the body was replaced.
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
    // The first remark on this file as a whole, under this run, is edited again instead of a
    // second one being started. Remarks on lines of the file are passed over.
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
    // A draft on the commits needs the run shown as a whole, so a shown file is left first. Those
    // effects come before the focus effect.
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
  // While a line draft is open the selection belongs to it, so it is not reused and the new draft
  // starts from the cursor line. A draft of another scope does not stand in the way.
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

// The text is saved under the draft's place before the reset. There is one slot for it, so a later
// discard with text overwrites it, while discarding a blank draft leaves the earlier text there.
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

// With a draft open this call submits nothing, even when the filing succeeds; the review goes out
// on a later call that finds no draft.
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
  // Without a location the target is the commits as a whole; with one it is the file, and for
  // quoted lines also a side and a line.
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
  // The target must be in the state before either call below, since `apply_pending_target` reads
  // it from there. A remark on another run needs that run selected first.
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
  // Such a remark has no run in the list to go to, so its draft opens over the commits as a whole.
  if (from_earlier_version(state, state.remarks[index])) {
    Effects effects = state.selected_file ? show_commits(state) : Effects{};
    state.focus = Panel::DiffPanel;
    append(effects, reopen_remark_draft(state, ident));
    return effects;
  }
  Effects effects = open_remark(state, index);
  // No pending target means that it was already carried out or that none was set, so the draft
  // opens now. Otherwise the ident waits on the target until the file and diff are there.
  if (state.pending_target.kind == PendingTarget::Kind::None) {
    append(effects, reopen_remark_draft(state, ident));
  } else {
    state.pending_target.ident = ident;
  }
  return effects;
}

void remove_remark(ReviewState& state, std::size_t index) {
  if (index >= state.remarks.size()) {
    return;
  }
  state.remarks.erase(state.remarks.begin() + static_cast<std::ptrdiff_t>(index));
  // The cursor keeps its number unless that is now past the end: with three remarks and the cursor
  // at 2, removing one puts it at 1.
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
  // Both ends of the quoted range count as inside. Where ranges overlap, the remark that comes
  // first in the list is returned.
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

// The first notice that applies is returned, so the order of the checks is their priority, with a
// refused draft on top.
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
  if (state.kept.taken_in) {
    return state.kept.taken_in;
  }
  if (!state.also_read.empty()) {
    // A few names, then how many more: the bar is one line.
    constexpr std::size_t named = 3;
    std::string names;
    // Just the last part of each path is shown: five paths give three file names and " and 2
    // more".
    for (std::size_t at = 0; at < std::min(named, state.also_read.size()); ++at) {
      const std::string& path = state.also_read[at];
      const auto slash = path.rfind('/');
      names += (at == 0 ? "" : ", ") + (slash == std::string::npos ? path : path.substr(slash + 1));
    }
    if (state.also_read.size() > named) {
      names += fmt::format(" and {} more", state.also_read.size() - named);
    }
    // File names may hold control characters, so they are escaped before they reach the bar.
    return fmt::format("also read: {} (the same lines)", escape_control(names));
  }
  return kept_draft_note(state);
}

// Takes the commits of the whole loaded list and all remarks, not those of the selected run. A
// summary of white space alone is left unset.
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
        // Remarks on the file as a whole count here as well as those on its lines.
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
      // A count of 0 also reads as "this commit".
      return fmt::format("{} · {}", head, commit_count < 2 ? "this commit" : "these commits");
  }
  return head;
}

}  // namespace drevik::review
