/*
 * Folds the answers of finished queries into the review state and returns the effects to run next.
 * The answer's type picks the overload, and some overloads ask the next query: a commit list leads
 * to the files of the first commit and starts the keying of commits, and a file list leads to a
 * view of a file or of the commits. File lists and rendered diffs carry a generation, and one that
 * no longer matches the state is dropped. After any answer, merge_query_result runs the same
 * closing steps.
 */
#include "review/merge.hpp"

#include <algorithm>

#include "graph/order.hpp"
#include "keys/keys.hpp"
#include "review/actions.hpp"
#include "review/cursors.hpp"
#include "review/earlier.hpp"
#include "review/kept_drafts.hpp"
#include "review/search.hpp"
#include "review/stored_rows.hpp"
#include "review/submit_key.hpp"
#include "review/waiting_draft.hpp"

namespace drevik::review {
namespace {

Effects merge(ReviewState& state, answer::ResolveRevset&& result) {
  // A repeated resolve is merged into the review under way; the code below would start it over
  // from the first commit.
  if (result.again) {
    return merge_range_again(state, std::move(result.log));
  }
  ++state.list_generation;
  if (!result.log) {
    // Copied here because the next line moves the error into the effect.
    state.commit_list = CommitList::Failed{result.log.error()};
    return {Effect::EndReview{std::move(result.log.error())}};
  }
  model::RevsetLog& log = *result.log;
  state.progress.repo = log.repo_root;
  // One blank entry for each commit, so that a position in the list is also a position in the
  // progress.
  state.progress.commits.assign(log.commits.size(), progress::CommitProgress{});
  state.progress.keyed_positions.clear();
  // Links and heads missing from the answer are computed here, while the log still holds its
  // commits; it is moved into the list just below.
  auto links = result.links ? std::move(*result.links) : graph::graph_links(log.commits);
  auto heads = result.heads ? std::move(*result.heads) : graph::graph_heads(log.commits);
  const bool empty = log.commits.empty();
  state.commit_list = CommitList::Loaded{std::move(log), std::move(links), std::move(heads)};
  if (empty) {
    return {Effect::EndReview{"the revset selected no commits"}};
  }
  // The selection is reset before load_span, which works on the run held in the state. The second
  // query starts the keying chain at commit 0, and each KeyCommit answer carries it on.
  state.selected_file.reset();
  state.run_first = 0;
  state.run_last = 0;
  state.commit_cursor = 0;
  Effects effects = load_span(state);
  append(effects, key_commit_query(state, 0));
  return effects;
}

Effects merge(ReviewState& state, answer::ListFiles&& result) {
  // The run has changed since this list was asked for, so its files belong to another selection.
  if (result.span_generation != state.span_generation) {
    return {};
  }
  if (!result.files) {
    state.file_list = FileList::Failed{std::move(result.files.error())};
    return {};
  }
  const bool none = result.files->empty();
  state.file_list = FileList::Listed{std::move(*result.files)};
  Effects effects;
  const auto commits = loaded_commits(state);
  // A pending target outranks the defaults. Otherwise a run of several commits opens its first
  // file, and a single commit does so only if its message is read; an unread message is shown
  // first, as is a run without files.
  if (state.pending_target.kind != PendingTarget::Kind::None) {
    effects = apply_pending_target(state);
  } else if (state.run_first != state.run_last) {
    effects = none ? show_commits(state) : select_file(state, 0);
  } else if (!none && state.run_first < commits.size() &&
             progress::is_message_read(state.progress, commits[state.run_first])) {
    effects = select_file(state, 0);
  } else {
    effects = show_commits(state);
  }
  const progress::Span run{state.run_first, state.run_last};
  // A run of several commits needs keys of its own and is asked for once, while it has none.
  // Single commits get theirs through the KeyCommit chain.
  if (run.first != run.last && !state.progress.spans.contains(run)) {
    const auto ids = span_commit_ids(state, run.first, run.last);
    const auto* files = listed_files(state);
    if (ids && files != nullptr && !files->empty()) {
      effects.push_back(Effect::RunQuery{Query::KeySpan{ids->first, ids->second, *files,
                                                        progress::read_keys(state.progress),
                                                        run.first, run.last}});
    }
  }
  return effects;
}

// Where the cursor of a newly arrived diff goes; takes the one-shot steering fields.
void place_new_cursor(ReviewState& state, const model::FileDiff& diff,
                      const PendingTarget& target) {
  // Without rows the subtraction would wrap, so the last position is then 0.
  const std::size_t last = state.diff_rows.empty() ? 0 : state.diff_rows.size() - 1;
  if (state.kept_cursor) {
    state.diff_cursor = std::min(*state.kept_cursor, last);
    return;
  }
  // The target counts only if it names this file and a side. If its line is not among the rows,
  // the choice falls through to the unread hunks and then to the first hunk.
  if (target.kind == PendingTarget::Kind::File && target.path == diff.path && target.side) {
    for (std::size_t p = 0; p < state.diff_rows.size(); ++p) {
      const layout::CursorRow& row = state.diff_rows[p];
      if (row.side != *target.side || row.row >= diff.rows.size()) {
        continue;
      }
      const auto& half = row.side == records::Side::Old ? diff.rows[row.row].old_side
                                                        : diff.rows[row.row].new_side;
      if (half && half->line_number == target.line) {
        state.diff_cursor = p;
        return;
      }
    }
  }
  if (state.unread_step != UnreadStep::NoStep) {
    const auto unread = unread_hunk_positions(state);
    if (!unread.empty()) {
      // Stepping forward lands on the first unread hunk, stepping back on the last one.
      state.diff_cursor = state.unread_step == UnreadStep::Next ? unread.front() : unread.back();
      return;
    }
  }
  const auto hunks = layout::hunk_rows(diff, state.diff_rows);
  state.diff_cursor = hunks.empty() ? 0 : hunks.front();
}

Effects merge(ReviewState& state, answer::RenderDiff&& result) {
  if (result.file_generation != state.file_generation) {
    return {};
  }
  // The steering fields of this render are used up whether it succeeded or not.
  const PendingTarget target = std::exchange(state.pending_target, PendingTarget{});
  if (!result.diff) {
    state.file_view = FileView::Failed{std::move(result.diff.error())};
    // The other steering fields are dropped too, or they would steer the next diff that arrives.
    state.unread_step = UnreadStep::NoStep;
    state.kept_cursor.reset();
    settle_waiting_draft(state);
    return {};
  }
  const std::shared_ptr<const model::FileDiff> diff = std::move(*result.diff);
  state.one_sided = layout::is_one_sided(*diff);
  // A diff that was cut does not count as shown.
  if (!diff->cut) {
    state.shown_paths.insert(diff->path);
  }
  state.widest_change = layout::widest_change(*diff);
  state.narrow_panel =
      state.panel_columns && layout::is_narrow(*state.panel_columns, state.widest_change);
  state.file_view = FileView::Ready{diff};
  place_moved_remarks(state);
  // Search texts are taken over only when they were built from this very diff.
  if (result.search_texts && result.search_texts->diff == diff) {
    state.search_texts = std::move(result.search_texts);
  }
  // A re-render that keeps the cursor keeps the opened folds too.
  if (!state.kept_cursor) {
    state.unfolded.clear();
  }
  state.diff_rows = laid_out_rows(state);
  // Brings the old cursor inside the new rows before the search is compiled; place_new_cursor then
  // picks the final place.
  state.diff_cursor =
      state.diff_rows.empty() ? 0 : std::min(state.diff_cursor, state.diff_rows.size() - 1);
  compile_search(state);
  place_new_cursor(state, *diff, target);
  // Cleared only now, since place_new_cursor reads both fields.
  state.unread_step = UnreadStep::NoStep;
  state.kept_cursor.reset();
  settle_waiting_draft(state);

  Effects effects{Effect::Reveal{Panel::DiffPanel}};
  if (const model::FileChange* file = picked_file(state)) {
    // With the file's key known, its tick can be settled at once. Otherwise a query for this one
    // file is sent, and the KeySpan answer settles it.
    if (progress::file_key_of(state.progress, state.run_first, state.run_last, file->path)) {
      tick_file_if_hunks_read(state);
    } else if (const auto ids = span_commit_ids(state, state.run_first, state.run_last)) {
      effects.push_back(Effect::RunQuery{Query::KeySpan{ids->first,
                                                        ids->second,
                                                        {*file},
                                                        progress::read_keys(state.progress),
                                                        state.run_first,
                                                        state.run_last}});
    }
  }
  append(effects, render_ahead_query(state));
  // The ident comes from the local copy, as the pending target in the state was emptied above.
  append(effects, reopen_remark_draft(state, target.ident));
  return effects;
}

// One keyed commit into the progress and the remarks it may bring back.
void absorb_keyed_commit(ReviewState& state, answer::KeyCommit& result) {
  // Files count towards the cap even when the commit could not be keyed completely.
  state.keyed_files += result.files.size();
  const auto commits = loaded_commits(state);
  const std::size_t index = result.index;
  if (result.complete && index < commits.size() && index < state.progress.commits.size()) {
    const model::Commit& commit = commits[index];
    std::vector<std::string> file_keys;
    file_keys.reserve(result.files.size());
    for (const KeyedFile& file : result.files) {
      file_keys.push_back(file.keying.file_key);
    }
    std::string message_key = keys::message_key(commit.subject, commit.body);
    std::string commit_key = keys::commit_key(message_key, file_keys);
    // A position is noted only when the key is new or different: keying commit 3 again with the
    // same key adds no second 3. The comparison has to come before the key is moved below.
    if (state.progress.commits[index].commit_key != commit_key) {
      state.progress.keyed_positions.push_back(index);
    }
    state.progress.commits[index] = {std::move(commit_key), std::move(message_key),
                                     std::move(file_keys)};
  } else if (index < state.progress.commits.size()) {
    state.progress.commits[index].unkeyable = true;
  }
  // Done for incomplete commits as well, so the files that did get a key are still recorded.
  absorb_span_keys(state, index, index, result.files);
  // The remarks stored under every run that holds this commit may now be found: the commit alone,
  // the selected run, and the run of each remark in memory.
  std::vector<progress::Span> runs{{index, index}};
  // With commits 2 to 5 selected and commit 3 just keyed, the runs looked up are 3 to 3 and 2 to
  // 5. A single selected commit adds nothing, being the first entry already.
  if (state.run_first != state.run_last && state.run_first <= index && index <= state.run_last) {
    runs.push_back({state.run_first, state.run_last});
  }
  for (const records::Remark& remark : state.remarks) {
    const auto run = remark_run(state, remark);
    if (run && run->first <= index && index <= run->last &&
        std::ranges::find(runs, *run) == runs.end()) {
      runs.push_back(*run);
    }
  }
  load_span_remarks(state, runs);
}

Effects merge(ReviewState& state, answer::KeyCommit&& result) {
  absorb_keyed_commit(state, result);
  // Tracks the end of the unbroken stretch. For commit 4 with 5, 6 and 8 behind it, 5 and 6 are
  // absorbed, 8 is left out and the chain goes on at 7, provided the cap is not reached.
  std::size_t last = result.index;
  for (answer::KeyCommit& later : result.later) {
    // As the chain would have asked: only the commit right after the last one, and only while
    // under the cap of files.
    if (later.index != last + 1 || state.keyed_files >= max_keyed_files) {
      break;
    }
    absorb_keyed_commit(state, later);
    last = later.index;
  }
  return key_commit_query(state, last + 1);
}

Effects merge(ReviewState& state, answer::KeySpan&& result) {
  // The answer names its own run, so its keys are filed correctly even if the selection has moved
  // on. They have to be in before the tick is tried.
  absorb_span_keys(state, result.first, result.last, result.files);
  tick_file_if_hunks_read(state);
  return {};
}

Effects merge(ReviewState& state, answer::DrawFiles&& result) {
  for (const DrawnFile& file : result.files) {
    // Without this test a file with no hunks would count as read, because all_of is true for an
    // empty list. Files already read are skipped so that also_read names only those ticked here.
    if (file.hunks.empty() ||
        progress::is_file_read(state.progress, result.first, result.last, file.path)) {
      continue;
    }
    if (std::ranges::all_of(file.hunks, [&](const model::DiffHunk& h) {
          return progress::is_key_read(state.progress, h);
        })) {
      progress::set_file_read(state.progress, result.first, result.last, file.path, true,
                              file.hunks);
      state.also_read.push_back(file.path);
    }
  }
  return {};
}

// Nothing in the state depends on this answer, but the visit needs an overload for each kind.
Effects merge(ReviewState&, answer::RenderNext&&) { return {}; }

}  // namespace

Effects merge_query_result(ReviewState& state, QueryResult result) {
  // The cast to the variant base as an rvalue lets each overload move out of its answer.
  Effects effects = std::visit([&](auto&& answer) { return merge(state, std::move(answer)); },
                               static_cast<QueryResult::variant&&>(result));
  adopt_rewritten_rows(state);
  keep_texts(state);
  // Taken last, so that store writes asked for by the steps above leave with this answer's
  // effects.
  append(effects, take_store_writes(state));
  return effects;
}

}  // namespace drevik::review
