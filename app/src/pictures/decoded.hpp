#pragma once

#include <memory>

#include "model/file_diff.hpp"

namespace drevik::pictures {

/// A changed picture made ready for the window: the rendered diff it was decoded for.
struct DecodedPictures {
  /// The very diff the pictures belong to (compared by identity).
  std::shared_ptr<const model::FileDiff> diff;
};

}  // namespace drevik::pictures
