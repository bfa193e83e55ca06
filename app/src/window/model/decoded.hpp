#pragma once

// A changed picture's images, decoded and ready to draw.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QImage>

#include "model/file_diff.hpp"
#include "pictures/picture.hpp"

namespace drevik::pictures {

/// A changed picture made ready for the window. The images are Format_RGBA8888 over the decoded
/// pixels themselves, made off the window's thread and drawn at their natural size.
struct DecodedPictures {
  /// The old side as decoded; none when it is absent or could not be decoded.
  std::optional<QImage> old_picture;
  /// The new side, the same way.
  std::optional<QImage> new_picture;
  /// Both sides on the larger width and height, top left on a transparent canvas; only when
  /// both decoded and their sizes differ.
  std::optional<std::pair<QImage, QImage>> blend_pair;
  /// The comparison's difference image; only when both sides decoded.
  std::optional<QImage> difference;
  /// The sizes of both sides and the share of differing pixels.
  std::string caption;
  /// The very diff the pictures belong to (compared by identity).
  std::shared_ptr<const model::FileDiff> file;
};

/// An image over the picture's own pixels, which it keeps alive; a null image for an empty
/// picture or one whose buffer does not match its size.
[[nodiscard]] QImage picture_image(Picture picture);

}  // namespace drevik::pictures
