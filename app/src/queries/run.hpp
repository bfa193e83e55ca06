#pragma once

// Running one query of the review model against the diff session: the commit log and the files
// read through the VCS profile, files diffed and keyed, the answer's log line. What runs where and
// when is the window's jobs'; a failure or a throw inside becomes a line of text in the answer and
// the log.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/commit.hpp"
#include "review/state.hpp"
#include "session/session.hpp"

namespace drevik::queries {

/// The phase text that names a query's kind in failure lines: "resolving the revset" ...
[[nodiscard]] std::string_view job_label(const review::Query& query);

/// The files of a keying job, and whether every one of them was keyed.
struct Keying {
  std::vector<review::KeyedFile> files;
  bool complete = true;
};

/// Whose keying it is: the run the person picked, or the chain that keys every commit behind it,
/// reading sides or (`Kept`) taking the keys the cache kept, one file after another.
enum class KeyingFor { PickedRun, Chain, Kept };

/// Keys the changes, several at once (at most as many `show`s run as the machine has cores),
/// and answers them in order; one that fails or throws is left out and clears `complete`. The
/// chain's keying gives way, file by file, while work for the picked run is in flight, and takes
/// the sides fetched ahead from the session's memory.
[[nodiscard]] Keying keying_job(const session::DiffSession& session, std::string_view parent,
                                std::string_view revision,
                                const std::vector<model::FileChange>& changes,
                                const review::SharedKeys& known,
                                KeyingFor keying_for = KeyingFor::PickedRun);

/// The hunks of each change that diffs without failure, in order; the others are skipped.
[[nodiscard]] std::vector<review::DrawnFile> draw_file_job(
    const session::DiffSession& session, std::string_view parent, std::string_view revision,
    const std::vector<model::FileChange>& changes);

/// How long a chain's `KeyCommit` that reads sides goes on keying the commits it names next
/// before it answers them all at once.
inline constexpr std::chrono::milliseconds chain_answer_after{100};

/// Runs one query against the session and writes its log line, one per commit keyed: the
/// answer. Never throws. A chain's `KeyCommit` also fetches ahead the sides of the commits it
/// names next, on workers that hold the session until they are done, and keys them too until
/// `answer_after` has passed since it began. A `RenderDiff` whose file generation is below
/// `file_waited` stops highlighting at its next line and answers a failure.
[[nodiscard]] review::QueryResult run_query(
    const std::shared_ptr<const session::DiffSession>& session, const review::Query& query,
    std::chrono::milliseconds answer_after = chain_answer_after,
    const std::atomic<std::uint64_t>* file_waited = nullptr) noexcept;

/// The answer of a job whose thread could not start, as a failure of its kind ("{} failed: could
/// not start a thread for it"; keying and drawing answer nothing keyed, not complete), so that
/// what waits for it goes on. Its log line is written.
[[nodiscard]] review::QueryResult unstarted_answer(const review::Query& query);

}  // namespace drevik::queries
