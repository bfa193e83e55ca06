/*
 * Moves the review's cursors through commits, files, diff rows and remarks, and hands back the
 * effects the window must carry out. Control runs downward: a new run of commits clears the old
 * run's file work and loads its file list, picking a file asks for its render, and the row
 * functions work on diff_rows once that diff is ready. The list and render queries carry
 * span_generation and file_generation, raised just before, so that a late answer can be told from
 * the current one. In the files panel position 0 is the commits' own row and file i stands at
 * position i + 1.
 */
#include "review/cursors.hpp"

#include <algorithm>

#include "review/kept_drafts.hpp"
#include "review/stored_rows.hpp"

namespace drevik::review {
namespace {

// Signed, so that a page back is the plain negation; outside the diff panel the same step counts
// commits, files or remarks.
constexpr long page_rows = 20;

// The value moved by delta, kept within [0, last].
std::size_t moved(std::size_t value, long delta, std::size_t last) {
  // The value is unsigned, so a move back subtracts the magnitude and stops at 0: value 5 with
  // delta -20 gives 0. The min also pulls in a value already past the end: value 30, delta -2,
  // last 10 gives 10.
  if (delta < 0) {
    const auto back = static_cast<std::size_t>(-delta);
    return value > back ? std::min(value - back, last) : 0;
  }
  return std::min(value + static_cast<std::size_t>(delta), last);
}

Effect reveal(Panel panel) { return Effect::Reveal{panel}; }

// Guards the indexing by the run's ends; with an empty list it is false for every run.
bool run_in_range(const ReviewState& state) {
  const std::size_t count = loaded_commits(state).size();
  return state.run_first < count && state.run_last < count;
}

// The fold whose end is the hunk's start: the gap right before it.
std::optional<std::size_t> fold_before(std::span<const layout::RowRange> folds,
                                       const model::DiffHunk& hunk) {
  // The index returned is the one unfold takes. A hunk at whose start no fold ends gives nothing,
  // and callers then fall back on a fold found before an earlier hunk.
  for (std::size_t f = 0; f < folds.size(); ++f) {
    if (folds[f].end == hunk.start) {
      return f;
    }
  }
  return std::nullopt;
}

// The files must be listed and the index within them; neither is checked here. A file whose key is
// not known yet counts as unread.
bool is_unread(const ReviewState& state, std::size_t file) {
  const auto& files = *listed_files(state);
  const std::string& path = files[file].path;
  return !progress::file_key_of(state.progress, state.run_first, state.run_last, path) ||
         !progress::is_file_read(state.progress, state.run_first, state.run_last, path);
}

}  // namespace

Effects select_commits(ReviewState& state, std::size_t first, std::size_t last,
                       std::size_t cursor) {
  // The same run keeps its open file, selection and draft; only the cursor may differ.
  if (first == state.run_first && last == state.run_last) {
    state.commit_cursor = cursor;
    return {reveal(Panel::CommitsPanel)};
  }
  state.selected_file.reset();
  state.run_first = first;
  state.run_last = last;
  state.commit_cursor = cursor;
  state.selection = {};
  state.kept_cursor.reset();
  drop_line_draft(state);
  // What belonged to the old run is cleared before load_span, because load_span may already select
  // a file or reopen a draft for the new one, and clearing later would undo that.
  load_span_remarks(state, std::vector{progress::Span{first, last}});
  Effects effects{reveal(Panel::CommitsPanel)};
  append(effects, load_span(state));
  return effects;
}

// Grows the run from the commit cursor towards the row, and stops early where the chain of links
// breaks. The anchor is passed back as the cursor, so repeated calls grow or shrink the run around
// the same commit.
Effects extend_commits(ReviewState& state, std::size_t row) {
  const auto* loaded = loaded_list(state);
  const std::size_t count = loaded_commits(state).size();
  if (loaded == nullptr || row >= count) {
    return {};
  }
  // The link at r joins commit r to commit r - 1, so both walks below ask about the higher index
  // of the pair. A row past the end of the links counts as not linked.
  const auto linked = [&](std::size_t r) { return r < loaded->links.size() && loaded->links[r]; };
  const std::size_t anchor = std::min(state.commit_cursor, count - 1);
  if (row < anchor) {
    std::size_t first = anchor;
    // With anchor 5, row 2, links at 5 and 4 but none at 3, first stops at 3 and the run is 3 to
    // 5.
    while (first > row && linked(first)) {
      --first;
    }
    return select_commits(state, first, anchor, anchor);
  }
  std::size_t last = anchor;
  while (last < row && last + 1 < count && linked(last + 1)) {
    ++last;
  }
  return select_commits(state, anchor, last, anchor);
}

// A single commit brings its own files, so the next view is chosen at once; a longer run has to
// ask for its list and waits in Loading.
Effects load_span(ReviewState& state) {
  ++state.span_generation;
  // A diff asked under the old run must never land under this one.
  ++state.file_generation;
  // Cleared ahead of the early return, so that no row of the old run's diff stays even when there
  // is nothing to load.
  state.file_view = FileView::None{};
  state.diff_rows.clear();
  if (!commits_loaded(state) || !run_in_range(state)) {
    return {};
  }
  const auto commits = loaded_commits(state);
  if (state.run_first == state.run_last) {
    const model::Commit& commit = commits[state.run_first];
    state.file_list = FileList::Listed{commit.files};
    // A waiting target decides what opens, ahead of the default choice below.
    if (state.pending_target.kind != PendingTarget::Kind::None) {
      return apply_pending_target(state);
    }
    // A commit whose message is read opens at its first file; an unread message, or a commit
    // without files, opens at the commits' row.
    if (progress::is_message_read(state.progress, commit) && !commit.files.empty()) {
      return select_file(state, 0);
    }
    return show_commits(state);
  }
  state.file_list = FileList::Loading{};
  // The last value marks a run that begins at a commit without parents, which has no earlier
  // commit to be compared with.
  return {Effect::RunQuery{Query::ListFiles{commits[state.run_first].id, commits[state.run_last].id,
                                            state.span_generation,
                                            commits[state.run_first].parents.empty()}}};
}

// An index outside the list, or a run outside the loaded commits, leaves the state untouched and
// asks for nothing.
Effects select_file(ReviewState& state, std::size_t index) {
  const auto* files = listed_files(state);
  if (!commits_loaded(state) || files == nullptr || index >= files->size() ||
      !run_in_range(state)) {
    return {};
  }
  state.unread_step = UnreadStep::NoStep;
  // Picking the shown file again (a re-render) keeps the person's work on it.
  const bool again = state.selected_file == index;
  state.selected_file = index;
  ++state.file_generation;
  state.file_view = FileView::Rendering{};
  state.diff_rows.clear();
  // The cursor goes to 0 even when the same file is picked again, since the rows are gone until
  // the new render is laid out; only kept_cursor survives that case.
  state.diff_cursor = 0;
  if (!again) {
    state.kept_cursor.reset();
    state.selection = {};
    drop_line_draft(state);
  }
  const auto commits = loaded_commits(state);
  return {reveal(Panel::FilesPanel), Effect::RunQuery{Query::RenderDiff{
                                         commits[state.run_first].id, commits[state.run_last].id,
                                         (*files)[index], state.file_generation}}};
}

Effects show_commits(ReviewState& state) {
  state.unread_step = UnreadStep::NoStep;
  state.selected_file.reset();
  // Raised although no render is asked for here, so that one still under way for the file left
  // behind no longer carries the current number.
  ++state.file_generation;
  state.file_view = FileView::None{};
  state.diff_rows.clear();
  state.selection = {};
  state.kept_cursor.reset();
  drop_line_draft(state);
  Effects effects{reveal(Panel::FilesPanel)};
  // The selected file must be reset by now: the query then starts from position 0 and renders the
  // first file ahead.
  append(effects, render_ahead_query(state));
  return effects;
}

// A file target can take two calls: the first selects the file and leaves the target pending, and
// one made when that file's diff is ready places the cursor and clears it.
Effects apply_pending_target(ReviewState& state) {
  switch (state.pending_target.kind) {
    case PendingTarget::Kind::None:
      return {};
    case PendingTarget::Kind::Commits: {
      const auto ident = std::move(state.pending_target.ident);
      state.pending_target = {};
      Effects effects = show_commits(state);
      // Reopened after show_commits, which drops the line draft and would take a draft opened
      // earlier with it.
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
  // A path that is not listed drops the target, so that it cannot act on some later list.
  if (!at) {
    state.pending_target = {};
    return {};
  }
  // The target stays set on this return; the line can only be found once the diff has rows.
  if (state.selected_file != at || ready_diff(state) == nullptr) {
    return select_file(state, *at);
  }
  const PendingTarget target = std::move(state.pending_target);
  state.pending_target = {};
  Effects effects;
  if (target.side) {
    // A line the rows do not show leaves the cursor where it is, and the draft is still reopened
    // below.
    if (const auto row = cursor_row_of_line(state, *target.side, target.line)) {
      state.diff_cursor = std::min(*row, state.diff_rows.size() - 1);
      effects.push_back(Effect::Reveal{Panel::DiffPanel});
    }
  }
  append(effects, reopen_remark_draft(state, target.ident));
  return effects;
}

Effects render_ahead_query(const ReviewState& state) {
  const auto* files = listed_files(state);
  if (files == nullptr) {
    return {};
  }
  // As file i stands at position i + 1, the position is also the index of the file after it:
  // position 0 gives the first file, and with the second of two files selected position 2 is past
  // the end, so nothing is asked.
  const std::size_t next = file_position(state);
  const auto ids = span_commit_ids(state, state.run_first, state.run_last);
  if (next >= files->size() || !ids) {
    return {};
  }
  return {Effect::RunQuery{Query::RenderNext{ids->first, ids->second, (*files)[next]}}};
}

Effects key_commit_query(const ReviewState& state, std::size_t index) {
  const auto commits = loaded_commits(state);
  // Keying stops for good once keyed_files has reached its limit, so a very large history asks for
  // no more commits.
  if (state.keyed_files >= max_keyed_files || !commits_loaded(state) || index >= commits.size()) {
    return {};
  }
  // Moved in, not listed in braces: a braced list would copy the commits named ahead.
  Effects effects;
  effects.emplace_back(Effect::RunQuery{
      Query::KeyCommit{commits[index].id, commits[index].files, progress::read_keys(state.progress),
                       index, chain_ahead(commits, index, state.keyed_files)}});
  return effects;
}

// Names the commits that follow the index, as far as two budgets allow: keyed counts files from
// the start, this commit's included, while told counts only the files named ahead.
std::vector<query::ChainCommit> chain_ahead(std::span<const model::Commit> commits,
                                            std::size_t index, std::uint64_t keyed_files) {
  std::vector<query::ChainCommit> ahead;
  if (index >= commits.size()) {
    return ahead;
  }
  std::uint64_t keyed = keyed_files + commits[index].files.size();
  std::size_t told = 0;
  // The size check bounds commits without files, which add nothing to told. The budgets are tested
  // before a commit is added, so the last one may run past them: with told one short of its limit,
  // a commit of 50 files is still named whole.
  for (std::size_t next = index + 1; next < commits.size() && keyed < max_keyed_files &&
                                     told < chain_ahead_files && ahead.size() < chain_ahead_files;
       ++next) {
    const model::Commit& commit = commits[next];
    ahead.push_back({commit.id, commit.files});
    keyed += commit.files.size();
    told += commit.files.size();
  }
  return ahead;
}

std::optional<std::pair<std::string, std::string>> span_commit_ids(const ReviewState& state,
                                                                   std::size_t first,
                                                                   std::size_t last) {
  const auto commits = loaded_commits(state);
  if (first >= commits.size() || last >= commits.size()) {
    return std::nullopt;
  }
  return std::pair{commits[first].id, commits[last].id};
}

Effects file_next(ReviewState& state) {
  const auto* files = listed_files(state);
  if (files == nullptr || files->empty()) {
    return show_commits(state);
  }
  // The step is made in positions and turned back into an index: of 3 files, position 0 gives
  // min(1, 3) - 1 = 0, and position 3 gives 2, the last file again. An empty list has to be
  // handled first, or the subtraction would wrap.
  return select_file(state, std::min(file_position(state) + 1, files->size()) - 1);
}

Effects file_prev(ReviewState& state) {
  const auto* files = listed_files(state);
  if (files == nullptr) {
    return show_commits(state);
  }
  // Position 1, the first file, steps back to 0, the commits' row. The cap matters when the
  // position lies past the end of the list.
  const std::size_t position =
      std::min(file_position(state) > 0 ? file_position(state) - 1 : 0, files->size());
  return position == 0 ? show_commits(state) : select_file(state, position - 1);
}

Effects commit_next(ReviewState& state) {
  const std::size_t count = loaded_commits(state).size();
  if (count == 0) {
    return {};
  }
  // Steps from the run's last commit: run 2 to 4 goes to 5. At the end of the list a longer run
  // shrinks to the last commit alone.
  const std::size_t to = std::min(state.run_last + 1, count - 1);
  return select_commits(state, to, to, to);
}

Effects commit_prev(ReviewState& state) {
  if (loaded_commits(state).empty()) {
    return {};
  }
  // Steps from the run's first commit: run 2 to 4 goes to 1, and run 0 to 2 shrinks to 0.
  const std::size_t to = state.run_first > 0 ? state.run_first - 1 : 0;
  return select_commits(state, to, to, to);
}

Effects move_row(ReviewState& state, long delta) {
  switch (state.focus) {
    case Panel::CommitsPanel: {
      const std::size_t count = loaded_commits(state).size();
      if (count == 0) {
        return {};
      }
      // A move leaves a longer run by the end it heads for: from run 2 to 4, a delta of 1 goes to
      // 5 and a delta of -1 to 1.
      const std::size_t base = delta > 0 ? state.run_last : state.run_first;
      const std::size_t to = moved(base, delta, count - 1);
      return select_commits(state, to, to, to);
    }
    case Panel::FilesPanel: {
      const auto* files = listed_files(state);
      if (files == nullptr) {
        return show_commits(state);
      }
      // The upper bound is the file count, not one less, because position 0 is taken by the
      // commits' row.
      const std::size_t to = moved(file_position(state), delta, files->size());
      return to > 0 ? select_file(state, to - 1) : show_commits(state);
    }
    case Panel::DiffPanel: {
      if (state.diff_rows.empty()) {
        return {};
      }
      state.diff_cursor = moved(state.diff_cursor, delta, state.diff_rows.size() - 1);
      // Called after the cursor has moved, since it reads the line the cursor now stands on.
      run_follow(state);
      return {reveal(Panel::DiffPanel)};
    }
    case Panel::ReviewPanel:
      if (state.remarks.empty()) {
        return {};
      }
      state.remark_cursor = moved(state.remark_cursor, delta, state.remarks.size() - 1);
      return {reveal(Panel::ReviewPanel)};
  }
  return {};
}

Effects move_page(ReviewState& state, bool forward) {
  const long delta = forward ? page_rows : -page_rows;
  // Only the diff panel answers with RevealJump; the others take a page as a long row move.
  if (state.focus != Panel::DiffPanel) {
    return move_row(state, delta);
  }
  if (state.diff_rows.empty()) {
    return {};
  }
  state.diff_cursor = moved(state.diff_cursor, delta, state.diff_rows.size() - 1);
  run_follow(state);
  return {Effect::RevealJump{Panel::DiffPanel}};
}

Effects jump_to_end(ReviewState& state, bool bottom) {
  switch (state.focus) {
    case Panel::CommitsPanel: {
      const std::size_t count = loaded_commits(state).size();
      if (count == 0) {
        return {};
      }
      const std::size_t to = bottom ? count - 1 : 0;
      return select_commits(state, to, to, to);
    }
    case Panel::FilesPanel: {
      const auto* files = listed_files(state);
      // Without a list or without files, the bottom is the commits' row, the same as the top.
      if (bottom && files != nullptr && !files->empty()) {
        return select_file(state, files->size() - 1);
      }
      return show_commits(state);
    }
    case Panel::DiffPanel:
      if (state.diff_rows.empty()) {
        return {};
      }
      state.diff_cursor = bottom ? state.diff_rows.size() - 1 : 0;
      run_follow(state);
      return {reveal(Panel::DiffPanel)};
    case Panel::ReviewPanel:
      if (state.remarks.empty()) {
        return {};
      }
      state.remark_cursor = bottom ? state.remarks.size() - 1 : 0;
      return {reveal(Panel::ReviewPanel)};
  }
  return {};
}

// The order is the one step_panel cycles through. The diff panel is always included, so the list
// is never empty, which step_panel's modulo and the fallback in keep_focus_visible rely on.
std::vector<Panel> visible_panels(bool nav_shown, bool review_shown) {
  std::vector<Panel> panels;
  if (nav_shown) {
    panels.push_back(Panel::CommitsPanel);
    panels.push_back(Panel::FilesPanel);
  }
  panels.push_back(Panel::DiffPanel);
  if (review_shown) {
    panels.push_back(Panel::ReviewPanel);
  }
  return panels;
}

void step_panel(ReviewState& state, int delta) {
  const auto panels = visible_panels(state.nav_shown, state.review_shown);
  const auto found = std::find(panels.begin(), panels.end(), state.focus);
  const std::size_t at =
      found == panels.end() ? 0 : static_cast<std::size_t>(found - panels.begin());
  const std::size_t count = panels.size();
  // The count is added before 1 is taken off, so that the first of 4 panels steps back to (0 + 4 -
  // 1) % 4 = 3 and does not wrap below zero. A focus on a hidden panel steps as if from the first.
  state.focus = panels[delta > 0 ? (at + 1) % count : (at + count - 1) % count];
}

void keep_focus_visible(ReviewState& state) {
  const auto panels = visible_panels(state.nav_shown, state.review_shown);
  if (std::find(panels.begin(), panels.end(), state.focus) == panels.end()) {
    state.focus = Panel::DiffPanel;
  }
}

Effects step_hunk(ReviewState& state, bool forward) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr || state.diff_rows.empty()) {
    return {};
  }
  // The searches below need these positions in ascending order. Both skip a hunk start the cursor
  // is already on: with starts 4, 20 and 41 and the cursor at 20, forward gives 41 and back gives
  // 4.
  const auto positions = layout::hunk_rows(*diff, state.diff_rows);
  std::optional<std::size_t> target;
  if (forward) {
    const auto found = std::upper_bound(positions.begin(), positions.end(), state.diff_cursor);
    if (found != positions.end()) {
      target = *found;
    }
  } else {
    const auto found = std::lower_bound(positions.begin(), positions.end(), state.diff_cursor);
    if (found != positions.begin()) {
      target = *std::prev(found);
    }
  }
  if (!target) {
    return {};
  }
  state.diff_cursor = std::min(*target, state.diff_rows.size() - 1);
  return {Effect::RevealJump{Panel::DiffPanel}};
}

std::vector<std::size_t> unread_hunk_positions(const ReviewState& state) {
  std::vector<std::size_t> positions;
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return positions;
  }
  for (const model::DiffHunk& hunk : diff->hunks) {
    if (progress::is_key_read(state.progress, hunk)) {
      continue;
    }
    // Hunk bounds count rows of the diff, while the result counts positions in diff_rows: if the
    // hunk starts at row 30 and position 12 shows it, 12 is added. A hunk with no row shown adds
    // nothing.
    for (std::size_t p = 0; p < state.diff_rows.size(); ++p) {
      if (state.diff_rows[p].row >= hunk.start && state.diff_rows[p].row < hunk.end) {
        positions.push_back(p);
        break;
      }
    }
  }
  return positions;
}

