/*
 * Turns small RGBA pictures into real file bytes and checks what the decoding, padding, comparing
 * and captioning functions make of them. The helpers build the input: sample and filled give raw
 * pixels, encode writes them with Qt as one of its formats, and le32 supplies the header fields of
 * a hand-made icon. Pixels are four bytes, red, green, blue and alpha, row after row with no gap,
 * and the expected values rely on that layout. Refusals show up as an empty optional, so the tests
 * check has_value before they look inside a result.
 */
#include "pictures/picture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <string>
#include <vector>

namespace drevik::pictures {
namespace {

// A 3 × 2 picture with every channel different, one half-transparent pixel.
Picture sample() {
  // Row 0 is red, green and blue; row 1 is white, black and {10, 20, 30, 128}. With all the pixels
  // different, a swapped channel, a flipped row or a lost alpha changes the vector.
  return {{255, 0,   0,   255, 0, 255, 0, 255, 0,  0,  255, 255,
           255, 255, 255, 255, 0, 0,   0, 255, 10, 20, 30,  128},
          3,
          2};
}

std::string encode(const Picture& picture, const char* format, int quality = -1) {
  // This QImage constructor borrows the pixel buffer instead of copying it, so the picture must
  // outlive the image. The row length is given as width * 4, 12 bytes for the 3-wide sample,
  // because the rows follow each other directly.
  QImage image(picture.pixels.data(), static_cast<int>(picture.width),
               static_cast<int>(picture.height), static_cast<int>(picture.width * 4),
               QImage::Format_RGBA8888);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // A quality of -1 leaves the choice to the format's own default; the tests pass 100 where the
  // loss has to be as small as possible.
  writer.setQuality(quality);
  // A failed write is recorded without stopping, so the caller still gets whatever bytes were
  // written and its own checks go on.
  EXPECT_TRUE(writer.write(image.copy())) << format << ": " << writer.errorString().toStdString();
  return bytes.toStdString();
}

Picture filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> pixel) {
  Picture picture{{}, width, height};
  // The product is taken in 64 bits, because two 32-bit sides can multiply to more than 32 bits
  // hold.
  for (std::uint64_t i = 0; i < std::uint64_t{width} * height; ++i) {
    picture.pixels.insert(picture.pixels.end(), pixel.begin(), pixel.end());
  }
  return picture;
}

std::string le32(std::uint32_t value) {
  std::string bytes(4, '\0');
  // The low byte goes first, as icon files want it: 22 becomes 16 00 00 00 in hexadecimal.
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

std::array<std::uint8_t, 4> pixel_at(const Picture& picture, std::uint32_t x, std::uint32_t y) {
  // The offset counts whole rows first, then pixels, then four bytes for each: (1, 1) in a picture
  // 3 wide starts at byte (1 * 3 + 1) * 4 = 16. The coordinates must lie inside the picture, as
  // operator[] checks nothing.
  const std::uint8_t* p = &picture.pixels[(std::size_t{y} * picture.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(DecodePicture, ReadsTheSixFormatsByContentAsRgba) {
  struct Case {
    const char* format;
    int quality;
    bool exact;
  };
  // The pixels are compared only where the format gives back what was written. JPEG loses detail
  // even at quality 100, so for it, as for BMP, only the size and the byte count are checked.
  for (const Case& c : std::vector<Case>{{"png", -1, true},
                                         {"bmp", -1, false},  // no alpha channel written
                                         {"ico", -1, true},
                                         {"webp", 100, true},
                                         {"jpeg", 100, false}}) {
    const auto picture = decode_picture(encode(sample(), c.format, c.quality));
    ASSERT_TRUE(picture.has_value()) << c.format;
    EXPECT_EQ(picture->width, 3u) << c.format;
    EXPECT_EQ(picture->height, 2u) << c.format;
    EXPECT_EQ(picture->pixels.size(), 3u * 2 * 4) << c.format;
    if (c.exact) {
      EXPECT_EQ(picture->pixels, sample().pixels) << c.format;
    }
  }
  // A 1 × 1 GIF, written out by hand (the toolkit writes no GIF).
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
      35);
  // The string was built with its length, 35, because it contains zero bytes that would otherwise
  // end it early.
  const auto picture = decode_picture(gif);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(*picture, (Picture{{255, 0, 0, 255}, 1, 1}));
}

TEST(DecodePicture, RefusesOtherFormatsBrokenBytesAndPicturesOverTheBound) {
  const std::string png = encode(sample(), "png");
  std::string huge_bmp = encode(filled(1, 1, {1, 2, 3, 255}), "bmp");
  // The header says 9000 × 9000: 81 megapixels.
  for (std::size_t offset : {18U, 22U}) {
    huge_bmp[offset] = static_cast<char>(9000 & 0xFF);
    huge_bmp[offset + 1] = static_cast<char>(9000 >> 8);
  }
  // An icon whose directory says 1 × 1 around a PNG whose header says 9000 × 9000.
  std::string big_png = encode(filled(1, 1, {1, 2, 3, 255}), "png");
  // PNG stores its width at byte 16 and its height at byte 20, high byte first. The two upper
  // bytes are already zero for a size of 1, so only the two lower ones are replaced, 23 before 28.
  for (std::size_t offset : {16U, 20U}) {
    big_png[offset + 2] = static_cast<char>(9000 >> 8);
    big_png[offset + 3] = static_cast<char>(9000 & 0xFF);
  }
  // The icon header takes 6 bytes and its single entry 16, so the PNG begins at byte 22, the
  // offset written last. The 14 literal bytes plus two fields of four make up those 22, and the
  // explicit length keeps the zeros in the literal.
  const std::string icon = std::string("\0\0\1\0\1\0\1\1\0\0\1\0\x20\0", 14) +
                           le32(static_cast<std::uint32_t>(big_png.size())) + le32(22) + big_png;
  for (const std::string& bytes :
       {std::string(), std::string("not a picture"),
        std::string("P1\n1 1\n1\n"),  // a PBM the toolkit could read
        encode(sample(), "ppm"), png.substr(0, png.size() / 2), huge_bmp, icon}) {
    // The first eight bytes name the failing case; a whole file would flood the message.
    EXPECT_FALSE(decode_picture(bytes).has_value()) << bytes.substr(0, 8);
  }
}

TEST(PadPicture, PutsThePictureTopLeftOnATransparentCanvasAndCutsTheRest) {
  // Width grows from 3 to 4 and height shrinks from 2 to 1, so one call shows both the transparent
  // fill at the right and the dropped second row.
  const auto padded = pad_picture(sample(), 4, 1);
  ASSERT_TRUE(padded.has_value());
  EXPECT_EQ(*padded, (Picture{{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0}, 4, 1}));
  // 65536 × 65536 is 2^32 pixels, which wraps to 0 in 32 bits, so a bound checked on a 32-bit
  // product would let this canvas through.
  EXPECT_FALSE(pad_picture(sample(), 1u << 16, 1u << 16).has_value());
}

TEST(ComparePictures, IdenticalPicturesAreDimmedGrey) {
  Picture picture = filled(2, 1, {255, 255, 255, 255});
  // Bytes 4 to 6 are the colour of the second pixel; its alpha at byte 7 stays 255.
  picture.pixels[4] = picture.pixels[5] = picture.pixels[6] = 0;  // black, fully opaque
  const auto result = compare_pictures(picture, picture);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->differing, 0u);
  EXPECT_EQ(result->total, 2u);
  // White comes out as 76, about three tenths of 255, and black stays 0. The result is opaque, so
  // unchanged areas stay readable but dim behind the magenta ones.
  EXPECT_EQ(result->image, (Picture{{76, 76, 76, 255, 0, 0, 0, 255}, 2, 1}));
}

TEST(ComparePictures, DifferencesAreMagentaByTheLargestChannelDifference) {
  struct Case {
    std::array<std::uint8_t, 4> old_pixel;
    std::array<std::uint8_t, 4> new_pixel;
    std::array<std::uint8_t, 4> expected;
  };
  // The magenta level grows with the difference but starts high: 1 gives 115, 100 gives 169 and
  // 255 gives 255, so a change of one step can still be seen. In the last case the channels differ
  // by 100 and 50, and 169 belongs to the larger one, not to their sum. The last two cases have
  // alpha 0 on both sides, yet their hidden colours count.
  for (const Case& c : std::vector<Case>{
           {{10, 10, 10, 255}, {11, 10, 10, 255}, {115, 0, 115, 255}},
           {{10, 10, 10, 255}, {10, 10, 10, 254}, {115, 0, 115, 255}},  // alpha alone differs
           {{0, 0, 0, 0}, {0, 255, 0, 0}, {255, 0, 255, 255}},
           {{100, 0, 0, 0}, {0, 50, 0, 0}, {169, 0, 169, 255}},
       }) {
    const auto result = compare_pictures(filled(1, 1, c.old_pixel), filled(1, 1, c.new_pixel));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->differing, 1u);
    EXPECT_EQ(pixel_at(result->image, 0, 0), c.expected);
  }
}

TEST(ComparePictures, ComparesEveryBandOfUnequalSizesAgainstTransparentBlack) {
  // Old is 10 × 10, new 20 × 101 with a diagonal pattern: every band and both edges are hit.
  const Picture old_picture = filled(10, 10, {0, 0, 0, 0});
  Picture new_picture = filled(20, 101, {0, 0, 0, 0});
  std::uint64_t expected = 0;
  for (std::uint32_t y = 0; y < 101; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      if ((x + y) % 3 == 0) {
        // Only alpha changes, from 0 to 255, which is the largest possible difference and so gives
        // full magenta. Rows hold 7, 6 or 7 such pixels in turn, 673 of the 2020 in all.
        new_picture.pixels[(y * 20 + x) * 4 + 3] = 255;
        ++expected;
      }
    }
  }
  const auto result = compare_pictures(old_picture, new_picture);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->image.width, 20u);
  EXPECT_EQ(result->image.height, 101u);
  EXPECT_EQ(result->total, 20u * 101);
  EXPECT_EQ(result->differing, expected);
  for (std::uint32_t y = 0; y < 101; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      const auto want = (x + y) % 3 == 0 ? std::array<std::uint8_t, 4>{255, 0, 255, 255}
                                         : std::array<std::uint8_t, 4>{0, 0, 0, 255};
      // The assertion ends the test at the first wrong pixel, which spares the log up to 2020
      // failures.
      ASSERT_EQ(pixel_at(result->image, x, y), want) << x << "," << y;
    }
  }
}

