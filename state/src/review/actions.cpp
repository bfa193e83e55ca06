/*
 * Turns a key action into changes of the review state plus a list of effects, and tells beforehand
 * whether an action has something to work on. `run_action` picks the behaviour from the focused
 * panel and mostly hands it on to the cursor, draft, search and submit helpers, while
 * `action_applies` answers from the same state without changing it. Read marks live in
 * `state.progress`: commits, messages, files and hunks are toggled here, and a hunk's tick is
 * carried over to its file. Most read marks need keys in the progress first, which
 * `absorb_span_keys` records for a run's files as they come in, ticking those already read hunk by
 * hunk.
 */
#include "review/actions.hpp"
#include "review/removal.hpp"

#include <algorithm>
#include <map>

#include "keys/keys.hpp"
#include "remarks/remarks.hpp"
#include "review/cursors.hpp"
#include "review/drafts.hpp"
#include "review/search.hpp"
#include "review/submit_key.hpp"
#include "review/waiting_draft.hpp"

namespace drevik::review {
namespace {

using keymap::Action;
using records::DraftScope;

// Compares against the loaded list, not the progress, so a single commit's message can be ticked
// before its commit key is known.
bool single_loaded(const ReviewState& state) {
  return state.run_first == state.run_last && state.run_first < loaded_commits(state).size();
}

// Both ends of the run are included. With four commits in the progress, a run of 2 to 4 fails at
// 4, so callers may index each position of the run after a true result.
bool run_keyed(const ReviewState& state) {
  for (std::size_t i = state.run_first; i <= state.run_last; ++i) {
    if (i >= state.progress.commits.size() || !state.progress.commits[i].commit_key) {
      return false;
    }
  }
  return true;
}

bool first_commit_keyed(const ReviewState& state) {
  return state.run_first < state.progress.commits.size() &&
         state.progress.commits[state.run_first].commit_key.has_value();
}

// True for an empty list, so a caller that must not treat a file without hunks as read has to test
// for that itself.
bool all_hunks_read(const ReviewState& state, std::span<const model::DiffHunk> hunks) {
  return std::ranges::all_of(
      hunks, [&](const model::DiffHunk& h) { return progress::is_key_read(state.progress, h); });
}

// The first hunk whose rows hold the cursor row.
std::optional<std::size_t> hunk_at_cursor(const ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  // `diff_rows` can be empty even though the cursor holds a number, for instance after
  // `toggle_split` without a ready diff.
  if (diff == nullptr || state.diff_cursor >= state.diff_rows.size()) {
    return std::nullopt;
  }
  // The cursor counts laid-out rows, while hunks are bounded by rows of the diff, so the position
  // is translated before comparing.
  const std::size_t row = state.diff_rows[state.diff_cursor].row;
  for (std::size_t h = 0; h < diff->hunks.size(); ++h) {
    // The end is exclusive: a hunk from 10 to 14 holds rows 10 to 13, and row 14 belongs to
    // whatever follows.
    if (diff->hunks[h].start <= row && row < diff->hunks[h].end) {
      return h;
    }
  }
  return std::nullopt;
}

// Guards the index as well as the key, which is why `toggle_file_read` can index the listed files
// straight after it.
bool file_keyed(const ReviewState& state, std::size_t index) {
  const auto* files = listed_files(state);
  return files != nullptr && index < files->size() &&
         progress::file_key_of(state.progress, state.run_first, state.run_last,
                               (*files)[index].path);
}

bool messages_known(const ReviewState& state) {
  return messages_read_state(state) != MessagesRead::Unknown;
}

// The lines `copy_lines` copies: the selection's, else the cursor line.
std::string lines_to_copy(const ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return {};
  }
  if (state.selection.side) {
    return remarks::quoted_lines(*diff, *state.selection.side,
                                 std::min(state.selection.start, state.selection.end),
                                 std::max(state.selection.start, state.selection.end));
  }
  const auto line = cursor_line(state);
  if (!line) {
    return {};
  }
  return remarks::quoted_lines(*diff, line->side, line->line, line->line);
}

// The diff, its pictures and each side are tested in turn, because an added or deleted picture may
// have one side only.
bool has_both_pictures(const ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  return diff != nullptr && diff->pictures && diff->pictures->old_picture &&
         diff->pictures->new_picture;
}

// With no file picked, the commit messages take the tick. Otherwise it goes to the hunk under the
// cursor, and to the whole file only when the diff has no hunks. In a diff with hunks, a cursor
// outside all of them changes nothing, so a stray press can't tick the file.
Effects toggle_read_in_diff(ReviewState& state) {
  if (!state.selected_file && !loaded_commits(state).empty()) {
    toggle_messages_read(state);
    return {};
  }
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return {};
  }
  if (const auto hunk = hunk_at_cursor(state)) {
    return toggle_hunk_read(state, *hunk);
  }
  if (diff->hunks.empty() && state.selected_file) {
    toggle_file_read(state, *state.selected_file);
  }
  return {};
}

