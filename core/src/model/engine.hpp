#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drevik::model {

/// A run of changed bytes in a line text (without its ending): start and end offsets, end
/// exclusive.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

/// One aligned row: a 0-based line index on each side, absent where the line has no counterpart.
struct LinePair {
  std::optional<std::uint32_t> old_index;
  std::optional<std::uint32_t> new_index;

  friend bool operator==(const LinePair&, const LinePair&) = default;
};

/// Changed byte ranges per line index of one side; a line absent from the map has none marked.
using LineChanges = std::map<std::uint32_t, std::vector<ByteRange>>;

/// What a diff engine returns for one file: its language, the aligned rows and the changed bytes.
struct EngineDiff {
  std::string language;
  std::vector<LinePair> pairs;
  LineChanges old_changes;
  LineChanges new_changes;
  /// Why the file is drawn line by line although the structural engine took it (it failed, or
  /// its report could not be used); none otherwise.
  std::optional<std::string> note;

  friend bool operator==(const EngineDiff&, const EngineDiff&) = default;
};

}  // namespace drevik::model
