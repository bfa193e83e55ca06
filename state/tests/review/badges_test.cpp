/*
 * Checks that the one walk of remark_badges agrees with the row-by-row queries
 * commit_remark_indices and file_remark_count. One hand-built state goes through four commit runs,
 * each with the files listed and still loading; the run and the file list are set before each
 * walk. Fixed counts follow, so a mistake shared by both ways of counting would still show.
 */
#include "review/badges.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "review/drafts.hpp"

namespace drevik::review {
namespace {

model::Commit commit(std::string id) {
  model::Commit c;
  c.id = id;
  c.short_id = id;
  return c;
}

// Without a path the remark has no location at all; with one it names the file but no lines.
// Repeated ids are kept.
records::Remark remark(std::vector<std::string> ids, std::optional<std::string> path) {
  records::Remark r;
  for (auto& id : ids) {
    r.commits.push_back({id, id, ""});
  }
  if (path) {
    r.location = records::Location{*path, std::nullopt};
  }
  return r;
}

// The counts of one walk are those of the per-row queries, for every run and file list.
TEST(RemarkBadgesTest, OneWalkGivesThePerRowCounts) {
  ReviewState s;
  CommitList::Loaded loaded;
  loaded.log.commits = {commit("a"), commit("b"), commit("c")};
  s.commit_list = loaded;
  // Three remarks name a, three b and four c: {"c", "c"} adds one to c, while "gone" and the empty
  // list match no commit in the log.
  s.remarks = {
      remark({"a"}, std::nullopt),      remark({"a"}, "x.c"),      remark({"a"}, "x.c"),
      remark({"b", "c"}, std::nullopt), remark({"b", "c"}, "y.c"), remark({"c", "b"}, "y.c"),
      remark({"c", "c"}, std::nullopt), remark({"gone"}, "x.c"),   remark({}, std::nullopt)};
  const std::vector<model::FileChange> files = {
      {"x.c", std::nullopt, model::ChangeStatus::Modified},
      {"y.c", "x.c", model::ChangeStatus::Renamed},
      {"z.c", std::nullopt, model::ChangeStatus::Added}};
  for (const auto& [first, last] :
       std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 2}, {2, 2}, {0, 2}}) {
    for (const bool listed : {true, false}) {
      s.run_first = first;
      s.run_last = last;
      s.file_list = listed ? FileList{FileList::Listed{files}} : FileList{FileList::Loading{}};
      const RemarkBadges badges = remark_badges(s);
      const std::string what =
          std::to_string(first) + ".." + std::to_string(last) + (listed ? " listed" : "");
      EXPECT_EQ(badges.run, commit_remark_indices(s).size()) << what;
      ASSERT_EQ(badges.files.size(), listed ? files.size() : 0u) << what;
      for (std::size_t f = 0; f < badges.files.size(); ++f) {
        EXPECT_EQ(badges.files[f], file_remark_count(s, f)) << what << " file " << f;
      }
    }
  }
  // A commit counts each remark naming it once.
  EXPECT_EQ(remark_badges(s).commits, (std::vector<std::size_t>{3, 3, 4}));
  s.run_first = s.run_last = 0;
  s.file_list = FileList::Listed{files};
  // Of the three remarks on a, two are on x.c and one has no path; y.c stays at 0 although it was
  // renamed from x.c.
  EXPECT_EQ(remark_badges(s).files, (std::vector<std::size_t>{2, 0, 0}));
}

}  // namespace
}  // namespace drevik::review