void toggle_read_file(ReviewState& state) {
  if (state.selected_file) {
    toggle_file_read(state, *state.selected_file);
  } else {
    toggle_messages_read(state);
  }
}

// A picked file wins over the run. With neither a file nor loaded commits there is nothing to
// attach a remark to, and no draft opens.
Effects comment_file(ReviewState& state) {
  if (state.selected_file) {
    return open_draft(state, 0, 0, DraftScope::WholeFile);
  }
  if (!loaded_commits(state).empty()) {
    return open_draft(state, 0, 0, DraftScope::WholeCommits);
  }
  return {};
}

// The order of the tests matters: the messages have no file diff to wait for, so they come before
// the test for a ready diff. A diff that isn't ready gets a waiting draft, and one without hunks
// has no lines to select, so the remark is about the whole file.
Effects comment_in_diff(ReviewState& state) {
  if (!state.selected_file && !loaded_commits(state).empty()) {
    return open_draft(state, 0, 0, DraftScope::WholeCommits);
  }
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return open_waiting_draft(state);
  }
  if (diff->hunks.empty()) {
    return open_draft(state, 0, 0, DraftScope::WholeFile);
  }
  return comment_on_selection(state);
}

// The result is an index into `state.remarks`. The review panel has a cursor of its own, which is
// checked against the list; from other panels the remark is sought at the diff cursor.
std::optional<std::size_t> remark_under_cursor(const ReviewState& state) {
  if (state.focus == Panel::ReviewPanel) {
    if (state.remark_cursor < state.remarks.size()) {
      return state.remark_cursor;
    }
    return std::nullopt;
  }
  return remark_at_cursor(state);
}

// Flips the layout in force rather than the stored view, since the two can differ and the key
// should change what is on screen.
void toggle_split(ReviewState& state) {
  state.view = layout_in_force(state) == layout::LayoutView::Unified ? config::View::Split
                                                                     : config::View::Unified;
  // Rows laid out for the former view would be stale, so without a diff to lay out they are
  // dropped.
  if (ready_diff(state) == nullptr) {
    state.diff_rows.clear();
    return;
  }
  // The search rows are found after the new layout, because they depend on where the rows now
  // stand.
  relayout_keeping_cursor(state);
  if (!state.search.matches.empty()) {
    find_search_rows(state);
  }
}

// Cycles side by side, blend, difference and back; a diff without both pictures leaves the mode as
// it was.
void toggle_compare(ReviewState& state) {
  if (!has_both_pictures(state)) {
    return;
  }
  switch (state.picture_mode) {
    case PictureMode::SideBySide:
      state.picture_mode = PictureMode::Blend;
      break;
    case PictureMode::Blend:
      state.picture_mode = PictureMode::Difference;
      break;
    case PictureMode::Difference:
      state.picture_mode = PictureMode::SideBySide;
      break;
  }
}

// Works in two stages. With a draft and the search both open, the first press drops the draft and
// any selection, and the second closes the search. After closing it, the search is compiled again
// so its results follow the closed state.
void cancel(ReviewState& state) {
  if (!state.selection.side && !state.draft && state.search.open) {
    state.search.open = false;
    compile_search(state);
    return;
  }
  state.selection = {};
  state.draft.reset();
}

}  // namespace

