#pragma once

// Pieces of work done at the same time: the first on the caller's thread, each other on a thread
// of the executor at the caller's priority.

#include <functional>
#include <span>

namespace drevik::threads {

/// Runs the first piece of work on the caller's thread and each other on a thread of the
/// program's executor, and returns once all are done; a piece without a thread to be had runs on
/// the caller's thread after the first. What any piece throws reaches the caller after all have
/// ended, the failure of the earliest piece that failed.
void run_all_at_once(std::span<const std::function<void()>> work);

/// Runs `beside` on a thread of the executor while `here` runs on the caller's thread, and
/// returns once both are done; without a thread to be had, runs `here`, then `beside`. What
/// either throws reaches the caller, `here`'s first, after both have ended.
void run_at_once(const std::function<void()>& here, const std::function<void()>& beside);

}  // namespace drevik::threads
