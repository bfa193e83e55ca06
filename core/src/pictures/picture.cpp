/*
 * Turns the bytes of an image file into RGBA pixels, pads and compares such pictures, and words
 * the caption that goes with them. Bytes pass a format check and a pixel bound before they become
 * a `Picture`, whose rows are packed at four bytes a pixel; the padding and comparing code indexes
 * its pixels on that assumption. A comparison splits its canvas into bands of whole rows, runs
 * them on threads and adds up their counts afterwards. The caption takes the raw bytes beside the
 * decoded pictures, so it can tell an absent side from one that failed to decode.
 */
#include "pictures/picture.hpp"

#include <fmt/format.h>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "threads/at_once.hpp"

namespace drevik::pictures {
namespace {

// The names `QImageReader::imageFormat` reports. Sniffing and decoding share the list, so a
// further format that a Qt plugin reads is refused by both.
constexpr std::array<std::string_view, 6> formats{"png", "jpeg", "gif", "bmp", "ico", "webp"};

// Two 32-bit sides cannot overflow the 64-bit product. The bound itself passes: 8192 × 8192 is
// accepted, 8193 × 8192 is not.
bool over_bound(std::uint64_t width, std::uint64_t height) {
  return width * height > max_picture_pixels;
}

// Each byte goes through an unsigned type first, since a signed `char` of 0x80 or more would smear
// its sign over the upper bits. The caller makes sure that `at + 1` is inside the bytes.
std::uint32_t read_le16(std::string_view bytes, std::size_t at) {
  return std::uint32_t{static_cast<std::uint8_t>(bytes[at])} |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 8;
}

std::uint32_t read_le32(std::string_view bytes, std::size_t at) {
  return read_le16(bytes, at) | read_le16(bytes, at + 2) << 16;
}

std::uint32_t read_be32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// Whether an icon holds a PNG picture over the bound. The decoder reports only the icon
// directory's size (at most 256 × 256) before decoding, while a PNG inside may be of any size.
bool icon_over_bound(std::string_view bytes) {
  // The length is given because the literal holds zero bytes, at the first of which a plain C
  // string would end.
  constexpr std::string_view png_start("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  if (bytes.size() < 6) return false;
  const std::uint32_t count = read_le16(bytes, 4);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Directory entries of 16 bytes follow a 6-byte header; the picture's offset is the last field
    // of an entry.
    const std::size_t entry = 6 + std::size_t{i} * 16;
    // The count comes from the file and may promise more entries than there are bytes.
    if (entry + 16 > bytes.size()) break;
    const std::size_t offset = read_le32(bytes, entry + 12);
    // A PNG's width and height end at byte 24. Subtracting after the first test avoids a sum that
    // could wrap; an unusable entry is skipped, as a later one may still be over the bound.
    if (offset > bytes.size() || bytes.size() - offset < 24) continue;
    if (bytes.substr(offset, png_start.size()) != png_start) continue;
    if (over_bound(read_be32(bytes, offset + 16), read_be32(bytes, offset + 20))) return true;
  }
  return false;
}

// Clamped first, because converting a float outside the byte's range is undefined; the fraction is
// cut off.
std::uint8_t channel(float value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f));
}