Effects run_action(ReviewState& state, Action action) {
  const Panel panel = state.focus;
  switch (action) {
    case Action::panel_next:
    case Action::panel_prev:
      step_panel(state, action == Action::panel_next ? 1 : -1);
      return {};
    case Action::row_down:
    case Action::row_up:
      return move_row(state, action == Action::row_down ? 1 : -1);
    case Action::page_down:
    case Action::page_up:
      return move_page(state, action == Action::page_down);
    case Action::hunk_next:
    case Action::hunk_prev:
      return step_hunk(state, action == Action::hunk_next);
    case Action::unread_next:
    case Action::unread_prev:
      return step_unread(state, action == Action::unread_next);
    case Action::search:
      // An open search is not compiled again, but the focus effect is sent either way, so the key
      // also returns the person to the box.
      if (!state.search.open) {
        state.search.open = true;
        compile_search(state);
      }
      return {Effect::Focus{TextBox::Search}};
    case Action::search_next:
    case Action::search_prev:
      return step_search(state, action == Action::search_next, false);
    case Action::select:
      return panel == Panel::DiffPanel ? select_lines(state) : Effects{};
    // Walks inwards from commits to files to diff; in the diff it opens a fold, and in the review
    // panel it goes to the remark under that panel's cursor.
    case Action::open:
      switch (panel) {
        case Panel::CommitsPanel:
          state.focus = Panel::FilesPanel;
          return {};
        case Panel::FilesPanel:
          state.focus = Panel::DiffPanel;
          return {};
        case Panel::DiffPanel:
          return open_fold(state);
        case Panel::ReviewPanel:
          return open_remark(state, state.remark_cursor);
      }
      return {};
    case Action::more_above:
      return more_above(state);
    case Action::toggle_read:
      switch (panel) {
        case Panel::CommitsPanel:
          toggle_commits_read(state);
          return {};
        case Panel::FilesPanel:
          toggle_read_file(state);
          return {};
        case Panel::DiffPanel:
          return toggle_read_in_diff(state);
        case Panel::ReviewPanel:
          return {};
      }
      return {};
    case Action::toggle_read_file:
      toggle_read_file(state);
      return {};
    case Action::toggle_read_commit:
      toggle_commits_read(state);
      return {};
    case Action::top:
    case Action::bottom:
      return jump_to_end(state, action == Action::bottom);
    case Action::file_next:
    case Action::file_prev: {
      Effects effects = action == Action::file_next ? file_next(state) : file_prev(state);
      // From any panel the keyboard goes with the file: the next `c` writes on its lines.
      if (state.selected_file) {
        state.focus = Panel::DiffPanel;
      }
      return effects;
    }
    case Action::commit_next:
      return commit_next(state);
    case Action::commit_prev:
      return commit_prev(state);
    case Action::comment:
      switch (panel) {
        case Panel::CommitsPanel:
          return loaded_commits(state).empty() ? Effects{}
                                               : open_draft(state, 0, 0, DraftScope::WholeCommits);
        case Panel::FilesPanel:
          return comment_file(state);
        case Panel::DiffPanel:
          return comment_in_diff(state);
        case Panel::ReviewPanel:
          return {Effect::Focus{TextBox::Summary}};
      }
      return {};
    case Action::comment_file:
      return comment_file(state);
    case Action::comment_commit:
      return open_draft(state, 0, 0, DraftScope::WholeCommits);
    case Action::comment_delete:
      // Pressing again matters here: `apply_to_review` drops a pending removal question on other
      // steps but keeps it for another `comment_delete`.
      if (const auto index = remark_under_cursor(state)) {
        press_remove(state, *index);
      }
      return {};
    case Action::comment_edit:
      if (const auto index = remark_under_cursor(state)) {
        return edit_remark(state, *index);
      }
      return {};
    case Action::decide_approve:
      state.decision = Decision::Approve;
      return {};
    case Action::decide_changes:
      state.decision = Decision::RequestChanges;
      return {};
    case Action::decide_comment:
      state.decision = Decision::Comment;
      return {};
    case Action::copy_path:
      if (const model::FileChange* file = picked_file(state)) {
        return {Effect::Copy{file->path}};
      }
      return {};
    case Action::copy_lines: {
      std::string text = lines_to_copy(state);
      // Without text no copy effect is sent, so what was copied before stays.
      if (text.empty()) {
        return {};
      }
      return {Effect::Copy{std::move(text)}};
    }
    case Action::toggle_wrap:
    case Action::toggle_split:
      if (action == Action::toggle_wrap) {
        state.wrap = !state.wrap;
      } else {
        toggle_split(state);
      }
      // Rows of other heights stand elsewhere: the cursor's line is brought into view.
      return ready_diff(state) != nullptr ? Effects{Effect::Reveal{Panel::DiffPanel}} : Effects{};
    case Action::toggle_compare:
      toggle_compare(state);
      return {};
    case Action::toggle_nav:
      // The flag flips first, because the focus can only be checked against the panels as they
      // will be shown.
      state.nav_shown = !state.nav_shown;
      keep_focus_visible(state);
      return {};
    case Action::toggle_review:
      state.review_shown = !state.review_shown;
      keep_focus_visible(state);
      return {};
    case Action::submit:
      return press_submit(state);
    case Action::cancel:
      cancel(state);
      return {};
  }
  // Every case above returns. The switch has no default label, so a compiler can warn when a new
  // action is added without a case.
  return {};
}