Effects step_unread(ReviewState& state, bool forward) {
  switch (state.focus) {
    case Panel::CommitsPanel: {
      const std::size_t count = loaded_commits(state).size();
      if (count == 0) {
        return {};
      }
      if (forward) {
        for (std::size_t i = state.run_last + 1; i < count; ++i) {
          if (!progress::is_commit_read(state.progress, i)) {
            return select_commits(state, i, i, i);
          }
        }
      } else {
        // The test comes before the decrement, so the body sees run_first - 1 down to 0 and does
        // not run at all for run_first 0.
        for (std::size_t i = std::min(state.run_first, count); i-- > 0;) {
          if (!progress::is_commit_read(state.progress, i)) {
            return select_commits(state, i, i, i);
          }
        }
      }
      return {};
    }
    case Panel::FilesPanel:
      return step_unread_file(state, forward);
    case Panel::DiffPanel: {
      const auto positions = unread_hunk_positions(state);
      std::optional<std::size_t> target;
      // Forward stops at the first position past the cursor; back keeps overwriting, so the last
      // one before it remains. With 3, 10, 18 and the cursor at 12, forward gives 18 and back
      // gives 10.
      for (const std::size_t p : positions) {
        if (forward && p > state.diff_cursor) {
          target = p;
          break;
        }
        if (!forward && p < state.diff_cursor) {
          target = p;
        }
      }
      if (!target) {
        // With no unread hunk left on that side, or no diff ready, the step goes on to the
        // neighbouring files.
        return step_unread_file(state, forward);
      }
      state.diff_cursor = *target;
      return {Effect::RevealJump{Panel::DiffPanel}};
    }
    case Panel::ReviewPanel:
      return {};
  }
  return {};
}

