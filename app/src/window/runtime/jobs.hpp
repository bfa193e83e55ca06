#pragma once

// Background jobs: one query of the review model on a thread of the executor, answered once
// through the window's inbox; the query itself is run by queries/run.hpp.

#include <atomic>
#include <cstdint>
#include <memory>

#include "review/state.hpp"
#include "session/session.hpp"
#include "window/model/inbox.hpp"
#include "window/model/message.hpp"

namespace drevik::window {

/// Whether no one waits for the query's answer: the keying chain and the look-ahead rendering,
/// which run all the while a person reads and types.
[[nodiscard]] bool is_background_work(const review::Query& query);

/// Starts the job through `spawner` on a thread that holds its own handle to the session and
/// posts `Message::QueryDone` to the inbox (`Nothing` if it ends without answering). When no
/// thread can start, the failed answer is posted at once. Background work runs at the priority
/// of work ahead, the rest at that of what a person waits for. `file_waited` holds the file
/// generation the window waits for, as `run_query` reads it.
void start_job(const Spawner& spawner, std::shared_ptr<const session::DiffSession> session,
               review::Query query, std::shared_ptr<Inbox<Message>> inbox,
               std::shared_ptr<const std::atomic<std::uint64_t>> file_waited = nullptr);

}  // namespace drevik::window
