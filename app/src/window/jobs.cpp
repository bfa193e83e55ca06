/*
 * Runs one review query on a thread from the spawner and posts the answer to an inbox as a
 * message. start_job hands over a closure that calls run_query, which picks the work by the
 * query's alternative and turns failures into answers instead of exceptions. A failed log, file
 * list or opened diff goes back as an error text, while jobs over several files skip the failing
 * ones and return the rest. If the spawner reports that no thread started, start_job sends a
 * substitute answer of the same kind itself.
 */
#include "window/jobs.hpp"

#include <fmt/format.h>

#include "base/escape.hpp"
#include "log/log.hpp"
#include "vcs/log.hpp"
#include "window/guard.hpp"

namespace drevik::window {
namespace {

// Joins one lambda per query kind into a single visitor. None of the lambdas is generic, so a new
// alternative in Query stops both std::visit calls from compiling until each handles it; the label
// table in job_label has no such check.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The set is captured by value, so the returned function does not depend on the caller's variable.
// With a null set every key counts as unknown.
session::KnownKeys known_keys(const review::SharedKeys& known) {
  return [known](std::string_view key) { return known && known->contains(std::string(key)); };
}

// A span is compared from the parent of its first revision, so that the first revision's own
// changes are included. For commits A, B, C, D in a line, a span from B to D compares A with D.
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
  // The caller gets the text as it came; only the copy written to the log is escaped.
  return text;
}

review::QueryResult run(const session::DiffSession& session, const review::Query& query) {
  // Names the guarded calls made directly in this function. keying_job and draw_file_job pass
  // their own words to guarded, once for each file.
  const std::string_view phase = job_label(query);
  return std::visit(
      Overloaded{
          [&](const review::Query::ResolveRevset& q) -> review::QueryResult {
            auto log = guarded(phase, [&] {
              return q.revset ? vcs::read_revset_log(session.backend, *q.revset)
                              : vcs::read_default_log(session.backend);
            });
            if (!log) {
              return review::QueryResult::ResolveRevset{.log =
                                                            std::unexpected(logged(log.error()))};
            }
            log::log_line("{} commit(s) to review", log->commits.size());
            return review::QueryResult::ResolveRevset{.log = std::move(*log)};
          },
          [&](const review::Query::ListFiles& q) -> review::QueryResult {
            auto files = guarded(phase, [&] {
              return vcs::read_files_between(session.backend, parent_of(session, q.from), q.to);
            });
            if (!files) {
              // The request's span_generation goes back on failure as well as on success; nothing
              // else in this answer ties it to its request. RenderDiff does the same with
              // file_generation.
              return review::QueryResult::ListFiles{
                  .span_generation = q.span_generation,
                  .files = std::unexpected(logged(files.error()))};
            }
            log::log_line("{} file(s) listed", files->size());
            return review::QueryResult::ListFiles{.span_generation = q.span_generation,
                                                  .files = std::move(*files)};
          },
          [&](const review::Query::RenderDiff& q) -> review::QueryResult {
            auto diff = guarded(phase, [&] {
              return session::diff_change(session, parent_of(session, q.from), q.to, q.change);
            });
            if (!diff) {
              return review::QueryResult::RenderDiff{.file_generation = q.file_generation,
                                                     .diff = std::unexpected(logged(diff.error()))};
            }
            log::log_line("{} opened, {} hunk(s)", escape_control(diff->path), diff->hunks.size());
            return review::QueryResult::RenderDiff{.file_generation = q.file_generation,
                                                   .diff = shared_diff(std::move(*diff))};
          },
          [&](const review::Query::KeyCommit& q) -> review::QueryResult {
            // parent_of runs here before any of keying_job's guards. An exception from it leaves
            // this function and is caught in run_query, which then answers with no files and
            // complete set to false.
            Keying keyed =
                keying_job(session, parent_of(session, q.commit_id), q.commit_id, q.files, q.known);
            // If three files were asked for and one failed, this logs two files and adds ", not
            // all of them", and the answer carries complete as false.
            log::log_line("commit {} keyed: {} file(s){}", q.index, keyed.files.size(),
                          keyed.complete ? "" : ", not all of them");
            return review::QueryResult::KeyCommit{
                .index = q.index, .files = std::move(keyed.files), .complete = keyed.complete};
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
            // The drawn diff is only logged and then dropped: the answer is the same empty
            // RenderNext whether drawing worked or failed, so a failure here reaches the log
            // alone.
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
  // Indexed by the variant's position, so the entries must stand in the order of Query's
  // alternatives, one for each. Two neighbouring kinds share the same words; index 6, the last,
  // gives "rendering the next file".
  static constexpr std::string_view labels[] = {
      "resolving the revset",   "listing the files", "rendering the diff",
      "keying a file",          "keying a file",     "drawing a file for its hunks",
      "rendering the next file"};
  return labels[query.index()];
}

// Guards each file separately, so one failure costs that file alone and clears `complete`, while
// the loop goes on. The kept files stay in the order of `changes`; an empty list gives no files
// and a complete result.
Keying keying_job(const session::DiffSession& session, std::string_view parent,
                  std::string_view revision, const std::vector<model::FileChange>& changes,
                  const review::SharedKeys& known) {
  Keying keying;
  const session::KnownKeys knows = known_keys(known);
  for (const auto& change : changes) {
    auto keyed = guarded("keying a file", [&] {
      return session::key_file(session, parent, revision, change, knows);
    });
    if (keyed) {
      keying.files.push_back({.change = change, .keying = std::move(*keyed)});
    } else {
      keying.complete = false;
    }
  }
  return keying;
}

// A file that cannot be drawn is left out without a flag or a log line here, so the result may be
// shorter than `changes`. Match entries by path, not by position.
std::vector<review::DrawnFile> draw_file_job(const session::DiffSession& session,
                                             std::string_view parent, std::string_view revision,
                                             const std::vector<model::FileChange>& changes) {
  std::vector<review::DrawnFile> drawn;
  for (const auto& change : changes) {
    auto diff = guarded("drawing a file for its hunks",
                        [&] { return session::diff_change(session, parent, revision, change); });
    if (diff) {
      drawn.push_back({.path = change.path, .hunks = std::move(diff->hunks)});
    }
  }
  return drawn;
}

// Must not throw: an exception leaving a thread's function ends the program, and start_job would
// have no result to send.
review::QueryResult run_query(const session::DiffSession& session,
                              const review::Query& query) noexcept {
  // Every service call is guarded inside; this catches what the bookkeeping around them throws
  // (an allocation failing), answering as a job whose thread never started.
  try {
    return run(session, query);
  } catch (...) {
  }
  try {
    return unstarted_answer(query);
  } catch (...) {
    // The last resort when even building the substitute answer throws. It needs no text or list,
    // but its kind may differ from the query's, so a receiver cannot count on getting the kind it
    // asked for.
    return review::QueryResult::RenderNext{};
  }
}

// Builds an answer of the query's own kind without doing its work, with the ids and generations
// copied over. Kinds with an error slot get the text; the file-list kinds come back empty, and
// KeyCommit is also marked incomplete.
review::QueryResult unstarted_answer(const review::Query& query) {
  const std::string text =
      fmt::format("{} failed: could not start a thread for it", job_label(query));
  log::write_log_line(text);
  return std::visit(
      Overloaded{
          [&](const review::Query::ResolveRevset&) -> review::QueryResult {
            return review::QueryResult::ResolveRevset{.log = std::unexpected(text)};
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

void start_job(const Spawner& spawner, std::shared_ptr<const session::DiffSession> session,
               review::Query query, std::shared_ptr<Inbox<Message>> inbox) {
  // Shared with the thread, so that a thread that never starts leaves the sender here.
  auto sender = std::make_shared<OneShot<Message>>(inbox, Message::Nothing{});
  // Held jointly with the closure because a failed start still needs the query below, after the
  // closure has been handed away.
  auto shared_query = std::make_shared<const review::Query>(std::move(query));
  const bool started = spawner([session = std::move(session), sender, shared_query]() mutable {
    review::QueryResult result = run_query(*session, *shared_query);
    sender->send(Message::QueryDone{.result = std::move(result)});
    // Gives up the job's share of the session once the answer is sent, instead of whenever the
    // closure is destroyed. The closure is mutable for this reset.
    session.reset();
  });
  if (!started) {
    sender->send(Message::QueryDone{.result = unstarted_answer(*shared_query)});
  }
}

}  // namespace drevik::window
