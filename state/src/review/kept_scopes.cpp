#include "review/kept_scopes.hpp"

#include <algorithm>
#include <utility>

#include "keys/keys.hpp"
#include "review/access.hpp"

namespace drevik::review {

std::optional<std::string> ids_scope(const ReviewState& state, progress::Span run) {
  const auto commits = loaded_commits(state);
  if (run.first > run.last || run.last >= commits.size()) {
    return std::nullopt;
  }
  return keys::commit_ids_key(commits.subspan(run.first, run.last - run.first + 1));
}

std::optional<std::string> kept_scope(const ReviewState& state, progress::Span run) {
  if (auto key = progress::span_scope_key(state.progress, run.first, run.last)) {
    return key;
  }
  return ids_scope(state, run);
}

std::optional<std::string> settle_range_scope(ReviewState& state) {
  KeptTexts& kept = state.kept;
  if (kept.range_scope && !kept.range_by_ids) {
    return std::nullopt;
  }
  const auto commits = loaded_commits(state);
  if (commits.empty() || !state.progress.store) {
    return std::nullopt;
  }
  // Asked after every answer while the commits are keyed: a look at each commit, and no key
  // copied, until the last one is keyed.
  const bool keyed = std::ranges::all_of(
      state.progress.commits,
      [](const progress::CommitProgress& c) { return c.commit_key.has_value(); });
  auto scope =
      keyed ? progress::span_scope_key(state.progress, 0, commits.size() - 1) : std::nullopt;
  if (!scope) {
    if (!kept.range_scope) {
      kept.range_scope = keys::commit_ids_key(commits);
      kept.range_by_ids = true;
    }
    return std::nullopt;
  }
  std::optional<std::string> moved;
  if (kept.range_by_ids) {
    if (!kept.summary.empty() || kept.decision_kept || kept.summary_asked || kept.decision_asked) {
      moved = kept.range_scope;
    }
    // What the store holds under the scope key is looked for as at start; what the person wrote
    // meanwhile wins over it, and is written there.
    kept.summary.clear();
    kept.decision = Decision::Comment;
    kept.decision_kept = false;
    kept.restored = false;
    kept.summary_asked.reset();
    kept.decision_asked.reset();
  }
  kept.range_scope = std::move(scope);
  kept.range_by_ids = false;
  return moved;
}

void forget_range_texts(ReviewState& state, const std::string& scope) {
  for (const char* kind : {"summary", "decision"}) {
    progress::ask_write(state.progress, progress::write::Draft{{.scope = scope, .kind = kind},
                                                               state.progress.repo});
  }
}

std::optional<std::string> review_texts_note(const ReviewState& state) {
  const KeptTexts& kept = state.kept;
  const bool written = !state.summary.empty() || state.decision != Decision::Comment;
  // Without a store nothing is kept past the run, as the warning at start-up said.
  if (!written || !state.progress.store) {
    return std::nullopt;
  }
  if (state.progress.not_kept) {
    return "not kept: " + *state.progress.not_kept;
  }
  const bool unstored = state.summary != kept.summary || state.decision != kept.decision;
  if (kept.failing && unstored) {
    return "not kept: " + state.progress.trouble.value_or("the progress store failed");
  }
  return std::nullopt;
}

}  // namespace drevik::review
