/*
 * Decides whether a press of submit sends the review or only asks, with `state.submit_guard` as
 * the memory between presses. A press with no open draft runs through ask_or_send: first the
 * question about filed or kept-aside remarks, then the one about files never shown, then a query
 * that resolves the range again. The answer comes back through merge_range_again, which submits or
 * leaves the guard on RangeMoved, so that the press after it submits without a second query. The
 * question functions only turn the guard into text and change nothing.
 */
#include "review/submit_key.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "base/text.hpp"
#include "progress/progress.hpp"
#include "review/cursors.hpp"
#include "review/drafts.hpp"
#include "review/kept_places.hpp"

namespace drevik::review {
namespace {

// The press that would send asks first: once after the press that filed a remark, and once while
// drafts kept aside would be left unfiled.
bool asks_first(const ReviewState& state, bool just_filed_counts) {
  // Asked, Unshown and RangeMoved each mean that a question at or past this one was already put,
  // so the next press is let through.
  if (state.submit_guard == SubmitGuard::Asked || state.submit_guard == SubmitGuard::Unshown ||
      state.submit_guard == SubmitGuard::RangeMoved || loaded_list(state) == nullptr) {
    return false;
  }
  // The button passes false, so JustFiled alone does not stop it; drafts kept aside stop both the
  // key and the button.
  return (just_filed_counts && state.submit_guard == SubmitGuard::JustFiled) ||
         !drafts_aside(state).empty();
}

// Then an approve with files never shown asks once; whether this press asked.
bool asks_for_unshown(ReviewState& state) {
  // The count walks every file of every commit, so it is tested last.
  if (state.decision != Decision::Approve || state.submit_guard == SubmitGuard::Unshown ||
      state.submit_guard == SubmitGuard::RangeMoved || loaded_list(state) == nullptr ||
      never_shown_files(state) == 0) {
    return false;
  }
  // This overwrites Asked, which is why asks_first lets Unshown through: otherwise, with drafts
  // aside, the two questions would take turns and no press would ever send.
  state.submit_guard = SubmitGuard::Unshown;
  return true;
}

// Names the first binding of submit in map order. A map can lack one, since a [keys] line may take
// its chord; the plain word stands in then.
std::string submit_chord(const ReviewState& state) {
  const auto& bindings = state.keymap.bindings;
  const auto submit =
      std::ranges::find(bindings, keymap::Action::submit, &keymap::KeyBinding::action);
  return submit != bindings.end() ? keymap::chord_text(*submit) : std::string("submit");
}

// The press that sends: first the range is resolved again, unless the person was told it moved.
Effects send_review(ReviewState& state) {
  // This press answers the question about the moved range, so it submits without resolving again.
  if (state.submit_guard == SubmitGuard::RangeMoved) {
    clear_submit_guard(state);
    return submit_review(state);
  }
  if (loaded_list(state) == nullptr) {
    return {};
  }
  // Nothing is sent yet. The guard must be Checking when the answer comes, since merge_range_again
  // drops it under any other value.
  state.submit_guard = SubmitGuard::Checking;
  return {Effect::RunQuery{Query::ResolveRevset{.revset = state.revset, .again = true}}};
}

// Names at most three ids by their first seven characters; five ids give three short ones and then
// ", …".
std::string short_ids(const std::vector<std::string>& ids) {
  constexpr std::size_t named = 3;
  std::string text;
  for (std::size_t i = 0; i < ids.size() && i < named; ++i) {
    text += fmt::format("{}{}", i == 0 ? "" : ", ", std::string_view(ids[i]).substr(0, 7));
  }
  return ids.size() > named ? text + ", …" : text;
}

std::string commits_word(std::size_t count) {
  return count == 1 ? std::string("1 commit") : fmt::format("{} commits", count);
}

// A press with no draft open: it waits for the range asked for, asks once, or sends.
Effects ask_or_send(ReviewState& state, bool by_key) {
  // A query is already on its way, so a further press is swallowed rather than starting a second
  // one.
  if (state.submit_guard == SubmitGuard::Checking) {
    return {};
  }
  // Each question ends the press. With drafts aside and an approve over files never shown, the
  // first press sets Asked, the second Unshown, and the third starts the query.
  if (asks_first(state, by_key)) {
    state.submit_guard = SubmitGuard::Asked;
    return {};
  }
  if (asks_for_unshown(state)) {
    return {};
  }
  return send_review(state);
}

}  // namespace

Effects press_submit(ReviewState& state) {
  if (state.draft) {
    Effects effects = file_draft(state);
    // A draft that is still open was not filed, so only a draft that is gone arms the question for
    // the next press.
    state.submit_guard = state.draft ? SubmitGuard::Open : SubmitGuard::JustFiled;
    return effects;
  }
  return ask_or_send(state, true);
}

Effects press_submit_button(ReviewState& state) {
  if (state.draft) {
    return submit_or_file(state);
  }
  return ask_or_send(state, false);
}

void clear_submit_guard(ReviewState& state) {
  // A submit waiting for the range goes out when it comes, whatever was done meanwhile.
  if (state.submit_guard != SubmitGuard::Checking) {
    state.submit_guard = SubmitGuard::Open;
    // The recorded move belongs to the RangeMoved question and goes with it.
    state.range_move.reset();
  }
}

Effects merge_range_again(ReviewState& state, std::expected<model::RevsetLog, std::string>&& log) {
  const auto* loaded = loaded_list(state);
  if (state.submit_guard != SubmitGuard::Checking || loaded == nullptr) {
    return {};
  }
  // Checking must end before the return below: ask_or_send swallows presses while it stands, and
  // clear_submit_guard does not lift it.
  state.submit_guard = SubmitGuard::Open;
  // A draft opened while the range was resolved would be left out: the person submits again.
  if (state.draft) {
    return {};
  }
  // The review names the commits shown whatever the range says now, so a range that cannot be
  // resolved again does not hold the review back; the job logged why.
  if (log) {
    const auto& shown = loaded->log.commits;
    const auto& now = log->commits;
    // Ids are compared in order, so the same commits in another order count as a move too, with
    // both lists of the move left empty.
    if (!std::ranges::equal(shown, now, {}, &model::Commit::id, &model::Commit::id)) {
      RangeMove move;
      const auto among = [](const std::vector<model::Commit>& commits, const std::string& id) {
        return std::ranges::find(commits, id, &model::Commit::id) != commits.end();
      };
      // With a, b shown and a, c now, `added` becomes c and `removed` becomes b.
      for (const model::Commit& commit : now) {
        if (!among(shown, commit.id)) {
          move.added.push_back(commit.id);
        }
      }
      for (const model::Commit& commit : shown) {
        if (!among(now, commit.id)) {
          move.removed.push_back(commit.id);
        }
      }
      state.range_move = std::move(move);
      state.submit_guard = SubmitGuard::RangeMoved;
      return {};
    }
  }
  return submit_review(state);
}

// Counts paths, not entries per commit. A path read in commit 0 but not in commit 1 lands in both
// sets and is not counted; only paths missing from `seen` are.
std::size_t never_shown_files(const ReviewState& state) {
  const auto commits = loaded_commits(state);
  std::set<std::string_view> unshown;
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < commits.size(); ++i) {
    const bool commit_read = progress::is_commit_read(state.progress, i);
    for (const model::FileChange& file : commits[i].files) {
      // Read in a commit, or shown, the path was seen; else it is never shown until it is.
      if (commit_read || state.shown_paths.contains(file.path) ||
          progress::is_file_read(state.progress, i, i, file.path)) {
        seen.insert(file.path);
      } else {
        unshown.insert(file.path);
      }
    }
  }
  return static_cast<std::size_t>(
      std::ranges::count_if(unshown, [&](std::string_view path) { return !seen.contains(path); }));
}

