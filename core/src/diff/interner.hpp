#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace drevik::diff {

/// Gives equal texts the same number, counting from 0 in order of first appearance.
class Interner {
 public:
  explicit Interner(std::size_t expected = 0);

  /// The number of the text; the text must outlive the interner.
  std::uint32_t intern(std::string_view text);
  /// How many distinct texts were seen.
  [[nodiscard]] std::size_t size() const { return texts_.size(); }

 private:
  void grow();

  std::vector<std::string_view> texts_;
  std::vector<std::size_t> hashes_;
  std::vector<std::uint32_t> slots_;  // 0 empty, else number + 1
  std::size_t mask_ = 0;
};

}  // namespace drevik::diff
