#pragma once

// A scripted window for review tests: a small repository of three commits as fixtures, the answer
// to every query from them, and a window that keeps the asked queries until the test delivers
// them, in the order it picks, and describes every effect as one line of text.

#include <algorithm>
#include <cstddef>
#include <expected>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cache/notebook.hpp"
#include "keymap/keymap.hpp"
#include "keys/keys.hpp"
#include "progress/writes.hpp"
#include "review/apply.hpp"
#include "review/keypress.hpp"
#include "review/merge.hpp"
#include "review/sideways.hpp"
#include "review/state.hpp"
#include "review/stored_rows.hpp"
#include "support/notebook.hpp"
#include "support/temp_dir.hpp"

namespace drevik::test {

using review::Effect;
using review::Effects;
using review::Query;
using review::QueryResult;
using review::ReviewChange;
using review::ReviewState;

/// One side of a row with one run of text.
inline model::RowSide side_of(std::uint32_t line, std::string text, bool changed) {
  return model::RowSide{
      line, changed, {model::StyledRun{std::move(text), std::nullopt, false, changed}}};
}

/// A text diff of `count` rows, unchanged but for the rows of each hunk between its first and last
/// row, which change on both sides to "{tag} old {row}" and "{tag} new {row}". The hunks get
/// their real identity keys.
inline model::FileDiff text_diff(std::string path, std::size_t count,
                                 std::vector<std::pair<std::size_t, std::size_t>> hunks,
                                 std::string_view tag) {
  model::FileDiff diff;
  diff.path = std::move(path);
  diff.language = "C++";
  for (std::size_t i = 0; i < count; ++i) {
    const auto line = static_cast<std::uint32_t>(i + 1);
    const bool changed =
        std::ranges::any_of(hunks, [&](const auto& h) { return i > h.first && i + 1 < h.second; });
    model::DiffRow row;
    row.old_side = side_of(
        line, changed ? fmt::format("{} old {}", tag, i) : fmt::format("same text {}", i), changed);
    row.new_side = side_of(
        line, changed ? fmt::format("{} new {}", tag, i) : fmt::format("same text {}", i), changed);
    diff.rows.push_back(std::move(row));
  }
  for (const auto& [start, end] : hunks) {
    model::DiffHunk hunk = keys::hunk_key(std::span(diff.rows).subspan(start, end - start));
    hunk.start = start;
    hunk.end = end;
    diff.hunks.push_back(std::move(hunk));
  }
  return diff;
}

/// The keying of a rendered file: a key over its path and rows, and the ids of its line keys.
inline model::FileKeying keying_of(const model::FileDiff& diff, bool with_hunks) {
  model::FileKeying keying;
  std::string content;
  for (const auto& row : diff.rows) {
    content += row.new_side ? row.new_side->runs.front().text : "";
    content += '\n';
  }
  keying.file_key = keys::file_key(diff.path, "old", content);
  std::set<std::uint64_t> ids;
  for (const auto& hunk : diff.hunks) {
    for (const auto& key : hunk.line_keys) {
      ids.insert(keys::line_id(key));
    }
  }
  keying.line_ids.assign(ids.begin(), ids.end());
  if (with_hunks) {
    keying.hunks = diff.hunks;
  }
  return keying;
}

/// Three commits: 0 alone, 1 not linked to it, 2 linked to 1. Commit ids start with `prefix`,
/// so a later review can have other ids over the same contents.
struct Repo {
  std::string prefix;
  /// Paths whose renders fail.
  std::set<std::string> failing_paths;
  bool revset_fails = false;
  bool no_commits = false;
  /// src/lex.cc of commit 0 as rewritten since: "elsewhere" changes a line far from its first
  /// hunk, "gone" takes that hunk back.
  std::string lex_rewrite;
  /// What the range resolves to when it is resolved again for a submit; none: as at the start.
  std::optional<std::expected<model::RevsetLog, std::string>> range_now;

  [[nodiscard]] std::string id(std::size_t i) const { return fmt::format("{}{}", prefix, i); }

  [[nodiscard]] model::RevsetLog log() const {
    model::RevsetLog log{"/repo", "jj", "trunk()..@", {}};
    if (no_commits) {
      return log;
    }
    const auto file = [](std::string path) {
      return model::FileChange{std::move(path), std::nullopt, model::ChangeStatus::Modified};
    };
    log.commits.push_back({id(0), id(0), "a", "t", "Lex", "", {"base"}, {}, {file("src/lex.cc")}});
    log.commits.push_back({id(1),
                           id(1),
                           "a",
                           "t",
                           "Parse input",
                           "",
                           {"elsewhere"},
                           {},
                           {file("src/parse.cc"), file("README")}});
    log.commits.push_back(
        {id(2), id(2), "a", "t", "Parse more", "Body.", {id(1)}, {}, {file("src/parse.cc")}});
    return log;
  }