Effects step_unread_file(ReviewState& state, bool forward) {
  const auto* files = listed_files(state);
  if (files == nullptr) {
    return {};
  }
  const std::size_t position = file_position(state);
  if (forward) {
    for (std::size_t p = position + 1; p <= files->size(); ++p) {
      if (is_unread(state, p - 1)) {
        Effects effects = select_file(state, p - 1);
        // Set after the call, because select_file resets it; show_commits does the same in the
        // branch at the end.
        state.unread_step = UnreadStep::Next;
        return effects;
      }
    }
    return {};
  }
  // Visits the positions below the current one down to 1: from position 4 it tries 3, 2 and 1,
  // which are files 2, 1 and 0.
  for (std::size_t p = std::min(position, files->size() + 1); p-- > 1;) {
    if (is_unread(state, p - 1)) {
      Effects effects = select_file(state, p - 1);
      state.unread_step = UnreadStep::Previous;
      return effects;
    }
  }
  const auto commits = loaded_commits(state);
  // Only a run of one commit has a message to read, and it comes before the files, so it is the
  // last stop on the way back. Position 0 already shows it.
  if (position > 0 && state.run_first == state.run_last && state.run_first < commits.size() &&
      !progress::is_message_read(state.progress, commits[state.run_first])) {
    Effects effects = show_commits(state);
    state.unread_step = UnreadStep::Previous;
    return effects;
  }
  return {};
}