std::optional<std::string> range_moved_question(const ReviewState& state, std::string_view again) {
  if (state.submit_guard != SubmitGuard::RangeMoved || !state.range_move) {
    return std::nullopt;
  }
  const RangeMove& move = *state.range_move;
  std::string how;
  if (!move.added.empty() && !move.removed.empty()) {
    // With b removed and c, d added this reads "rewritten: 1 commit removed (b), 2 commits added
    // (c, d)".
    how = fmt::format("rewritten: {} removed ({}), {} added ({})",
                      commits_word(move.removed.size()), short_ids(move.removed),
                      commits_word(move.added.size()), short_ids(move.added));
  } else if (!move.added.empty()) {
    how = fmt::format("{} added ({})", commits_word(move.added.size()), short_ids(move.added));
  } else if (!move.removed.empty()) {
    how =
        fmt::format("{} removed ({})", commits_word(move.removed.size()), short_ids(move.removed));
  } else {
    // Each id is in both lists, yet the sequences differed.
    how = "its commits are in another order";
  }
  return fmt::format(
      "the range moved since it was shown: {} — {} again submits the review of "
      "what was shown",
      how, again);
}

Effects go_to_unfiled_draft(ReviewState& state) {
  const auto aside = drafts_aside(state);
  if (aside.empty()) {
    return {};
  }
  // A copy, as the draft is still read after `state` has been changed below.
  const KeptDraft draft = *aside.front();
  PendingTarget target;
  // A draft without a path has no file to go to, so it is treated like one on whole commits.
  if (draft.scope == records::DraftScope::WholeCommits || !draft.path) {
    target.kind = PendingTarget::Kind::Commits;
  } else {
    target.kind = PendingTarget::Kind::File;
    target.path = *draft.path;
    if (draft.scope == records::DraftScope::OldLines ||
        draft.scope == records::DraftScope::NewLines) {
      target.side =
          draft.scope == records::DraftScope::OldLines ? records::Side::Old : records::Side::New;
      target.line = draft.start;
    }
  }
  state.pending_target = std::move(target);
  state.focus = Panel::DiffPanel;
  // The target is already in the state here, whether the draft's run has to be selected first or
  // is the current one.
  if (draft.run.first != state.run_first || draft.run.last != state.run_last) {
    return select_commits(state, draft.run.first, draft.run.last, draft.run.first);
  }
  return apply_pending_target(state);
}

