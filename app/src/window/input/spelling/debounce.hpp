#pragma once

// The timer that waits for a pause in typing before the spelling menu is made again.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>

#include "window/input/spelling/menu.hpp"

namespace drevik::window {

/// The time from an edit to the recomputation of the spelling menu.
inline constexpr std::chrono::milliseconds spell_debounce{400};

/// One single-shot timer for both boxes: each edit restarts it with its generation and box, and
/// it calls `fire` with them `spell_debounce` after the last edit. The caller ignores a
/// generation that is no longer the window's.
class SpellDebounce : public QObject {
 public:
  using Fire = std::function<void(std::uint64_t generation, TextBoxName box)>;

  explicit SpellDebounce(Fire fire, QObject* parent = nullptr);

  /// Called after each edit of either box.
  void edited(std::uint64_t generation, TextBoxName box);
  [[nodiscard]] bool pending() const { return timer_.isActive(); }

 private:
  Fire fire_;
  QTimer timer_;
  std::uint64_t generation_ = 0;
  TextBoxName box_ = TextBoxName::DraftBox;
};

}  // namespace drevik::window