std::optional<std::size_t> cursor_row_of_line(const ReviewState& state, records::Side side,
                                              std::uint32_t line) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return std::nullopt;
  }
  // Unified shows a changed pair as two rows, one per side: the row of the line's own side
  // first, so that the cursor line is that line; else the first row that shows it.
  std::optional<std::size_t> shows;
  for (std::size_t p = 0; p < state.diff_rows.size(); ++p) {
    const std::size_t row = state.diff_rows[p].row;
    if (row >= diff->rows.size()) {
      continue;
    }
    const auto& half =
        side == records::Side::Old ? diff->rows[row].old_side : diff->rows[row].new_side;
    // Old and new lines are numbered apart, so the number is compared only on the side asked for.
    if (half && half->line_number == line) {
      if (state.diff_rows[p].side == side) {
        return p;
      }
      // Keeps the first match; the search goes on in case a later row stands on the line's own
      // side.
      shows = shows.value_or(p);
    }
  }
  return shows;
}

void relayout_keeping_cursor(ReviewState& state) {
  std::optional<layout::CursorRow> remembered;
  if (state.diff_cursor < state.diff_rows.size()) {
    remembered = state.diff_rows[state.diff_cursor];
  }
  // The row and the line are both taken before diff_rows is rebuilt; afterwards the old cursor
  // would index another layout.
  const auto line = cursor_line(state);
  state.diff_rows = laid_out_rows(state);
  state.diff_cursor =
      state.diff_rows.empty() ? 0 : std::min(state.diff_cursor, state.diff_rows.size() - 1);
  if (!remembered || state.diff_rows.empty()) {
    return;
  }
  // The same row and side; else a row that shows the same line (unified shows a changed pair
  // as two rows, side by side as one); else the nearest row at or after it, as a fold holds it.
  if (const auto at = position_of(state, *remembered)) {
    state.diff_cursor = *at;
  } else if (const auto same =
                 line ? cursor_row_of_line(state, line->side, line->line) : std::nullopt) {
    state.diff_cursor = *same;
  } else {
    // Needs the rows in ascending order. If row 40 is now hidden between rows 30 and 55, the
    // cursor lands on 55; with no row after it, on the last one.
    const auto after = std::ranges::find_if(
        state.diff_rows, [&](const layout::CursorRow& r) { return r.row >= remembered->row; });
    state.diff_cursor = after == state.diff_rows.end()
                            ? state.diff_rows.size() - 1
                            : static_cast<std::size_t>(after - state.diff_rows.begin());
  }
}

