/*
 * Builds the window's state by hand, with no repository or diff session behind it, so a view can
 * be laid out from known values. Small builders make the commits and remarks, and the state
 * builder joins them with links, progress and a selected run. The lists beside the commits share
 * their indexes, so adding a commit means extending those too. Tests get their own copy and may
 * change it freely.
 */
#pragma once

// A window state for the view's tests: four commits in two chains, four files, three remarks.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keymap/keymap.hpp"
#include "window/model/state.hpp"

namespace drevik::window::view_model {

inline model::Commit commit(std::string id, std::vector<std::string> parents, std::string subject,
                            std::vector<std::string> refs = {}) {
  model::Commit c;
  // Taken before id is moved from: "aaaa1" gives "aaaa".
  c.short_id = id.substr(0, 4);
  c.id = std::move(id);
  c.parents = std::move(parents);
  c.subject = std::move(subject);
  c.refs = std::move(refs);
  return c;
}

inline records::Remark remark(std::string ident, std::vector<std::string> ids,
                              std::optional<std::string> path, std::string body) {
  records::Remark r;
  r.ident = std::move(ident);
  for (auto& id : ids) {
    r.commits.push_back({id, id.substr(0, 4), "s"});
  }
  // A remark with a path is about the file as a whole, since its lines stay unset; without a path
  // it has no location.
  if (path) {
    r.location = records::Location{*path, std::nullopt};
  }
  r.body = std::move(body);
  return r;
}

// Two chains: aaaa1 <- bbbb2, and cccc3 <- dddd4; dddd4 has two refs; the second commit is not
// keyed.
inline ReviewWindow two_chains() {
  ReviewWindow w;
  w.theme = ToolkitTheme::Light;
  w.review.keymap =
      keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap;
  review::CommitList::Loaded loaded;
  loaded.log.repo_root = "/src/proj";
  loaded.log.vcs = "git";
  loaded.log.revset = "main..";
  loaded.log.commits = {commit("aaaa1", {}, "first"), commit("bbbb2", {"aaaa1"}, "second"),
                        commit("cccc3", {"x"}, "<b>x</b> & <img src=/dev/zero>"),
                        commit("dddd4", {"cccc3"}, "fourth", {"main", "v1"})};
  // An entry is true where the commit's parent is the one just before it, and heads holds the
  // index of each chain's last commit.
  loaded.links = {false, true, false, true};
  loaded.heads = {1, 3};
  w.review.commit_list = loaded;
  auto& progress = w.review.progress;
  for (std::size_t i = 0; i < 4; ++i) {
    progress::CommitProgress entry;
    if (i != 1) {
      entry.commit_key = "ck" + std::to_string(i);
    }
    entry.message_key = "mk" + std::to_string(i);
    progress.commits.push_back(entry);
  }
  // The key the loop gave to commit 0.
  progress.read->insert("ck0");
  // Both ends belong to the run, cccc3 to dddd4, the same commits that remarks c1 and c2 name.
  w.review.run_first = 2;
  w.review.run_last = 3;
  w.review.file_list =
      review::FileList::Listed{{{"src/a.c", std::nullopt, model::ChangeStatus::Modified},
                                {"same.txt", "same.txt", model::ChangeStatus::Renamed},
                                {"new/name.txt", "old/name.txt", model::ChangeStatus::Renamed},
                                {"gone.txt", std::nullopt, model::ChangeStatus::Deleted}}};
  w.review.remarks = {remark("c1", {"cccc3", "dddd4"}, std::nullopt, "on the run"),
                      remark("c2", {"cccc3", "dddd4"}, "src/a.c", "on a file"),
                      remark("c3", {"aaaa1"}, std::nullopt, "on the first")};
  return w;
}

}  // namespace drevik::window::view_model
