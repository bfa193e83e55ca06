/*
 * Numbers distinct texts through an open-addressing table with linear probing. The slot count
 * stays a power of two, so masking a hash yields a slot, and at most half the slots are filled
 * after each insertion, so every probe ends at an empty one.
 */
#include "diff/interner.hpp"

#include <functional>

namespace drevik::diff {

Interner::Interner(std::size_t expected) {
  std::size_t capacity = 16;
  while (capacity < expected * 2) {
    capacity *= 2;
  }
  slots_.assign(capacity, 0);
  mask_ = capacity - 1;
  texts_.reserve(expected);
  hashes_.reserve(expected);
}

std::uint32_t Interner::intern(std::string_view text) {
  const std::size_t hash = std::hash<std::string_view>{}(text);
  std::size_t slot = hash & mask_;
  while (const std::uint32_t held = slots_[slot]) {
    const std::uint32_t id = held - 1;
    if (hashes_[id] == hash && texts_[id] == text) {
      return id;
    }
    slot = (slot + 1) & mask_;
  }
  const auto id = static_cast<std::uint32_t>(texts_.size());
  texts_.push_back(text);
  hashes_.push_back(hash);
  slots_[slot] = id + 1;
  if (texts_.size() * 2 > slots_.size()) {
    grow();
  }
  return id;
}

void Interner::grow() {
  slots_.assign(slots_.size() * 2, 0);
  mask_ = slots_.size() - 1;
  // The stored texts are already distinct, so placing them again takes only the saved hashes, no
  // text comparison.
  for (std::uint32_t id = 0; id < texts_.size(); ++id) {
    std::size_t slot = hashes_[id] & mask_;
    while (slots_[slot] != 0) {
      slot = (slot + 1) & mask_;
    }
    slots_[slot] = id + 1;
  }
}

}  // namespace drevik::diff
