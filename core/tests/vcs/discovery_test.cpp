/*
 * Tests how a start folder is matched to a version control profile and a repository root.
 * Temporary trees with empty marker folders stand in for repositories, so no version control
 * program has to build them. select_vcs_profiles turns the optional choice into an ordered list,
 * find_repository walks up from the start with that list, and open_vcs_backend does both and
 * compiles patterns of the profile found. Error messages are compared whole, so a change of
 * wording fails here.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "config/discovery.hpp"
#include "support/temp_dir.hpp"
#include "vcs/backend.hpp"
#include "vcs_fixtures.hpp"

namespace drevik::vcs {
namespace {

namespace fs = std::filesystem;

TEST(Discovery, SelectionByChoiceOrRank) {
  const config::VcsProfiles profiles = test::builtin_profiles();
  const auto all = select_vcs_profiles(profiles, std::nullopt);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].first, "jj");
  EXPECT_EQ((*all)[1].first, "git");

  const auto git = select_vcs_profiles(profiles, "git");
  ASSERT_TRUE(git);
  ASSERT_EQ(git->size(), 1u);
  EXPECT_EQ(git->front().first, "git");

  // A name that is not configured is an error, not an empty list; the message names git before jj,
  // the reverse of the selection order.
  const auto unknown = select_vcs_profiles(profiles, "hg");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "unknown vcs hg; configured: git, jj");

  // Equal ranks fall back to the name, byte-wise; ranks compare as signed numbers.
  config::VcsProfiles ranked{
      {"b", {.rank = 5}}, {"a", {.rank = 5}}, {"B", {.rank = 5}}, {"low", {.rank = -3}}};
  // low leads because -3 is below 5; an unsigned comparison would put it last. The other three tie
  // and sort by byte: B is 0x42, a is 0x61, b is 0x62.
  const auto order = select_vcs_profiles(ranked, std::nullopt);
  std::vector<std::string> names;
  for (const auto& [name, profile] : *order) {
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"low", "B", "a", "b"}));
}

TEST(Discovery, TheNearestMarkerWinsThenTheSelectionOrder) {
  test::TempDir dir;
  const fs::path r = dir.path();
  fs::create_directories(r / "plain/.git");
  fs::create_directories(r / "plain/a/b");
  fs::create_directories(r / "both/.jj");
  fs::create_directories(r / "both/.git");
  fs::create_directories(r / "jjrepo/.jj");
  // The start jjrepo/sub/deep has .git one folder up and .jj two up, so nearness and choice lead
  // to different roots.
  fs::create_directories(r / "jjrepo/sub/.git");
  fs::create_directories(r / "jjrepo/sub/deep");
  // A marker may be a regular file, as git writes in a linked worktree; the root is the folder
  // that holds it, not the path it names.
  dir.write("worktree/.git", "gitdir: /elsewhere\n");
  fs::create_directories(r / "linked/x");
  fs::create_directory_symlink(r / "plain/.git", r / "linked/.git");
  fs::create_directories(r / "dangling/.jj");
  fs::create_symlink(r / "nowhere", r / "dangling/x.git");

  const config::VcsProfiles profiles = test::builtin_profiles();
  struct Case {
    fs::path start;
    std::optional<std::string> choice;
    std::optional<std::string> name;
    fs::path root;
  };
  // A choice filters before the walk: jj passes over jjrepo/sub/.git and ends at jjrepo. The cases
  // without a name also need that no folder above the temporary directory holds a marker, as the
  // walk goes on upward.
  const Case cases[] = {
      {r / "plain/a/b", std::nullopt, "git", r / "plain"},
      {r / "both", std::nullopt, "jj", r / "both"},
      {r / "both", "git", "git", r / "both"},
      {r / "jjrepo/sub/deep", std::nullopt, "git", r / "jjrepo/sub"},
      {r / "jjrepo/sub/deep", "jj", "jj", r / "jjrepo"},
      {r / "worktree", std::nullopt, "git", r / "worktree"},
      {r / "linked/x", std::nullopt, "git", r / "linked"},
      {r / "plain/a/b", "jj", std::nullopt, {}},
      {r / "missing/dir", std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto selection = select_vcs_profiles(profiles, c.choice);
    ASSERT_TRUE(selection);
    const auto found = find_repository(*selection, c.start);
    EXPECT_EQ(found ? std::optional(found->name) : std::nullopt, c.name) << c.start;
    if (found && c.name) {
      EXPECT_EQ(found->root, c.root) << c.start;
      EXPECT_EQ(find_repository_root(profiles, c.start, c.choice), c.root) << c.start;
    }
  }
  EXPECT_EQ(find_repository_root(profiles, r / "plain", "hg"), std::nullopt);

  // A dangling symbolic link is no marker.
  config::VcsProfiles linkish{{"x", {.marker = "x.git"}}};
  EXPECT_FALSE(find_repository(*select_vcs_profiles(linkish, std::nullopt), r / "dangling"));
}

TEST(Discovery, ARelativeStartIsWalkedUpFromTheCurrentDirectory) {
  test::TempDir dir;
  fs::create_directories(dir.path() / ".git");
  fs::create_directories(dir.path() / "a/b");
  const fs::path old = fs::current_path();
  fs::current_path(dir.path() / "a/b");
  const config::VcsProfiles profiles = test::builtin_profiles();
  const auto dot = find_repository_root(profiles, ".", std::nullopt);
  const auto up = find_repository_root(profiles, "../b/", std::nullopt);
  // The current directory belongs to the whole process, so it is restored before the temporary
  // folder is removed and other tests run.
  fs::current_path(old);
  EXPECT_EQ(dot, fs::absolute(dir.path()));
  EXPECT_EQ(up, fs::absolute(dir.path()));
}

TEST(Discovery, OpeningFailsWithTheNamesItTried) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "repo/.git");
  fs::create_directories(dir.path() / "repo/.hg");
  config::VcsProfiles profiles = test::builtin_profiles();

  struct Case {
    fs::path start;
    std::optional<std::string> choice;
    std::string message;
  };
  const std::string none = (dir.path() / "none").string();
  const Case cases[] = {
      {dir.path() / "none", std::nullopt, "no jj/git repository found at or above " + none},
      {dir.path() / "none", "git", "no git repository found at or above " + none},
      {dir.path() / "repo", "jj",
       "no jj repository found at or above " + (dir.path() / "repo").string()},
      {dir.path() / "repo", "hg", "unknown vcs hg; configured: git, jj"},
  };
  for (const auto& c : cases) {
    const auto backend = open_vcs_backend(profiles, c.start, c.choice);
    ASSERT_FALSE(backend) << c.message;
    EXPECT_EQ(backend.error().message, c.message);
  }

  // The log compiles; the files pattern does not, and no backend is made.
  config::VcsProfile hg = profiles.at("git");
  hg.marker = ".hg";
  hg.files.patterns = {"("};
  // Invalid as well, yet the error expected below names hg.files alone.
  hg.show.patterns = {"(never compiled"};
  profiles.emplace("hg", hg);
  const auto bad = open_vcs_backend(profiles, dir.path() / "repo", "hg");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "hg.files: could not compile pattern (");
  EXPECT_EQ(bad.error().causes.size(), 1u);

  // hg copied git's rank, and repo holds both markers, so the tie goes to the name: git before hg.
  // The broken hg patterns are not reported.
  const auto good = open_vcs_backend(profiles, dir.path() / "repo", std::nullopt);
  ASSERT_TRUE(good) << good.error().one_line();
  EXPECT_EQ(good->name, "git");
  EXPECT_EQ(good->root, dir.path() / "repo");
  EXPECT_EQ(good->log_reader.patterns.size(), 1u);
  EXPECT_EQ(good->files_reader.patterns.size(), 2u);
  // Opening alone records no command, so later run counts start from zero.
  EXPECT_TRUE(good->runs->copy().empty());
}

}  // namespace
}  // namespace drevik::vcs