Effects unfold(ReviewState& state, std::size_t fold, layout::UnfoldDirection direction) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr || fold >= layout::fold_ranges(*diff).size()) {
    return {};
  }
  // The unfolded amounts change first and the rows are laid out from them next; rows that appear
  // above the cursor shift its position but not its line.
  layout::unfold_more(state.unfolded, fold, direction);
  relayout_keeping_cursor(state);
  return {};
}

Effects open_fold(ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr || state.diff_cursor >= state.diff_rows.size() || diff->hunks.empty()) {
    return {};
  }
  const std::size_t r = state.diff_rows[state.diff_cursor].row;
  const auto folds = layout::fold_ranges(*diff);
  // The first fold ending after the cursor's row either holds the cursor or is the next one below.
  // With folds 0 to 10 and 50 to 80, ends not included, row 30 opens the second one downward.
  for (std::size_t f = 0; f < folds.size(); ++f) {
    if (folds[f].end > r) {
      return unfold(state, f, layout::UnfoldDirection::Down);
    }
  }
  std::optional<std::size_t> last_fold;
  // Past the end of the last fold, the nearest one above the cursor's hunk opens upward instead:
  // with a fold of 50 to 80 and a hunk starting at 80, row 85 opens that fold.
  for (const model::DiffHunk& hunk : diff->hunks) {
    if (const auto before = fold_before(folds, hunk)) {
      last_fold = before;
    }
    if (r >= hunk.start && r < hunk.end) {
      return last_fold ? unfold(state, *last_fold, layout::UnfoldDirection::Up) : Effects{};
    }
  }
  return {};
}

