#include "window/model/decoded.hpp"

#include <cstdint>

namespace drevik::pictures {

QImage picture_image(Picture picture) {
  const std::uint64_t bytes = std::uint64_t{picture.width} * picture.height * 4;
  if (picture.width == 0 || picture.height == 0 || picture.pixels.size() != bytes ||
      picture.width > max_picture_pixels) {
    return {};
  }
  // The image owns the pixels from here on: Qt deletes them with its last copy.
  auto* held = new Picture(std::move(picture));
  return QImage(
      held->pixels.data(), static_cast<int>(held->width), static_cast<int>(held->height),
      static_cast<int>(held->width * 4), QImage::Format_RGBA8888,
      [](void* owned) { delete static_cast<Picture*>(owned); }, held);
}

}  // namespace drevik::pictures
