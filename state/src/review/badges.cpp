#include "review/badges.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "review/access.hpp"

namespace drevik::review {

RemarkBadges remark_badges(const ReviewState& state) {
  RemarkBadges badges;
  const auto commits = loaded_commits(state);
  badges.commits.assign(commits.size(), 0);
  std::unordered_map<std::string_view, std::size_t> commit_at;
  for (std::size_t i = 0; i < commits.size(); ++i) {
    commit_at.emplace(commits[i].id, i);
  }
  const auto* files = listed_files(state);
  std::unordered_map<std::string_view, std::size_t> on_path;
  const auto ids = run_ids(state);
  for (const records::Remark& remark : state.remarks) {
    // A remark counts once for a commit, however often it names it.
    std::vector<std::size_t> counted;
    for (const auto& ref : remark.commits) {
      const auto at = commit_at.find(ref.id);
      if (at != commit_at.end() && std::ranges::find(counted, at->second) == counted.end()) {
        counted.push_back(at->second);
        ++badges.commits[at->second];
      }
    }
    if (!on_run(remark, ids)) {
      continue;
    }
    if (!remark.location) {
      ++badges.run;
    } else if (files != nullptr) {
      ++on_path[remark.location->path];
    }
  }
  if (files != nullptr) {
    badges.files.reserve(files->size());
    for (const auto& file : *files) {
      const auto at = on_path.find(file.path);
      badges.files.push_back(at == on_path.end() ? 0 : at->second);
    }
  }
  return badges;
}

}  // namespace drevik::review
