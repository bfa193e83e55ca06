/*
 * A restarted single-shot timer turns a burst of edits into one call: edited stores the latest
 * generation and box, and the timeout hands those to fire_.
 */
#include "window/input/spelling/debounce.hpp"

namespace drevik::window {

SpellDebounce::SpellDebounce(Fire fire, QObject* parent) : QObject(parent), fire_(std::move(fire)) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(spell_debounce);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (fire_) fire_(generation_, box_);
  });
}

void SpellDebounce::edited(std::uint64_t generation, TextBoxName box) {
  generation_ = generation;
  box_ = box;
  timer_.start();
}

}  // namespace drevik::window