// Fills rows [first, last) of the canvas and returns how many of their pixels differ.
std::uint64_t compare_band(const Picture& old_picture, const Picture& new_picture, Picture& canvas,
                           std::uint32_t first, std::uint32_t last) {
  // Stands in for pixels outside the smaller picture, so the larger one's extra area differs
  // except where its own four bytes are all zero.
  static constexpr std::uint8_t transparent[4] = {0, 0, 0, 0};
  std::uint64_t differing = 0;
  for (std::uint32_t y = first; y < last; ++y) {
    for (std::uint32_t x = 0; x < canvas.width; ++x) {
      const std::uint8_t* a =
          x < old_picture.width && y < old_picture.height
              ? &old_picture.pixels[(std::size_t{y} * old_picture.width + x) * 4]
              : transparent;
      const std::uint8_t* b =
          x < new_picture.width && y < new_picture.height
              ? &new_picture.pixels[(std::size_t{y} * new_picture.width + x) * 4]
              : transparent;
      std::uint8_t* out = &canvas.pixels[(std::size_t{y} * canvas.width + x) * 4];
      int d = 0;
      // The largest difference of the four channels, so a change of alpha alone counts too.
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int{a[c]} - int{b[c]}));
      if (d > 0) {
        ++differing;
        // Magenta that starts bright enough to see even for the slightest change: a difference of
        // 1 gives 115, one of 100 gives 169.
        const std::uint8_t v = channel(((static_cast<float>(d) * 0.55f) / 255.0f + 0.45f) * 255.0f);
        out[0] = v;
        out[1] = 0;
        out[2] = v;
      } else {
        // Equal pixels become a dim grey at 30% of their brightness, white giving 76. Both sides
        // are the same here, so reading one is enough.
        const std::uint8_t g = channel(((0.2126f * a[0] + 0.7152f * a[1]) + 0.0722f * a[2]) * 0.3f);
        out[0] = out[1] = out[2] = g;
      }
      out[3] = 255;
    }
  }
  return differing;
}

std::string size_text(std::size_t n) {
  if (n < 1024) return fmt::format("{} B", n);
  if (n < 1024 * 1024) return fmt::format("{} kB", n / 1024);
  return fmt::format("{:.1f} MB", static_cast<double>(n) / (1024.0 * 1024.0));
}

}  // namespace

Result<Picture> decode_picture(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return fail("the picture is too large");
  }
  // The buffer refers to this array and the reader to the buffer, so they are declared in this
  // order and destroyed in reverse.
  QByteArray data(bytes.data(), static_cast<int>(bytes.size()));
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return fail("the picture could not be read");
  const QByteArray format = QImageReader::imageFormat(&buffer);
  if (std::find(formats.begin(), formats.end(), format.toStdString()) == formats.end()) {
    return fail("not a picture of a known format");
  }
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  // The size is checked before decoding where the header tells it, and again after.
  if (format == "ico" && icon_over_bound(bytes)) return fail("the picture is too large");
  // An invalid size means the header did not tell it; the check after decoding then catches an
  // oversized picture.
  if (const QSize size = reader.size();
      size.isValid() && over_bound(static_cast<std::uint64_t>(size.width()),
                                   static_cast<std::uint64_t>(size.height()))) {
    return fail("the picture is too large");
  }
  QImage image = reader.read();
  if (image.isNull()) return fail("the picture could not be decoded");
  if (over_bound(static_cast<std::uint64_t>(image.width()),
                 static_cast<std::uint64_t>(image.height()))) {
    return fail("the picture is too large");
  }
  // This format fixes the byte order as red, green, blue, alpha on every platform, which
  // `compare_band` relies on.
  image = image.convertToFormat(QImage::Format_RGBA8888);
  if (image.isNull()) return fail("the picture could not be converted");
  Picture picture;
  picture.width = static_cast<std::uint32_t>(image.width());
  picture.height = static_cast<std::uint32_t>(image.height());
  const std::size_t row = std::size_t{picture.width} * 4;
  picture.pixels.resize(row * picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::memcpy(picture.pixels.data() + row * y, image.constScanLine(static_cast<int>(y)), row);
  }
  return picture;
}

bool is_picture_format(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  // Wraps the caller's bytes without copying them, which holds because nothing here outlives the
  // call. A true answer does not promise that decoding succeeds: the picture may be damaged or too
  // large.
  const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  const QByteArray format = QImageReader::imageFormat(&buffer);
  return std::find(formats.begin(), formats.end(), format.toStdString()) != formats.end();
}

