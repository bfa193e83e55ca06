#include "queries/run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <ranges>
#include <span>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/overloaded.hpp"
#include "graph/order.hpp"
#include "keys/keys.hpp"
#include "log/log.hpp"
#include "queries/guard.hpp"
#include "render/highlight.hpp"
#include "review/search.hpp"
#include "threads/at_once.hpp"
#include "vcs/log.hpp"

namespace drevik::queries {
namespace {

session::KnownKeys known_keys(const review::SharedKeys& known) {
  return [known](std::string_view key) { return known && known->contains(std::string(key)); };
}

// The line ids of the known keys, made once per snapshot of them and shared by the jobs: a file
// whose keys the cache kept is looked up by its line ids, without its lines' keys.
session::KnownLineIds known_line_ids(const review::SharedKeys& known) {
  if (!known) {
    // Nothing known; and the snapshot below, once its key set is gone, must not pass for it.
    return [](std::uint64_t) { return false; };
  }
  using Ids = std::unordered_set<std::uint64_t>;
  static std::mutex mutex;
  static std::weak_ptr<const progress::KeySet> made_for;
  static std::shared_ptr<const Ids> made = std::make_shared<const Ids>();
  std::shared_ptr<const Ids> ids;
  {
    std::lock_guard lock(mutex);
    if (made_for.lock() != known) {
      auto fresh = std::make_shared<Ids>();
      if (known) {
        for (const std::string& key : *known) {
          if (key.size() == 35 && key.starts_with("v2:")) {
            fresh->insert(keys::line_id(key));
          }
        }
      }
      made = std::move(fresh);
      made_for = known;
    }
    ids = made;
  }
  return [ids](std::uint64_t id) { return ids->contains(id); };
}

std::string parent_of(const session::DiffSession& session, std::string_view id) {
  return vcs::parent_revision(session.backend, id);
}

std::shared_ptr<const model::FileDiff> shared_diff(model::FileDiff diff) {
  return std::make_shared<const model::FileDiff>(std::move(diff));
}

// One failure text: the answer's, and the log's line.
std::string logged(std::string text) {
  // Repository text in it (a path, a tool's words) stays on the log's one line.
  log::write_log_line(escape_control(text));
  return text;
}

// The jobs in flight for what the person looks at (the picked run's files, its diff, its keys).
// The keying chain waits for them before each file and each side it fetches ahead, so that
// their `show`s run first; it goes on as soon as the last of them leaves.
class PickedWork {
 public:
  void enter() {
    const std::lock_guard lock(mutex_);
    ++busy_;
  }
  void leave() {
    {
      const std::lock_guard lock(mutex_);
      --busy_;
    }
    idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return busy_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int busy_ = 0;
};

PickedWork& picked_work() {
  static auto* work =
      new PickedWork;  // never destroyed: a job past the end's grace may still use it
  return *work;
}

// Marks a job as picked-run work for as long as it runs.
class PickedJob {
 public:
  explicit PickedJob(bool picked) : picked_(picked) {
    if (picked_) {
      picked_work().enter();
    }
  }
  ~PickedJob() {
    if (picked_) {
      picked_work().leave();
    }
  }
  PickedJob(const PickedJob&) = delete;
  PickedJob& operator=(const PickedJob&) = delete;