  [[nodiscard]] std::size_t index_of(std::string_view commit_id) const {
    for (std::size_t i = 0; i < 3; ++i) {
      if (id(i) == commit_id) {
        return i;
      }
    }
    ADD_FAILURE() << "no commit " << commit_id;
    return 0;
  }

  /// The files between the two ends of a run, sorted by path.
  [[nodiscard]] std::vector<model::FileChange> files(std::size_t first, std::size_t last) const {
    const auto commits = log().commits;
    std::map<std::string, model::FileChange> by_path;
    for (std::size_t i = first; i <= last; ++i) {
      for (const auto& f : commits[i].files) {
        by_path.emplace(f.path, f);
      }
    }
    std::vector<model::FileChange> out;
    for (auto& entry : by_path) {
      out.push_back(entry.second);
    }
    return out;
  }

  /// The diff of a file under a run. src/parse.cc changes rows 2..6 in commit 1 and rows 12..16
  /// in commit 2, so the run of both shares its first hunk's lines with commit 1 alone.
  [[nodiscard]] model::FileDiff diff(std::size_t first, std::size_t last,
                                     const std::string& path) const {
    if (path == "src/parse.cc") {
      std::vector<std::pair<std::size_t, std::size_t>> hunks;
      if (first == 1) {
        hunks.emplace_back(2, 6);
      }
      if (last == 2) {
        hunks.emplace_back(12, 16);
      }
      return text_diff(path, 24, hunks, "parse");
    }
    if (path == "README") {
      return text_diff(path, 10, {{0, 4}, {6, 10}}, "readme");
    }
    if (lex_rewrite == "elsewhere") {
      return text_diff(path, 30, {{3, 7}, {20, 24}, {26, 29}}, "lex");
    }
    if (lex_rewrite == "gone") {
      return text_diff(path, 30, {{20, 24}}, "lex");
    }
    return text_diff(path, 30, {{3, 7}, {20, 24}}, "lex");
  }