// Mirrors the conditions inside `run_action` and its helpers, so a change to what an action needs
// has to be made in both places.
bool action_applies(const ReviewState& state, Action action) {
  const Panel panel = state.focus;
  const bool ready = ready_diff(state) != nullptr;
  const bool has_remarks = !state.remarks.empty();
  switch (action) {
    case Action::row_down:
    case Action::row_up:
    case Action::open:
      return panel != Panel::ReviewPanel || has_remarks;
    case Action::page_down:
    case Action::page_up:
      return panel == Panel::CommitsPanel || panel == Panel::FilesPanel ||
             (panel == Panel::DiffPanel && ready) || (panel == Panel::ReviewPanel && has_remarks);
    case Action::hunk_next:
    case Action::hunk_prev:
    case Action::select:
    case Action::more_above:
      return ready && panel == Panel::DiffPanel;
    case Action::unread_next:
    case Action::unread_prev:
      return panel != Panel::ReviewPanel;
    case Action::search:
      return ready;
    case Action::search_next:
    case Action::search_prev:
      return ready && !state.search.matches.empty();
    case Action::toggle_read:
      switch (panel) {
        case Panel::CommitsPanel:
          return first_commit_keyed(state);
        case Panel::FilesPanel:
          return action_applies(state, Action::toggle_read_file);
        case Panel::DiffPanel: {
          if (!state.selected_file && commits_loaded(state)) {
            return messages_known(state);
          }
          const model::FileDiff* diff = ready_diff(state);
          // A missing diff takes this branch too: `hunk_at_cursor` then finds nothing and the
          // answer is false. Past it the diff is ready and has no hunks, so the tick would go to
          // the file.
          if (diff == nullptr || !diff->hunks.empty()) {
            return hunk_at_cursor(state).has_value();
          }
          return state.selected_file && file_keyed(state, *state.selected_file);
        }
        case Panel::ReviewPanel:
          return false;
      }
      return false;
    case Action::toggle_read_file:
      // With no file picked and no commits loaded this branch gives false; the messages are asked
      // about only when commits are loaded.
      if (state.selected_file || loaded_commits(state).empty()) {
        return state.selected_file && file_keyed(state, *state.selected_file);
      }
      return messages_known(state);
    case Action::toggle_read_commit:
      return first_commit_keyed(state);
    case Action::comment:
      // In the diff panel a file still being rendered counts as well, since `comment_in_diff`
      // opens a waiting draft for it.
      return ready || panel != Panel::DiffPanel ||
             (state.selected_file && std::holds_alternative<FileView::Rendering>(state.file_view));
    case Action::comment_delete:
    case Action::comment_edit:
      if (panel == Panel::ReviewPanel) {
        return has_remarks;
      }
      return panel == Panel::DiffPanel && remark_at_cursor(state).has_value();
    case Action::copy_path:
      return picked_file(state) != nullptr;
    case Action::copy_lines:
      return panel == Panel::DiffPanel && !lines_to_copy(state).empty();
    case Action::toggle_compare:
      return has_both_pictures(state);
    case Action::cancel:
      return state.selection.side || state.draft || state.search.open;
    // Actions not listed are taken to apply in any state, so a new action that has preconditions
    // needs its own case.
    default:
      return true;
  }
}

