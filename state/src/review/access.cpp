/*
 * Answers questions about the review state: what is loaded, which line the cursor is on, where a
 * remark's commits lie. A part that is not loaded gives null, none or an empty result, so callers
 * test the answer instead of the variant. Returned pointers and spans reach into the state and
 * must not be kept once that part is replaced. Only `drop_line_draft` changes the state.
 */
#include "review/access.hpp"

#include <algorithm>

#include "remarks/remarks.hpp"

namespace drevik::review {

void append(Effects& to, Effects more) {
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

const commit_list::Loaded* loaded_list(const ReviewState& state) {
  return std::get_if<commit_list::Loaded>(&state.commit_list);
}

std::span<const model::Commit> loaded_commits(const ReviewState& state) {
  const auto* loaded = loaded_list(state);
  if (loaded == nullptr) {
    return {};
  }
  return loaded->log.commits;
}

bool commits_loaded(const ReviewState& state) { return loaded_list(state) != nullptr; }

const std::vector<model::FileChange>* listed_files(const ReviewState& state) {
  const auto* listed = std::get_if<file_list::Listed>(&state.file_list);
  return listed == nullptr ? nullptr : &listed->files;
}

const model::FileDiff* ready_diff(const ReviewState& state) {
  const auto* ready = std::get_if<file_view::Ready>(&state.file_view);
  return ready == nullptr ? nullptr : ready->diff.get();
}

const model::FileChange* picked_file(const ReviewState& state) {
  const auto* files = listed_files(state);
  // The picked position is checked against the present list; one past its end counts as no pick.
  if (files == nullptr || !state.selected_file || *state.selected_file >= files->size()) {
    return nullptr;
  }
  return &(*files)[*state.selected_file];
}

layout::LayoutView layout_in_force(const ReviewState& state) {
  return layout::effective_layout(state.view, state.one_sided, state.narrow_panel);
}

// Laid out afresh at each call, whereas `cursor_line` and `position_of` read the rows kept in
// `state.diff_rows`.
std::vector<layout::CursorRow> laid_out_rows(const ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr) {
    return {};
  }
  return layout::cursor_rows(*diff, layout_in_force(state), state.unfolded);
}

records::Side other_side(records::Side side) {
  return side == records::Side::Old ? records::Side::New : records::Side::Old;
}

std::optional<records::SideLine> cursor_line(const ReviewState& state) {
  const model::FileDiff* diff = ready_diff(state);
  if (diff == nullptr || state.diff_cursor >= state.diff_rows.size()) {
    return std::nullopt;
  }
  const layout::CursorRow& at = state.diff_rows[state.diff_cursor];
  if (at.row >= diff->rows.size()) {
    return std::nullopt;
  }
  const model::DiffRow& row = diff->rows[at.row];
  const auto& own = at.side == records::Side::Old ? row.old_side : row.new_side;
  if (own) {
    return records::SideLine{at.side, own->line_number};
  }
  const auto& other = at.side == records::Side::Old ? row.new_side : row.old_side;
  if (other) {
    return records::SideLine{other_side(at.side), other->line_number};
  }
  return std::nullopt;
}

std::optional<std::size_t> position_of(const ReviewState& state, layout::CursorRow row) {
  const auto found = std::find(state.diff_rows.begin(), state.diff_rows.end(), row);
  if (found == state.diff_rows.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - state.diff_rows.begin());
}

// While no commits are loaded the list is empty, no position fits it, and the result is empty.
std::vector<std::string> run_ids(const ReviewState& state) {
  return remarks::span_ids(loaded_commits(state), state.run_first, state.run_last);
}

bool on_run(const records::Remark& remark, std::span<const std::string> ids) {
  return std::ranges::equal(
      remark.commits, ids,
      [](const records::CommitRef& ref, const std::string& id) { return ref.id == id; });
}

std::optional<std::size_t> commit_position(const ReviewState& state, std::string_view id) {
  const auto commits = loaded_commits(state);
  for (std::size_t i = 0; i < commits.size(); ++i) {
    if (commits[i].id == id) {
      return i;
    }
  }
  return std::nullopt;
}

std::optional<progress::Span> remark_run(const ReviewState& state, const records::Remark& remark) {
  if (remark.commits.empty()) {
    return std::nullopt;
  }
  // Starts inside out so that the first commit sets both ends. Positions 4, 2 and 3 give 2 to 4;
  // gaps are not noticed, so 2 and 5 give 2 to 5. One commit not in the list gives none.
  progress::Span run{SIZE_MAX, 0};
  for (const records::CommitRef& ref : remark.commits) {
    const auto at = commit_position(state, ref.id);
    if (!at) {
      return std::nullopt;
    }
    run.first = std::min(run.first, *at);
    run.last = std::max(run.last, *at);
  }
  return run;
}

// Counts from 1, with 0 for no file picked.
std::size_t file_position(const ReviewState& state) {
  return state.selected_file ? *state.selected_file + 1 : 0;
}

// A draft on the whole file or the commits does not hang on picked lines and is kept.
void drop_line_draft(ReviewState& state) {
  if (state.draft && (state.draft->scope == records::DraftScope::OldLines ||
                      state.draft->scope == records::DraftScope::NewLines)) {
    state.draft.reset();
  }
}

}  // namespace drevik::review