// A canvas without pixels is a valid result with zero counts, while one over the bound gives no
// result. The oversized pair spans 2^26 × 2^26 pixels and carries empty pixel vectors, so the
// bound must be checked before a pixel is read.
TEST(ComparePictures, EmptyAndOversizedCanvases) {
  const auto empty = compare_pictures(Picture{}, Picture{});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->total, 0u);
  EXPECT_EQ(empty->differing, 0u);
  // Two pictures within the bound whose common canvas is far over it; no pixel is touched.
  EXPECT_FALSE(compare_pictures(Picture{{}, 1u << 26, 1}, Picture{{}, 1, 1u << 26}).has_value());
}

// The height is the row count divided by the threads, rounded up. For 100 rows on 8 threads that
// is 13: seven bands of 13 and one of 9, where 12 would need a ninth band. Zero threads, which the
// standard library may report when it can't tell, count as one.
TEST(BandHeight, SplitsRowsIntoAtMostOneBandPerThread) {
  EXPECT_EQ(band_height(1, 8), 1u);
  EXPECT_EQ(band_height(100, 8), 13u);
  EXPECT_EQ(band_height(100, 0), 100u);
  EXPECT_EQ(band_height(7, 8), 1u);
}

TEST(PictureCaption, DescribesBothSidesAndTheShareOfDifferingPixels) {
  const Picture picture = filled(2, 1, {1, 2, 3, 4});
  struct Size {
    std::size_t bytes;
    const char* text;
  };
  // Below 1024 the bytes are given as they are, then whole kB rounded down, so 1048575 is still
  // 1023 kB, then MB with one decimal. The content of the string doesn't matter, only its length.
  for (const Size& s : std::vector<Size>{{0, "0 B"},
                                         {1023, "1023 B"},
                                         {1024, "1 kB"},
                                         {1048575, "1023 kB"},
                                         {1048576, "1.0 MB"},
                                         {1572864, "1.5 MB"}}) {
    EXPECT_EQ(picture_side_text(picture, std::string(s.bytes, 'x')),
              std::string("2\u00D71 \u00B7 ") + s.text);
  }
  // A side without bytes was not there. A side with bytes but no decoded picture, like the junk
  // below, could not be decoded, so the caption needs both the pair and the pictures to tell the
  // two apart.
  const model::PicturePair added{std::nullopt, std::string(10, 'x')};
  EXPECT_EQ(picture_caption(added, std::nullopt, picture, std::nullopt),
            "was not there, now 2\u00D71 \u00B7 10 B");
  const model::PicturePair broken{std::string("junk"), std::string(10, 'x')};
  EXPECT_EQ(picture_caption(broken, std::nullopt, picture, std::nullopt),
            "was could not be decoded, now 2\u00D71 \u00B7 10 B");
  const model::PicturePair both{std::string(5, 'x'), std::string(10, 'x')};
  // One of three pixels gives 33.3%. The share is also told when it is zero, as the next check
  // shows, and is left out when there is no comparison.
  EXPECT_EQ(picture_caption(both, picture, picture, PictureComparison{{}, 1, 3}),
            "was 2\u00D71 \u00B7 5 B, now 2\u00D71 \u00B7 10 B \u00B7 33.3% of pixels differ");
  EXPECT_EQ(picture_caption(both, picture, picture, PictureComparison{{}, 0, 2}),
            "was 2\u00D71 \u00B7 5 B, now 2\u00D71 \u00B7 10 B \u00B7 0.0% of pixels differ");
}

}  // namespace
}  // namespace drevik::pictures