std::optional<std::string> unfiled_drafts_question(const ReviewState& state,
                                                   std::string_view again) {
  if (state.submit_guard != SubmitGuard::Asked) {
    return std::nullopt;
  }
  // Asked is also set by a press right after a filed remark, possibly with no draft aside;
  // submit_prompt then falls back to its plain question.
  const auto aside = drafts_aside(state);
  if (aside.empty()) {
    return std::nullopt;
  }
  const auto& bindings = state.keymap.bindings;
  const auto open = std::ranges::find(bindings, keymap::Action::open, &keymap::KeyBinding::action);
  // The comma is part of `go`, so the whole clause vanishes when `open` has no key.
  const std::string go = open == bindings.end()
                             ? std::string()
                             : fmt::format("{} goes to {}, ", keymap::chord_text(*open),
                                           aside.size() == 1 ? "it" : "the first");
  return fmt::format(
      "{} not filed: {} — {}{} again sends without {}",
      aside.size() == 1 ? std::string("1 draft") : fmt::format("{} drafts", aside.size()),
      kept_places_list(state, aside), go, again, aside.size() == 1 ? "it" : "them");
}

std::optional<std::string> submit_prompt(const ReviewState& state) {
  if (state.submit_guard == SubmitGuard::Unshown) {
    const std::size_t files = never_shown_files(state);
    return fmt::format(
        "{} file{} never shown (not opened, or binary, too large or cut): press {} or the "
        "button again to approve anyway",
        files, files == 1 ? " was" : "s were", submit_chord(state));
  }
  if (state.submit_guard != SubmitGuard::Asked && state.submit_guard != SubmitGuard::RangeMoved) {
    return std::nullopt;
  }
  const std::string chord = submit_chord(state);
  if (auto question = range_moved_question(state, chord)) {
    return question;
  }
  if (auto question = unfiled_drafts_question(state, chord)) {
    return question;
  }
  // Left for Asked with no drafts aside. A summary of white space alone counts as none.
  return fmt::format("press {} again to submit the review as {}{}", chord,
                     decision_word(state.decision),
                     trim_white_space(state.summary).empty() ? ", with no summary" : "");
}

}  // namespace drevik::review