// A single commit is judged by its message mark and needs only to be loaded. A longer run is
// judged by whole commits and needs all of them keyed: with commits 2 and 3 read and 4 unread, the
// run 2 to 4 is unread.
MessagesRead messages_read_state(const ReviewState& state) {
  const auto commits = loaded_commits(state);
  if (state.run_first == state.run_last) {
    if (state.run_first >= commits.size()) {
      return MessagesRead::Unknown;
    }
    return progress::is_message_read(state.progress, commits[state.run_first])
               ? MessagesRead::Read
               : MessagesRead::Unread;
  }
  if (!run_keyed(state)) {
    return MessagesRead::Unknown;
  }
  for (std::size_t i = state.run_first; i <= state.run_last; ++i) {
    if (!progress::is_commit_read(state.progress, i)) {
      return MessagesRead::Unread;
    }
  }
  return MessagesRead::Read;
}

// If even one commit of the run has no key, nothing changes, so a run is never half ticked.
void toggle_commits_read(ReviewState& state) {
  if (!run_keyed(state)) {
    return;
  }
  // The verdict is settled before anything is written. For read, unread, read it is false and all
  // three become read; the next press finds all read and clears all three. Flipping each one by
  // itself would only swap the pattern.
  bool all_read = true;
  for (std::size_t i = state.run_first; i <= state.run_last; ++i) {
    all_read = all_read && progress::is_commit_read(state.progress, i);
  }
  for (std::size_t i = state.run_first; i <= state.run_last; ++i) {
    progress::set_commit_read(state.progress, i, !all_read);
  }
}

void toggle_messages_read(ReviewState& state) {
  // A run of several commits, or one whose commit isn't loaded, is ticked by whole commits instead
  // of by message.
  if (!single_loaded(state)) {
    toggle_commits_read(state);
    return;
  }
  const model::Commit& commit = loaded_commits(state)[state.run_first];
  // The mark's key is made from the subject and body rather than the commit id, and its value is
  // the opposite of the present one.
  const model::MarkChange change{keys::message_key(commit.subject, commit.body),
                                 model::MarkKind::Message,
                                 !progress::is_message_read(state.progress, commit)};
  progress::record_mark(state.progress, std::span(&change, 1));
}

void toggle_file_read(ReviewState& state, std::size_t index) {
  if (!file_keyed(state, index)) {
    return;
  }
  const std::string& path = (*listed_files(state))[index].path;
  // Holds the state to be set, not the present one.
  const bool on = !progress::is_file_read(state.progress, state.run_first, state.run_last, path);
  if (on) {
    // Ticked on purpose: the person vouches for what was never shown of it.
    state.shown_paths.insert(path);
  }
  const model::FileDiff* diff = ready_diff(state);
  // Hunks are handed over only when the shown diff is of this very file. A file ticked from the
  // list while another is shown passes an empty span, so the other file's hunks are left alone.
  std::span<const model::DiffHunk> hunks;
  if (diff != nullptr && diff->path == path) {
    hunks = diff->hunks;
  }
  progress::set_file_read(state.progress, state.run_first, state.run_last, path, on, hunks);
}

