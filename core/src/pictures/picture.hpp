// Pictures of changed image files, decoded behind a plain interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "model/file_diff.hpp"

namespace drevik::pictures {

/// A decoded picture: 8-bit red, green, blue, alpha pixels, row after row from the top.
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const Picture&, const Picture&) = default;
};

/// The difference picture of two pictures and how many of its pixels differ.
struct PictureComparison {
  Picture image;
  std::uint64_t differing = 0;
  std::uint64_t total = 0;
  friend bool operator==(const PictureComparison&, const PictureComparison&) = default;
};

/// The most pixels a decoded picture, a padded picture or a comparison canvas may have.
inline constexpr std::uint64_t max_picture_pixels = 64ull * 1024 * 1024;

/// Decode PNG, JPEG, GIF, BMP, ICO or WebP bytes, the format told by the bytes; fails on
/// anything else and on a picture of more than max_picture_pixels.
[[nodiscard]] Result<Picture> decode_picture(std::string_view bytes);

/// Whether the bytes tell a format that `decode_picture` takes; reads only their start.
[[nodiscard]] bool is_picture_format(std::string_view bytes);

/// The picture on a transparent canvas of the given size, at the top left, cut where it is larger.
[[nodiscard]] Result<Picture> pad_picture(const Picture& picture, std::uint32_t width,
                                          std::uint32_t height);

/// The difference picture of two pictures, computed in row bands on several threads; fails when
/// the canvas would have more than max_picture_pixels.
[[nodiscard]] Result<PictureComparison> compare_pictures(const Picture& old_picture,
                                                         const Picture& new_picture);

/// How many rows each band of a canvas of this height has, for this many threads.
[[nodiscard]] std::uint32_t band_height(std::uint32_t height, unsigned threads);

/// One side's part of the caption: its size and byte count, or why there is no picture.
[[nodiscard]] std::string picture_side_text(const std::optional<Picture>& picture,
                                            const std::optional<std::string>& bytes);

/// The one-line caption under a picture comparison.
[[nodiscard]] std::string picture_caption(const model::PicturePair& pair,
                                          const std::optional<Picture>& old_picture,
                                          const std::optional<Picture>& new_picture,
                                          const std::optional<PictureComparison>& comparison);

}  // namespace drevik::pictures