  [[nodiscard]] QueryResult answer(const Query& query) const {
    return std::visit(
        [&](const auto& q) -> QueryResult {
          using Q = std::decay_t<decltype(q)>;
          if constexpr (std::is_same_v<Q, Query::ResolveRevset>) {
            if (q.again) {
              return QueryResult::ResolveRevset{range_now.value_or(log()), true};
            }
            if (revset_fails) {
              return QueryResult::ResolveRevset{
                  std::unexpected(std::string("revset `nope` does not resolve"))};
            }
            return QueryResult::ResolveRevset{log()};
          } else if constexpr (std::is_same_v<Q, Query::ListFiles>) {
            return QueryResult::ListFiles{q.span_generation,
                                          files(index_of(q.from), index_of(q.to))};
          } else if constexpr (std::is_same_v<Q, Query::RenderDiff>) {
            if (failing_paths.contains(q.change.path)) {
              return QueryResult::RenderDiff{q.file_generation,
                                             std::unexpected(std::string("could not render"))};
            }
            return QueryResult::RenderDiff{
                q.file_generation, std::make_shared<const model::FileDiff>(
                                       diff(index_of(q.from), index_of(q.to), q.change.path))};
          } else if constexpr (std::is_same_v<Q, Query::KeyCommit>) {
            QueryResult::KeyCommit out{q.index, {}, true};
            for (const auto& f : q.files) {
              out.files.push_back({f, keying_of(diff(q.index, q.index, f.path), false)});
            }
            return out;
          } else if constexpr (std::is_same_v<Q, Query::KeySpan>) {
            QueryResult::KeySpan out{q.first, q.last, {}};
            for (const auto& f : q.files) {
              out.files.push_back({f, keying_of(diff(q.first, q.last, f.path), true)});
            }
            return out;
          } else if constexpr (std::is_same_v<Q, Query::DrawFiles>) {
            QueryResult::DrawFiles out{q.first, q.last, {}};
            for (const auto& f : q.files) {
              out.files.push_back({f.path, diff(q.first, q.last, f.path).hunks});
            }
            return out;
          } else {
            return QueryResult::RenderNext{};
          }
        },
        static_cast<const Query::variant&>(query));
  }
};

/// A query as one line: its kind and what tells it apart.
inline std::string describe(const Query& query) {
  return std::visit(
      [](const auto& q) -> std::string {
        using Q = std::decay_t<decltype(q)>;
        if constexpr (std::is_same_v<Q, Query::ResolveRevset>) {
          return fmt::format("ResolveRevset {}{}", q.revset.value_or("(default)"),
                             q.again ? " again" : "");
        } else if constexpr (std::is_same_v<Q, Query::ListFiles>) {
          return fmt::format("ListFiles {}..{}", q.from, q.to);
        } else if constexpr (std::is_same_v<Q, Query::RenderDiff>) {
          return fmt::format("RenderDiff {}..{} {}", q.from, q.to, q.change.path);
        } else if constexpr (std::is_same_v<Q, Query::KeyCommit>) {
          return fmt::format("KeyCommit {} #{}", q.commit_id, q.index);
        } else if constexpr (std::is_same_v<Q, Query::KeySpan>) {
          std::string paths;
          for (const auto& f : q.files) {
            paths += " " + f.path;
          }
          return fmt::format("KeySpan {}-{}{}", q.first, q.last, paths);
        } else if constexpr (std::is_same_v<Q, Query::DrawFiles>) {
          std::string paths;
          for (const auto& f : q.files) {
            paths += " " + f.path;
          }
          return fmt::format("DrawFiles {}-{}{}", q.first, q.last, paths);
        } else {
          return fmt::format("RenderNext {}", q.change.path);
        }
      },
      static_cast<const Query::variant&>(query));
}

inline std::string_view panel_name(review::Panel panel) {
  constexpr std::string_view names[] = {"commits", "files", "diff", "review"};
  return names[static_cast<std::size_t>(panel)];
}

/// An effect as one line.
inline std::string describe(const Effect& effect) {
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Effect::RunQuery>) {
          return describe(e.query);
        } else if constexpr (std::is_same_v<E, Effect::Reveal>) {
          return fmt::format("Reveal {}", panel_name(e.panel));
        } else if constexpr (std::is_same_v<E, Effect::RevealJump>) {
          return fmt::format("RevealJump {}", panel_name(e.panel));
        } else if constexpr (std::is_same_v<E, Effect::Focus>) {
          constexpr std::string_view boxes[] = {"draft", "summary", "search"};
          return fmt::format("Focus {}", boxes[static_cast<std::size_t>(e.box)]);
        } else if constexpr (std::is_same_v<E, Effect::Copy>) {
          return fmt::format("Copy {}", e.text);
        } else if constexpr (std::is_same_v<E, Effect::Submitted>) {
          return "Submitted";
        } else if constexpr (std::is_same_v<E, Effect::Store>) {
          return "Store";
        } else if constexpr (std::is_same_v<E, Effect::Sideways>) {
          return fmt::format("Sideways {}", review::sideways_name(e.motion));
        } else {
          return fmt::format("EndReview {}", e.message);
        }
      },
      static_cast<const Effect::variant&>(effect));
}

using Lines = std::vector<std::string>;

/// The window: it holds the state, keeps every asked query until delivered and describes the
/// effects of each step. It carries out the store writes at once, as the window's writer does
/// while nothing else is queued, and leaves them out of the lines; held, they wait for `land`.
/// The range resolved again for a submit is answered at once too, its effects in the lines in
/// place of the query, unless `hold_rechecks`.
struct Window {
  Repo repo;
  ReviewState state;
  std::vector<Query> asked;
  std::vector<std::string> log;
  std::optional<progress::StoreCarrier> carrier;
  /// Store writes wait in `unlanded` until `land`.
  bool hold_writes = false;
  std::vector<progress::StoreWrite> unlanded;
  bool hold_rechecks = false;

  Window(Repo fixture, std::shared_ptr<model::ProgressStore> store,
         keymap::KeyMap keymap =
             keymap::build_keymap(config::KeyStyle::Vim, config::EditStyle::Plain, {}).keymap)
      : repo(std::move(fixture)) {
    if (store) {
      carrier.emplace(store);
    }
    auto start = review::new_review_state(std::move(keymap), config::View::Auto, std::nullopt,
                                          std::move(store));
    state = std::move(start.state);
    opened = take(std::move(start.effects));
  }

  /// The effects of opening.
  Lines opened;

  Lines take(Effects effects) {
    Lines lines;
    for (Effect& effect : effects) {
      if (auto* store = std::get_if<Effect::Store>(&effect)) {
        unlanded.push_back(std::move(store->write));
        continue;
      }
      if (const auto* run = std::get_if<Effect::RunQuery>(&effect);
          run != nullptr && !hold_rechecks) {
        if (const auto* again = std::get_if<Query::ResolveRevset>(&run->query);
            again != nullptr && again->again) {
          const Query query = run->query;
          std::ranges::move(take(review::merge_query_result(state, repo.answer(query))),
                            std::back_inserter(lines));
          continue;
        }
      }
      lines.push_back(describe(effect));
      if (auto* run = std::get_if<Effect::RunQuery>(&effect)) {
        asked.push_back(std::move(run->query));
      }
    }
    if (!hold_writes) {
      land();
    }
    return lines;
  }

