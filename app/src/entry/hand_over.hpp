#pragma once

// The hand-over of a submitted review: the signals that end a run wait while it is written,
// and the write gives up a short while after one came.

#include <chrono>
#include <csignal>
#include <optional>

#include "base/io.hpp"

namespace drevik::entry {

/// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the process: the first one is
/// noted, and from then on the review's write has `grace` left to finish. The dispositions it
/// found are restored when it goes.
class HandOverSignals {
 public:
  explicit HandOverSignals(std::chrono::milliseconds grace);
  ~HandOverSignals();
  HandOverSignals(const HandOverSignals&) = delete;
  HandOverSignals& operator=(const HandOverSignals&) = delete;

  /// The moment a write is to give up by: none until a signal came.
  [[nodiscard]] WriteDeadline deadline() const;

  /// The first signal that came, if any.
  [[nodiscard]] std::optional<int> caught() const;

  /// Restores the dispositions and, when a signal came, ends the process by it as it would
  /// have ended without this guard.
  void end_if_caught();

 private:
  std::chrono::milliseconds grace_;
  struct sigaction previous_[3]{};
  bool restored_ = false;
};

}  // namespace drevik::entry