 private:
  bool picked_;
};

bool is_picked_run_work(const review::Query& query) {
  const auto& kind = static_cast<const review::Query::variant&>(query);
  return std::holds_alternative<review::Query::ListFiles>(kind) ||
         std::holds_alternative<review::Query::RenderDiff>(kind) ||
         std::holds_alternative<review::Query::KeySpan>(kind);
}

// Runs `work(i)` for every i below `count` on up to `width` threads, this one among them. `work`
// never throws.
template <class Work>
void run_pooled(std::size_t count, std::size_t width, const Work& work) {
  std::atomic<std::size_t> next = 0;
  const std::function<void()> drain = [&] {
    for (std::size_t i = next++; i < count; i = next++) {
      work(i);
    }
  };
  // A drain without a thread runs after this one's, and finds nothing left.
  const std::vector<std::function<void()>> drains(std::max<std::size_t>(1, std::min(width, count)),
                                                  drain);
  threads::run_all_at_once(drains);
}

std::size_t cores() { return std::max<std::size_t>(1, std::thread::hardware_concurrency()); }

// Files keyed at once: each fetches its two sides side by side, so that as many `show`s run at
// once as the machine has cores.
std::size_t keying_width() { return std::max<std::size_t>(1, cores() / 2); }

// Whether the cache kept the keys of every file of the commit, so that keying it reads no side.
bool all_keys_kept(const session::DiffSession& session, const std::string& commit_id,
                   const std::vector<model::FileChange>& files) {
  const std::string parent = parent_of(session, commit_id);
  return std::ranges::all_of(files, [&](const model::FileChange& change) {
    return session::keys_kept(session, parent, commit_id, change);
  });
}

// The sides of the commit the chain keys now and of those it keys next, fetched ahead by as many
// workers as the machine has cores, in the chain's order, so that the `show`s of the next commits
// run while this one is keyed and answered. Asked again before each commit the chain keys, so
// that the queue stays as far ahead of it as it goes.
void fetch_chain_ahead(const std::shared_ptr<const session::DiffSession>& session,
                       const std::string& commit_id, const std::vector<model::FileChange>& files,
                       std::span<const review::query::ChainCommit> next) {
  const std::string parent = parent_of(*session, commit_id);
  std::vector<session::SideName> sides = session::side_names(parent, commit_id, files);
  // As far as the `show`s of a few commits' answers take, the round trip of an answer through the
  // window among them: sides fetched further ahead would only wait in memory.
  constexpr std::size_t fetched_ahead_files = 32;
  std::size_t told = 0;
  for (const review::query::ChainCommit& commit : next) {
    if (told >= fetched_ahead_files) {
      break;
    }
    told += commit.files.size();
    auto more =
        session::side_names(parent_of(*session, commit.commit_id), commit.commit_id, commit.files);
    sides.insert(sides.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  }
  session::fetch_ahead(session, sides, cores(), [] { picked_work().wait_idle(); });
}

// The highlighting threads load the syntaxes of the files the person is about to open, those
// listed first, while the first of them is fetched and diffed.
template <class Changes>
void warm_highlighting(const session::DiffSession& session, const Changes& changes) {
  if (!session.highlighter) {
    return;
  }
  constexpr std::size_t looked_at = 256;
  std::vector<std::filesystem::path> paths;
  for (const model::FileChange& change : changes) {
    if (paths.size() == looked_at) {
      break;
    }
    paths.emplace_back(change.path);
  }
  session.highlighter->warm_up(paths);
}

review::QueryResult run(const std::shared_ptr<const session::DiffSession>& handle,
                        const review::Query& query, std::chrono::milliseconds answer_after,
                        const std::atomic<std::uint64_t>* file_waited) {
  const session::DiffSession& session = *handle;
  const PickedJob picked(is_picked_run_work(query));
  const std::string_view phase = job_label(query);
  return std::visit(
      Overloaded{
          [&](const review::Query::ResolveRevset& q) -> review::QueryResult {
            auto log = guarded(phase, [&] {
              return q.revset ? vcs::read_revset_log(session.backend, *q.revset)
                              : vcs::read_default_log(session.backend);
            });
            if (!log) {
              std::string failure = logged(log.error());
              if (q.again) {
                log::write_log_line(
                    "the range could not be resolved again: the review of the commits shown is "
                    "submitted");
              }
              return review::QueryResult::ResolveRevset{.log = std::unexpected(std::move(failure)),
                                                        .again = q.again};
            }
            if (q.again) {
              log::log_line("the range resolved again before the submit: {} commit(s)",
                            log->commits.size());
              return review::QueryResult::ResolveRevset{.log = std::move(*log), .again = true};
            }
            log::log_line("{} commit(s) to review", log->commits.size());
            warm_highlighting(session, log->commits | std::views::transform(&model::Commit::files) |
                                           std::views::join);
            auto links = graph::graph_links(log->commits);
            auto heads = graph::graph_heads(log->commits);
            return review::QueryResult::ResolveRevset{
                .log = std::move(*log), .links = std::move(links), .heads = std::move(heads)};
          },
          [&](const review::Query::ListFiles& q) -> review::QueryResult {
            auto files = guarded(phase, [&] {
              auto listed =
                  vcs::read_files_between(session.backend, parent_of(session, q.from), q.to);
              // A profile that names no parents leaves every commit looking like a root, so the
              // root's listing is the fallback, never the first try.
              if (!listed && q.from_root) {
                if (auto since_root = vcs::read_files_since_root(session.backend, q.from, q.to)) {
                  return since_root;
                }
              }
              return listed;
            });
            if (!files) {
              return review::QueryResult::ListFiles{
                  .span_generation = q.span_generation,
                  .files = std::unexpected(logged(files.error()))};
            }
            log::log_line("{} file(s) listed", files->size());
            warm_highlighting(session, *files);
            return review::QueryResult::ListFiles{.span_generation = q.span_generation,
                                                  .files = std::move(*files)};
          },
          [&](const review::Query::RenderDiff& q) -> review::QueryResult {
            // The window has moved on to another file: its answer will be dropped unread.
            const auto moved_on = [&] {
              return file_waited != nullptr &&
                     file_waited->load(std::memory_order_relaxed) > q.file_generation;
            };
            auto diff = guarded(phase, [&] {
              return session::diff_change(session, parent_of(session, q.from), q.to, q.change,
                                          moved_on);
            });
            if (!diff) {
              return review::QueryResult::RenderDiff{.file_generation = q.file_generation,
                                                     .diff = std::unexpected(logged(diff.error()))};
            }
            // With what the header says in place of rows, so that the log tells what was shown.
            log::log_line("{} opened, {} hunk(s){}", escape_control(diff->path), diff->hunks.size(),
                          diff->rows.empty() && diff->note ? ": " + *diff->note : "");
            auto shown = shared_diff(std::move(*diff));
            // Made here rather than at the first search letter, on the window's thread.
            auto texts = review::make_search_texts(shown);
            return review::QueryResult::RenderDiff{.file_generation = q.file_generation,
                                                   .diff = std::move(shown),
                                                   .search_texts = std::move(texts)};
          },
          [&](const review::Query::KeyCommit& q) -> review::QueryResult {
            const auto key_commit = [&](const std::string& id,
                                        const std::vector<model::FileChange>& files,
                                        std::size_t index, KeyingFor keying_for) {
              Keying keyed =
                  keying_job(session, parent_of(session, id), id, files, q.known, keying_for);
              log::log_line("commit {} keyed: {} file(s){}", index, keyed.files.size(),
                            keyed.complete ? "" : ", not all of them");
              return review::answer::KeyCommit{
                  .index = index, .files = std::move(keyed.files), .complete = keyed.complete};
            };
            // A commit whose files' keys the cache kept needs none of its sides, and the commits
            // after it were most likely keyed in the same run: those whose keys were kept as well
            // come in the same answer, as many as the chain named, so that a run keyed before
            // is keyed again at the pace of the cache, not of a round trip through the window.
            if (!all_keys_kept(session, q.commit_id, q.files)) {
              // The chain keys on into the commits it named until `answer_after` has passed, and
              // they all come in one answer: its pace is that of its `show`s, not of a round trip
              // through the window for every commit.
              const auto started = std::chrono::steady_clock::now();
              const std::span<const review::query::ChainCommit> ahead(q.ahead);
              fetch_chain_ahead(handle, q.commit_id, q.files, ahead);
              review::answer::KeyCommit first =
                  key_commit(q.commit_id, q.files, q.index, KeyingFor::Chain);
              for (std::size_t k = 0;
                   k < ahead.size() && std::chrono::steady_clock::now() - started < answer_after;
                   ++k) {
                fetch_chain_ahead(handle, ahead[k].commit_id, ahead[k].files, ahead.subspan(k + 1));
                first.later.push_back(key_commit(ahead[k].commit_id, ahead[k].files,
                                                 q.index + 1 + k, KeyingFor::Chain));
              }
              return first;
            }
            review::answer::KeyCommit first =
                key_commit(q.commit_id, q.files, q.index, KeyingFor::Kept);
            for (std::size_t k = 0; k < q.ahead.size() && first.complete; ++k) {
              const review::query::ChainCommit& next = q.ahead[k];
              if (!all_keys_kept(session, next.commit_id, next.files)) {
                break;
              }
              first.later.push_back(
                  key_commit(next.commit_id, next.files, q.index + 1 + k, KeyingFor::Kept));
              if (!first.later.back().complete) {
                break;
              }
            }
            return first;
          },
          [&](const review::Query::KeySpan& q) -> review::QueryResult {
            Keying keyed = keying_job(session, parent_of(session, q.from), q.to, q.files, q.known);
            log::log_line("{} file(s) keyed over the span", keyed.files.size());
            return review::QueryResult::KeySpan{
                .first = q.first, .last = q.last, .files = std::move(keyed.files)};
          },
          [&](const review::Query::DrawFiles& q) -> review::QueryResult {
            auto drawn = draw_file_job(session, parent_of(session, q.from), q.to, q.files);
            log::log_line("{} file(s) drawn for a tick they may now have", drawn.size());
            return review::QueryResult::DrawFiles{
                .first = q.first, .last = q.last, .files = std::move(drawn)};
          },
          [&](const review::Query::RenderNext& q) -> review::QueryResult {
            auto diff = guarded(phase, [&] {
              return session::diff_change(session, parent_of(session, q.from), q.to, q.change);
            });
            if (!diff) {
              log::write_log_line(escape_control(diff.error()));
            } else {
              log::log_line("{} drawn ahead, {} hunk(s)", escape_control(diff->path),
                            diff->hunks.size());
            }
            return review::QueryResult::RenderNext{};
          },
      },
      static_cast<const review::Query::variant&>(query));
}

}  // namespace

std::string_view job_label(const review::Query& query) {
  static constexpr std::string_view labels[] = {
      "resolving the revset",   "listing the files", "rendering the diff",
      "keying a file",          "keying a file",     "drawing a file for its hunks",
      "rendering the next file"};
  return labels[query.index()];
}

Keying keying_job(const session::DiffSession& session, std::string_view parent,
                  std::string_view revision, const std::vector<model::FileChange>& changes,
                  const review::SharedKeys& known, KeyingFor keying_for) {
  const session::KnownKeys knows = known_keys(known);
  const session::KnownLineIds known_ids = known_line_ids(known);
  std::vector<std::optional<model::FileKeying>> keyed(changes.size());
  // Keys taken from the cache cost less than starting a thread for them.
  const std::size_t width = keying_for == KeyingFor::Kept ? 1 : keying_width();
  run_pooled(changes.size(), width, [&](std::size_t i) noexcept {
    try {
      if (keying_for == KeyingFor::Chain) {
        picked_work().wait_idle();
      }
      auto result = guarded("keying a file", [&] {
        return session::key_file(session, parent, revision, changes[i], knows, known_ids);
      });
      if (result) {
        keyed[i] = std::move(*result);
      }
    } catch (...) {
      keyed[i].reset();  // left out, as a file that failed
    }
  });
  Keying keying;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (keyed[i]) {
      keying.files.push_back({.change = changes[i], .keying = std::move(*keyed[i])});
    } else {
      keying.complete = false;
    }
  }
  return keying;
}

std::vector<review::DrawnFile> draw_file_job(const session::DiffSession& session,
                                             std::string_view parent, std::string_view revision,
                                             const std::vector<model::FileChange>& changes) {
  std::vector<review::DrawnFile> drawn;
  for (const auto& change : changes) {
    auto diff = guarded("drawing a file for its hunks",
                        [&] { return session::diff_change(session, parent, revision, change); });
    // A cut file's hunks are not all of them: reading them never reads the file.
    if (diff && !diff->cut) {
      drawn.push_back({.path = change.path, .hunks = std::move(diff->hunks)});
    }
  }
  return drawn;
}

review::QueryResult run_query(const std::shared_ptr<const session::DiffSession>& session,
                              const review::Query& query, std::chrono::milliseconds answer_after,
                              const std::atomic<std::uint64_t>* file_waited) noexcept {
  // Every service call is guarded inside; this catches what the bookkeeping around them throws
  // (an allocation failing), answering as a job whose thread never started.
  try {
    return run(session, query, answer_after, file_waited);
  } catch (...) {
  }
  try {
    return unstarted_answer(query);
  } catch (...) {
    return review::QueryResult::RenderNext{};
  }
}

review::QueryResult unstarted_answer(const review::Query& query) {
  const std::string text =
      fmt::format("{} failed: could not start a thread for it", job_label(query));
  log::write_log_line(text);
  return std::visit(
      Overloaded{
          [&](const review::Query::ResolveRevset& q) -> review::QueryResult {
            return review::QueryResult::ResolveRevset{.log = std::unexpected(text),
                                                      .again = q.again};
          },
          [&](const review::Query::ListFiles& q) -> review::QueryResult {
            return review::QueryResult::ListFiles{.span_generation = q.span_generation,
                                                  .files = std::unexpected(text)};
          },
          [&](const review::Query::RenderDiff& q) -> review::QueryResult {
            return review::QueryResult::RenderDiff{.file_generation = q.file_generation,
                                                   .diff = std::unexpected(text)};
          },
          [&](const review::Query::KeyCommit& q) -> review::QueryResult {
            return review::QueryResult::KeyCommit{.index = q.index, .files = {}, .complete = false};
          },
          [&](const review::Query::KeySpan& q) -> review::QueryResult {
            return review::QueryResult::KeySpan{.first = q.first, .last = q.last, .files = {}};
          },
          [&](const review::Query::DrawFiles& q) -> review::QueryResult {
            return review::QueryResult::DrawFiles{.first = q.first, .last = q.last, .files = {}};
          },
          [&](const review::Query::RenderNext&) -> review::QueryResult {
            return review::QueryResult::RenderNext{};
          },
      },
      static_cast<const review::Query::variant&>(query));
}

}  // namespace drevik::queries
