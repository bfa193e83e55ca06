#pragma once

// The threads every use of the highlighting engine runs on, each with a repository of the
// engine's syntaxes of its own.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "render/syntaxes.hpp"

namespace KSyntaxHighlighting {
class Repository;
}

namespace drevik::render {

/// What the highlighting threads have done, for measuring them.
struct HighlightingWarmth {
  /// The threads that have made their repository of the engine.
  std::size_t threads = 0;
  /// The passes over a side's lines that found their syntax not yet loaded on their thread.
  std::size_t cold_passes = 0;
  friend bool operator==(const HighlightingWarmth&, const HighlightingWarmth&) = default;
};

/// A piece of work with the engine, on the repository of the thread it runs on.
using EngineWork = std::function<void(KSyntaxHighlighting::Repository&)>;

/// Loads a syntax into a thread's repository, ahead of the first rendering that wants it.
using SyntaxLoad = std::function<void(KSyntaxHighlighting::Repository&, const std::string&)>;

/// The most parts one side is highlighted in at once.
inline constexpr std::size_t most_parts = 4;

namespace engine_threads {

/// Runs each piece on one of the threads and returns once all are done; what any piece throws
/// reaches the caller after all have ended, the earliest piece's failure.
void run_all(std::span<const EngineWork> work);

/// Runs the piece on one of the threads and returns once it is done.
void run(const EngineWork& work);

/// Has each thread make its repository and load these syntaxes with `load`, after the work it is
/// given and a few threads at a time, so that warming up never holds up what a person waits for.
void warm(const std::vector<std::string>& syntaxes, SyntaxLoad load);

/// Notes that the calling thread highlights with the syntax; true the first time it does.
bool first_use(const std::string& syntax);

/// The syntaxes of the engine, read by the first thread from its repository.
[[nodiscard]] const SyntaxSet& syntaxes();

/// The threads with a repository that wait for work.
[[nodiscard]] std::size_t idle_with_repository();

/// What the threads have done so far.
[[nodiscard]] HighlightingWarmth warmth();

/// Waits until no thread has anything left to do, the warming it was asked for included.
void wait_until_warm();

}  // namespace engine_threads

}  // namespace drevik::render
