#include "entry/hand_over.hpp"

#include <atomic>
#include <cstdint>

namespace drevik::entry {

namespace {

constexpr int ended_by[3] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<int> caught_signal{0};
// When it came, in nanoseconds of the steady clock.
std::atomic<std::int64_t> caught_at{0};

extern "C" void on_hand_over_signal(int signal) {
  // The moment first, so that a reader that sees the signal sees when it came.
  if (caught_signal.load() == 0) {
    caught_at.store(std::chrono::steady_clock::now().time_since_epoch().count());
    caught_signal.store(signal);
  }
}

}  // namespace

HandOverSignals::HandOverSignals(std::chrono::milliseconds grace) : grace_(grace) {
  caught_signal.store(0);
  struct sigaction action {};
  action.sa_handler = on_hand_over_signal;
  // No SA_RESTART: a write blocked on a slow reader comes back to look at the deadline.
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) {
    ::sigaction(ended_by[i], &action, &previous_[i]);
  }
}

HandOverSignals::~HandOverSignals() {
  if (!restored_) {
    for (int i = 0; i < 3; ++i) {
      ::sigaction(ended_by[i], &previous_[i], nullptr);
    }
  }
}

WriteDeadline HandOverSignals::deadline() const {
  return [grace = grace_]() -> std::optional<std::chrono::steady_clock::time_point> {
    if (caught_signal.load() == 0) {
      return std::nullopt;
    }
    const std::chrono::steady_clock::time_point at{
        std::chrono::steady_clock::duration(caught_at.load())};
    return at + grace;
  };
}

std::optional<int> HandOverSignals::caught() const {
  const int signal = caught_signal.load();
  return signal != 0 ? std::optional(signal) : std::nullopt;
}

void HandOverSignals::end_if_caught() {
  for (int i = 0; i < 3; ++i) {
    ::sigaction(ended_by[i], &previous_[i], nullptr);
  }
  restored_ = true;
  if (const auto signal = caught()) {
    ::raise(*signal);
  }
}

}  // namespace drevik::entry