  /// Carries out the store writes asked so far, in order, and hands their answers over.
  void land() {
    while (!unlanded.empty()) {
      progress::StoreWrite write = std::move(unlanded.front());
      unlanded.erase(unlanded.begin());
      if (!carrier) {
        ADD_FAILURE() << "a store write without a store";
        continue;
      }
      if (auto answer = carrier->carry_out(std::move(write))) {
        const bool held = std::exchange(hold_writes, true);
        (void)take(review::merge_store_answer(state, std::move(*answer)));
        hold_writes = held;
      }
    }
  }

  Lines apply(const ReviewChange& change) { return take(review::apply_to_review(state, change)); }
  Lines key(keymap::Action action) { return apply(ReviewChange::Key{action}); }

  Lines press(keymap::KeyPress press, std::optional<review::TextBox> text_box = std::nullopt) {
    auto outcome = review::handle_key(state, press, text_box);
    log.push_back(std::move(outcome.log_line));
    return take(std::move(outcome.effects));
  }

  /// Delivers the answer to the first asked query whose description starts with `prefix`.
  Lines deliver(std::string_view prefix) {
    const auto found = std::ranges::find_if(
        asked, [&](const Query& q) { return describe(q).starts_with(prefix); });
    if (found == asked.end()) {
      ADD_FAILURE() << "no query asked like " << prefix;
      return {};
    }
    Query query = std::move(*found);
    asked.erase(found);
    return take(review::merge_query_result(state, repo.answer(query)));
  }

  /// Delivers a made answer and forgets the first query like `prefix`.
  Lines deliver(std::string_view prefix, QueryResult result) {
    const auto found = std::ranges::find_if(
        asked, [&](const Query& q) { return describe(q).starts_with(prefix); });
    if (found != asked.end()) {
      asked.erase(found);
    }
    return take(review::merge_query_result(state, std::move(result)));
  }

  /// Delivers every asked query of these kinds, oldest first, until none is left.
  void settle(std::initializer_list<std::string_view> kinds = {"KeyCommit", "KeySpan", "RenderNext",
                                                               "DrawFiles"}) {
    while (true) {
      const auto found = std::ranges::find_if(asked, [&](const Query& q) {
        return std::ranges::any_of(kinds,
                                   [&](std::string_view k) { return describe(q).starts_with(k); });
      });
      if (found == asked.end()) {
        return;
      }
      const std::string what = describe(*found);
      deliver(what);
    }
  }

  [[nodiscard]] bool asked_for(std::string_view prefix) const {
    return std::ranges::any_of(asked,
                               [&](const Query& q) { return describe(q).starts_with(prefix); });
  }

  [[nodiscard]] const model::FileDiff* diff() const {
    const auto* ready = std::get_if<review::FileView::Ready>(&state.file_view);
    return ready == nullptr ? nullptr : ready->diff.get();
  }

  /// The (row, side) the diff cursor is on.
  [[nodiscard]] std::pair<std::size_t, records::Side> cursor() const {
    const auto& row = state.diff_rows.at(state.diff_cursor);
    return {row.row, row.side};
  }

  /// Puts the cursor on the first row with this row index.
  void put_cursor(std::size_t row) {
    for (std::size_t p = 0; p < state.diff_rows.size(); ++p) {
      if (state.diff_rows[p].row == row) {
        state.diff_cursor = p;
        return;
      }
    }
    ADD_FAILURE() << "row " << row << " is not laid out";
  }
};

/// A progress store in a temporary folder, opened once per review as the program does.
/// Resolves the range and keys every commit.
inline void resolve_and_key(Window& w) {
  w.deliver("ResolveRevset");
  w.settle({"KeyCommit"});
}

/// Shows listed file `file` of the run, with the keyboard in the diff.
inline void show_listed_file(Window& w, std::size_t file) {
  std::erase_if(w.asked, [](const Query& q) { return describe(q).starts_with("RenderDiff"); });
  (void)w.apply(ReviewChange::ClickFile{file});
  w.deliver("RenderDiff");
  ASSERT_NE(w.diff(), nullptr);
  (void)w.apply(ReviewChange::FocusPanel{review::Panel::DiffPanel});
}

struct Store {
  TempDir dir;

  [[nodiscard]] std::shared_ptr<model::ProgressStore> open() const {
    return test::notebook_store(dir);
  }
};

inline keymap::KeyPress chr(char32_t c, bool shift = false) { return {c, shift, false, false}; }

}  // namespace drevik::test
