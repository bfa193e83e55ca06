/*
 * Runs a review query through the spawner and sends its result to the inbox as `QueryDone`. The
 * answer comes from the job itself, or from the caller's side when the spawner reports that it did
 * not start. Key commits and next renders are queued as work ahead, other queries as waited for.
 */
#include "window/runtime/jobs.hpp"

#include <memory>
#include <utility>
#include <variant>

#include "queries/run.hpp"
#include "threads/executor.hpp"

namespace drevik::window {

bool is_background_work(const review::Query& query) {
  const auto& kind = static_cast<const review::Query::variant&>(query);
  return std::holds_alternative<review::Query::KeyCommit>(kind) ||
         std::holds_alternative<review::Query::RenderNext>(kind);
}

void start_job(const Spawner& spawner, std::shared_ptr<const session::DiffSession> session,
               review::Query query, std::shared_ptr<Inbox<Message>> inbox,
               std::shared_ptr<const std::atomic<std::uint64_t>> file_waited) {
  // Shared with the thread, so that a thread that never starts leaves the sender here.
  auto sender = std::make_shared<OneShot<Message>>(inbox, Message::Nothing{});
  // Shared because the job reads the query and the failure branch below needs it after the closure
  // is handed over.
  auto shared_query = std::make_shared<const review::Query>(std::move(query));
  const threads::Priority priority =
      is_background_work(*shared_query) ? threads::Priority::ahead : threads::Priority::waited;
  const bool started = spawner(priority, [session = std::move(session), sender, shared_query,
                                          file_waited = std::move(file_waited)]() mutable {
    review::QueryResult result =
        queries::run_query(session, *shared_query, queries::chain_answer_after, file_waited.get());
    sender->send(Message::QueryDone{.result = std::move(result)});
    // The job lets go of its session only once the answer is sent.
    session.reset();
  });
  if (!started) {
    sender->send(Message::QueryDone{.result = queries::unstarted_answer(*shared_query)});
  }
}

}  // namespace drevik::window