Effects more_above(ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr || state.diff_cursor >= state.diff_rows.size() || diff->hunks.empty()) {
    return {};
  }
  const std::size_t r = state.diff_rows[state.diff_cursor].row;
  const auto folds = layout::fold_ranges(*diff);
  std::optional<std::size_t> last_fold;
  // Take hunks 10 to 20 and 50 to 60 with folds 0 to 10 and 20 to 50, ends not included: row 30
  // lies in the second fold's gap and opens it, and row 15 opens the first.
  for (const model::DiffHunk& hunk : diff->hunks) {
    const auto before = fold_before(folds, hunk);
    if (before && r >= folds[*before].first && r < folds[*before].end) {
      return unfold(state, *before, layout::UnfoldDirection::Up);
    }
    if (before) {
      last_fold = before;
    }
    if (r >= hunk.start && r < hunk.end) {
      return last_fold ? unfold(state, *last_fold, layout::UnfoldDirection::Up) : Effects{};
    }
  }
  // Rows after the last hunk belong to no gap before a hunk, so they open the last such fold: in
  // the example above, row 70 opens 20 to 50.
  if (r >= diff->hunks.back().end && last_fold) {
    return unfold(state, *last_fold, layout::UnfoldDirection::Up);
  }
  return {};
}

void run_follow(ReviewState& state) {
  // Only an open selection follows the cursor; a closed one, or one a draft is being written on,
  // keeps its lines.
  if (!state.selection.side || state.selection.closed || state.draft ||
      ready_diff(state) == nullptr) {
    return;
  }
  const auto line = cursor_line(state);
  // A cursor line on the other side leaves the end as it was. The start never moves here, so after
  // going up the end may be the smaller number.
  if (line && line->side == *state.selection.side) {
    state.selection.end = line->line;
  }
}

