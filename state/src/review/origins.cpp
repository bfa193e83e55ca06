/*
 * Records, for a run of commits, their ids and subjects under a scope key and queues them for the
 * store. The set `origins_asked` stops a second write of the same key, and a failed answer takes
 * the key out again.
 */
#include "review/origins.hpp"

#include "review/access.hpp"

namespace drevik::review {

void note_scope_origin(ReviewState& state, const std::string& key, progress::Span run) {
  progress::Progress& progress = state.progress;
  const auto commits = loaded_commits(state);
  const auto* loaded = loaded_list(state);
  if (!progress::keeps(progress) || loaded == nullptr || run.last >= commits.size() ||
      run.first > run.last || progress.origins_asked.contains(key)) {
    return;
  }
  model::ScopeOrigin origin{.scope = key, .repo = progress.repo, .range = loaded->log.revset};
  for (std::size_t at = run.first; at <= run.last; ++at) {
    origin.commits.push_back({commits[at].id, commits[at].short_id, commits[at].subject});
  }
  // Marked before the answer arrives, so calls made meanwhile queue no second write.
  progress.origins_asked.insert(key);
  progress::ask_write(progress, progress::write::Origin{std::move(origin)});
}

void merge_origin_written(ReviewState& state, const progress::written::Origin& answer) {
  if (!answer.error) {
    return;
  }
  state.progress.origins_asked.erase(answer.scope);
  progress::note_write(state.progress, answer.error,
                       "could not note which commits what you wrote stands on");
}

}  // namespace drevik::review
