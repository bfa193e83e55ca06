#include "review/badges.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "review/access.hpp"

namespace drevik::review {

std::vector<std::size_t> commit_badges(const ReviewState& state) {
  const auto commits = loaded_commits(state);
  // A long history has few remarks: count by the ids the remarks name, then walk the commits
  // once, and make their counts, only when some remark names one.
  std::unordered_map<std::string_view, std::size_t> on_commit;
  for (const records::Remark& remark : state.remarks) {
    // A remark counts once for a commit, however often it names it.
    std::vector<std::string_view> counted;
    for (const auto& ref : remark.commits) {
      if (std::ranges::find(counted, ref.id) == counted.end()) {
        counted.push_back(ref.id);
        ++on_commit[ref.id];
      }
    }
  }
  std::vector<std::size_t> badges;
  if (!on_commit.empty()) {
    badges.assign(commits.size(), 0);
    for (std::size_t i = 0; i < commits.size(); ++i) {
      if (const auto at = on_commit.find(commits[i].id); at != on_commit.end()) {
        badges[i] = at->second;
      }
    }
  }
  return badges;
}

RemarkBadges run_and_file_badges(const ReviewState& state) {
  RemarkBadges badges;
  const auto* files = listed_files(state);
  std::unordered_map<std::string_view, std::size_t> on_path;
  const auto ids = run_ids(state);
  for (const records::Remark& remark : state.remarks) {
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

RemarkBadges remark_badges(const ReviewState& state) {
  RemarkBadges badges = run_and_file_badges(state);
  badges.commits = commit_badges(state);
  return badges;
}

}  // namespace drevik::review