Effects click_line(ReviewState& state, std::size_t row, records::Side side, bool shift) {
  // Set before the row is looked up, so a click on a row that is not shown still takes the focus.
  state.focus = Panel::DiffPanel;
  const auto at = position_of(state, {row, side});
  if (!at) {
    return {};
  }
  // Read before the cursor moves: without a selection, this is the line a shift click starts from.
  const auto old_line = cursor_line(state);
  state.diff_cursor = *at;
  if (shift) {
    const auto line = cursor_line(state);
    const model::FileDiff* diff = ready_diff(state);
    if (diff != nullptr && old_line && line) {
      // The run reaches from where it was anchored (the selection's start, else the old cursor
      // line) to the clicked line, on one side. An unchanged line stands on both sides: a
      // clicked one is taken on the anchor's side, so that a run grows on its own side; else an
      // anchor on one is carried to the clicked side. The old and new halves of a changed row
      // are two lines, not one: a run from a removed line to an added one is the clicked line
      // alone.
      const records::SideLine anchor =
          state.selection.side ? records::SideLine{*state.selection.side, state.selection.start}
                               : *old_line;
      const auto on_side = [&](const model::DiffRow& r,
                               records::Side s) -> std::optional<std::uint32_t> {
        const auto& half = s == records::Side::Old ? r.old_side : r.new_side;
        return half ? std::optional(half->line_number) : std::nullopt;
      };
      const auto anchor_row = std::ranges::find_if(diff->rows, [&](const model::DiffRow& r) {
        return on_side(r, anchor.side) == anchor.line;
      });
      // Starts as the clicked line alone and already closed, so cursor moves no longer stretch it;
      // the branches below widen it where the sides allow.
      records::Selection run{line->line, line->line, line->side, true};
      const model::DiffRow& clicked = diff->rows.at(row);
      if (anchor.side == line->side) {
        // Start and end are not sorted: anchor 20 with a click on 12 gives 20 to 12.
        run.start = anchor.line;
      } else if (layout::is_context(clicked)) {
        run = {anchor.line, *on_side(clicked, anchor.side), anchor.side, true};
      } else if (anchor_row != diff->rows.end() && layout::is_context(*anchor_row)) {
        run.start = *on_side(*anchor_row, line->side);
      }
      state.selection = run;
      drop_line_draft(state);
    }
  } else if (state.selection.closed && !state.draft) {
    // A plain click lets go of a finished selection; one still open, or one with a draft, stays.
    state.selection = {};
  }
  return {};
}

