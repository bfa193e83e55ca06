#pragma once

// A file's identity as the read marks know it: its key, the ids of its lines and, when it was
// rendered for them, its hunks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/file_diff.hpp"

namespace drevik::model {

/// A file's identity key, the sorted unique ids of its lines, and its hunks when it was rendered.
struct FileKeying {
  std::string file_key;
  std::vector<std::uint64_t> line_ids;
  std::optional<std::vector<DiffHunk>> hunks;

  friend bool operator==(const FileKeying&, const FileKeying&) = default;
};

}  // namespace drevik::model