// Flips the hunk, brings the file's mark in line, then asks for drawings of other files that share
// its lines. With two of three hunks read, ticking the third also reads the file; clearing it
// again clears the file's mark but leaves the other two hunks read.
Effects toggle_hunk_read(ReviewState& state, std::size_t index) {
  // Takes the view's own alternative instead of calling `ready_diff`, because the shared pointer
  // is needed below and not just a raw one.
  const auto* ready = std::get_if<file_view::Ready>(&state.file_view);
  if (ready == nullptr || index >= ready->diff->hunks.size()) {
    return {};
  }
  // Hold the diff: the progress calls below must not see it go.
  const std::shared_ptr<const model::FileDiff> diff = ready->diff;
  const model::DiffHunk& hunk = diff->hunks[index];
  const bool on = !progress::is_key_read(state.progress, hunk);
  // Has to come before the file's mark is set, since `all_hunks_read` looks at the progress this
  // call changes. The line ids it returns drive the search for sharing files.
  const auto line_ids = progress::set_hunk_read(state.progress, hunk, on, diff->hunks);
  // The file follows its hunks. No hunks are passed: clearing one hunk must not clear the others.
  // A file whose rows were cut has hunks that were never shown: only its own tick reads it.
  progress::set_file_read(state.progress, state.run_first, state.run_last, diff->path,
                          !diff->cut && all_hunks_read(state, diff->hunks), {});
  if (line_ids.empty()) {
    return {};
  }
  // Grouping by run gives one query per run: two sharing files in run 3 to 3 and one in 5 to 5
  // make two queries, not three.
  std::map<progress::Span, std::vector<model::FileChange>> by_run;
  for (progress::SharedFile& shared : progress::files_sharing_lines(
           state.progress, line_ids, state.run_first, state.run_last, diff->path)) {
    by_run[shared.span].push_back(std::move(shared.change));
  }
  Effects effects;
  for (auto& [run, files] : by_run) {
    const auto ids = span_commit_ids(state, run.first, run.last);
    // A run whose ends can't be turned into commit ids can't be asked for, so it is passed over
    // and the others still go out.
    if (!ids) {
      continue;
    }
    // Sorted by path, so a query's file order doesn't hang on the order in which the shared files
    // were found.
    std::ranges::sort(files, {}, &model::FileChange::path);
    effects.push_back(Effect::RunQuery{
        Query::DrawFiles{ids->first, ids->second, std::move(files), run.first, run.last}});
  }
  return effects;
}

void tick_file_if_hunks_read(ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  // The test for no hunks is needed because `all_hunks_read` is true for an empty list and would
  // tick such a file unasked. A cut diff has rows that were not shown, and a file already read
  // needs no second mark.
  if (diff == nullptr || diff->hunks.empty() || diff->cut ||
      progress::is_file_read(state.progress, state.run_first, state.run_last, diff->path) ||
      !all_hunks_read(state, diff->hunks)) {
    return;
  }
  progress::set_file_read(state.progress, state.run_first, state.run_last, diff->path, true,
                          diff->hunks);
}

// Works in two passes over the files: the keys of the whole run are recorded first, then files are
// ticked against that progress. Afterwards the caller's `line_ids` are moved from, while the
// changes and hunks are still intact for the second pass.
void absorb_span_keys(ReviewState& state, std::size_t first, std::size_t last,
                      std::span<KeyedFile> files) {
  std::vector<progress::FileKeyEntry> entries;
  entries.reserve(files.size());
  for (KeyedFile& file : files) {
    // A file's line ids are as many as its lines: moved, not copied, on the window's thread.
    entries.push_back({file.change, file.keying.file_key, std::move(file.keying.line_ids)});
  }
  progress::record_span_keys(state.progress, first, last, std::move(entries));
  for (const KeyedFile& file : files) {
    // Absent or empty hunks prove nothing about what was read, so such a file waits for its own
    // tick. A file whose two hunks were both read under another run passes and is ticked here
    // without being opened.
    if (!file.keying.hunks || file.keying.hunks->empty() ||
        progress::is_file_read(state.progress, first, last, file.change.path) ||
        !all_hunks_read(state, *file.keying.hunks)) {
      continue;
    }
    progress::set_file_read(state.progress, first, last, file.change.path, true,
                            *file.keying.hunks);
  }
}

}  // namespace drevik::review