Effects select_lines(ReviewState& state) {
  // Works as a switch: an open selection is cleared below, while none or a closed one gives way to
  // a new open one at the cursor line, which run_follow then stretches. Without a cursor line
  // nothing changes.
  if (!state.selection.side || state.selection.closed) {
    const auto line = cursor_line(state);
    if (line) {
      state.selection = records::Selection{line->line, line->line, line->side, false};
      drop_line_draft(state);
    }
    return {};
  }
  state.selection = {};
  drop_line_draft(state);
  return {};
}

std::vector<remarks::PanelRow> panel_rows(const ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return {};
  }
  // Laid out from the same diff and unfolded amounts as the shown rows, so that remarks, selection
  // and draft are placed among what is on screen.
  const auto rows = layout::layout_rows(*diff, layout_in_force(state), state.unfolded);
  const auto ids = run_ids(state);
  return remarks::place_remarks(*diff, rows, state.remarks, ids, state.selection,
                                cursor_line(state), state.draft);
}

std::pair<std::size_t, std::size_t> files_read_count(const ReviewState& state) {
  std::size_t read = 0;
  std::size_t total = 0;
  if (const auto* files = listed_files(state)) {
    for (const model::FileChange& file : *files) {
      ++total;
      if (progress::is_file_read(state.progress, state.run_first, state.run_last, file.path)) {
        ++read;
      }
    }
  }
  const auto commits = loaded_commits(state);
  // In a run of one commit the message counts as one more item: 3 files with 2 read, and the
  // message read, give 3 of 4. A longer run counts its files alone.
  if (state.run_first == state.run_last && state.run_first < commits.size()) {
    ++total;
    if (progress::is_message_read(state.progress, commits[state.run_first])) {
      ++read;
    }
  }
  return {read, total};
}

}  // namespace drevik::review