Result<Picture> pad_picture(const Picture& picture, std::uint32_t width, std::uint32_t height) {
  if (over_bound(width, height)) return fail("the padded picture would be too large");
  Picture padded;
  padded.width = width;
  padded.height = height;
  padded.pixels.assign(std::size_t{width} * height * 4, 0);
  const std::size_t copy = std::size_t{std::min(width, picture.width)} * 4;
  for (std::uint32_t y = 0; y < std::min(height, picture.height); ++y) {
    // Source and target rows differ in length, so each offset uses its own width. Padding 3 × 2 to
    // 2 × 4 copies 8 bytes of two rows and leaves two rows transparent.
    std::memcpy(padded.pixels.data() + std::size_t{y} * width * 4,
                picture.pixels.data() + std::size_t{y} * picture.width * 4, copy);
  }
  return padded;
}

std::uint32_t band_height(std::uint32_t height, unsigned threads) {
  // `hardware_concurrency` may return 0. Rounding up keeps the bands no more than the threads: 10
  // rows for 4 threads give 3, so bands of 3, 3, 3 and 1.
  threads = std::max(threads, 1u);
  return static_cast<std::uint32_t>((std::uint64_t{height} + threads - 1) / threads);
}

Result<PictureComparison> compare_pictures(const Picture& old_picture, const Picture& new_picture) {
  const std::uint32_t width = std::max(old_picture.width, new_picture.width);
  const std::uint32_t height = std::max(old_picture.height, new_picture.height);
  // Two pictures within the bound can still span a canvas beyond it, when one is very wide and the
  // other very tall.
  if (over_bound(width, height)) return fail("the comparison would be too large");
  PictureComparison result;
  result.image.width = width;
  result.image.height = height;
  result.image.pixels.assign(std::size_t{width} * height * 4, 0);
  result.total = std::uint64_t{width} * height;
  // A height of 0 would make the band height 0, and the division below would fail.
  if (result.total == 0) return result;
  const std::uint32_t band = band_height(height, std::thread::hardware_concurrency());
  const std::size_t bands = (height + band - 1) / band;
  // One slot per band, so the threads share no counter; the slots are summed only after all the
  // work is done.
  std::vector<std::uint64_t> counts(bands, 0);
  std::vector<std::function<void()>> work;
  work.reserve(bands);
  for (std::size_t i = 0; i < bands; ++i) {
    const std::uint32_t first = static_cast<std::uint32_t>(i * band);
    const std::uint32_t last = std::min(height, first + band);
    // The loop's values are captured by copy since they change before the work runs; bands share
    // no rows, so writing to the one canvas needs no lock.
    work.emplace_back([&, i, first, last] {
      counts[i] = compare_band(old_picture, new_picture, result.image, first, last);
    });
  }
  threads::run_all_at_once(work);  // each band on a thread of its own, this one among them
  for (std::uint64_t count : counts) result.differing += count;
  return result;
}

std::string picture_side_text(const std::optional<Picture>& picture,
                              const std::optional<std::string>& bytes) {
  // Absence is tested first, as a side without bytes has no decoded picture either.
  if (!bytes) return "not there";
  if (!picture) return "could not be decoded";
  return fmt::format("{}\u00D7{} \u00B7 {}", picture->width, picture->height,
                     size_text(bytes->size()));
}

std::string picture_caption(const model::PicturePair& pair,
                            const std::optional<Picture>& old_picture,
                            const std::optional<Picture>& new_picture,
                            const std::optional<PictureComparison>& comparison) {
  std::string text = fmt::format("was {}, now {}", picture_side_text(old_picture, pair.old_picture),
                                 picture_side_text(new_picture, pair.new_picture));
  if (comparison) {
    // An empty canvas would divide by zero. One decimal is shown, so 1 pixel in 10000 reads as
    // 0.0% although the pictures differ.
    const double share = comparison->total == 0
                             ? 0.0
                             : static_cast<double>(comparison->differing) * 100.0 /
                                   static_cast<double>(comparison->total);
    text = fmt::format("{} \u00B7 {:.1f}% of pixels differ", text, share);
  }
  return text;
}

}  // namespace drevik::pictures
