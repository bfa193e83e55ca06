#include "cache/record.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace drevik::cache {
namespace {

using model::ChangeStatus;
using model::DiffHunk;
using model::DiffRow;
using model::FileDiff;
using model::PicturePair;
using model::Rgb;
using model::RowSide;
using model::StyledRun;

std::string hex_bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) {
    bytes += static_cast<char>(value);
  }
  return bytes;
}

FileDiff minimal_diff() {
  FileDiff diff;
  diff.path = "a";
  diff.status = ChangeStatus::Added;
  diff.language = "Text";
  return diff;
}

// A record that uses every field and option, with a few multi-byte varints.
FileDiff full_diff() {
  FileDiff diff;
  diff.path = "src/caf\xC3\xA9.rs";
  diff.old_path = "src/old.rs";
  diff.status = ChangeStatus::Renamed;
  diff.language = "Rust";
  RowSide old_side{300,
                   true,
                   {StyledRun{"let x", Rgb{1, 2, 255}, true, false},
                    StyledRun{" = 1;", std::nullopt, false, true}}};
  RowSide new_side{4294967295u, false, {StyledRun{"\t\xE2\x82\xAC", Rgb{0, 0, 0}, false, false}}};
  diff.rows = {DiffRow{old_side, new_side}, DiffRow{std::nullopt, new_side},
               DiffRow{old_side, std::nullopt}, DiffRow{RowSide{7, false, {}}, std::nullopt}};
  diff.hunks = {DiffHunk{0, 1, "v2:0123", {"v2:aa", "v2:bb"}}, DiffHunk{2, 4, "v2:k", {}}};
  diff.note = "no textual changes";
  diff.notices = {"not valid UTF-8", ""};
  diff.cut = true;
  diff.new_unended = true;
  diff.old_crlf = true;
  diff.new_cr_lines = {2, 4294967295u};
  diff.pictures = PicturePair{std::string("\x89PNG\0\x01", 6), std::string()};
  return diff;
}

TEST(Record, TheSmallestRecordHasItsExactBytes) {
  const std::string bytes = hex_bytes(
      {0x01, 0x61, 0x00, 0x00, 0x04, 0x54, 0x65, 0x78, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(encode_file_diff(minimal_diff()), bytes);
  auto decoded = decode_file_diff(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, minimal_diff());
}

TEST(Record, RoundTripsEveryField) {
  for (const auto& diff : {minimal_diff(), full_diff()}) {
    const auto bytes = encode_file_diff(diff);
    auto decoded = decode_file_diff(bytes);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, diff);
    EXPECT_EQ(encode_file_diff(*decoded), bytes);
    // Trailing bytes are ignored.
    auto padded = decode_file_diff(bytes + "\x05junk");
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(*padded, diff);
  }
}

TEST(Record, PicturesEncodeTheirOptions) {
  auto diff = minimal_diff();
  // No notices, no pictures, then the flags of the ends.
  EXPECT_TRUE(encode_file_diff(diff).ends_with(hex_bytes({0x00, 0x00, 0x00, 0x00})));
  diff.pictures = PicturePair{};
  EXPECT_TRUE(encode_file_diff(diff).ends_with(hex_bytes({0x00, 0x01, 0x00, 0x00, 0x00})));
  diff.pictures->new_picture = "";
  EXPECT_TRUE(encode_file_diff(diff).ends_with(hex_bytes({0x01, 0x00, 0x01, 0x00, 0x00})));
  auto decoded = decode_file_diff(encode_file_diff(diff));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, diff);
}

// The row facts go after the record: a record kept before them is the same bytes without them,
// and reads as facts not known (worked out again), as does a record whose facts are cut short.
TEST(Record, RowFactsFollowTheRecordAndAnOlderRecordStillReads) {
  FileDiff diff = full_diff();
  diff.facts = {.known = true, .columns = {{5, 200}, {0, 200}, {5, 0}, {0, 0}}, .identity = "k"};
  const std::string bytes = encode_file_diff(diff);
  FileDiff without = full_diff();
  const std::string older = encode_file_diff(without);
  EXPECT_TRUE(bytes.starts_with(older));
  auto decoded = decode_file_diff(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->facts.holds(4));
  EXPECT_EQ(decoded->facts.columns, diff.facts.columns);
  // The identity names the record; it is not kept in it.
  EXPECT_EQ(decoded->facts.identity, "");
  for (const std::size_t cut : {older.size(), bytes.size() - 1}) {
    auto read = decode_file_diff(std::string_view(bytes).substr(0, cut));
    ASSERT_TRUE(read.has_value()) << cut;
    EXPECT_EQ(*read, without) << cut;
    EXPECT_FALSE(read->facts.known) << cut;
  }
}

// The prefix of the minimal record up to its rows, so a test can write the rest by hand.
const std::string head = hex_bytes({0x01, 0x61, 0x00, 0x00, 0x04, 0x54, 0x65, 0x78, 0x74});

TEST(Record, RefusesMalformedFields) {
  struct Case {
    const char* what;
    std::string bytes;
    DecodeError error;
  };
  // One row with an old side at line `line` (already varint bytes), then a run list.
  auto row_with_line = [](std::string line) {
    return head + hex_bytes({0x01, 0x01}) + line + hex_bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  };
  // `count` rows of one new side at line 1 with no runs, then hunks of no key and line keys.
  auto rows = [](int count) {
    std::string bytes = head + hex_bytes({count});
    for (int i = 0; i < count; ++i) bytes += hex_bytes({0x00, 0x01, 0x01, 0x00, 0x00});
    return bytes;
  };
  auto hunks = [](std::initializer_list<std::pair<int, int>> ranges) {
    std::string bytes = hex_bytes({static_cast<int>(ranges.size())});
    for (const auto& [start, end] : ranges) bytes += hex_bytes({start, end, 0x00, 0x00});
    return bytes + hex_bytes({0x00, 0x00, 0x00, 0x00});
  };
  ASSERT_TRUE(decode_file_diff(rows(6) + hunks({{0, 2}, {3, 6}})).has_value());
  const Case cases[] = {
      {"empty input", "", DecodeError::EndOfInput},
      {"status 5", hex_bytes({0x01, 0x61, 0x00, 0x05}), DecodeError::BadStatus},
      {"status in five bytes past 32 bits",
       hex_bytes({0x01, 0x61, 0x00, 0x80, 0x80, 0x80, 0x80, 0x10}), DecodeError::VarintTooLong},
      {"old path tag 2", hex_bytes({0x01, 0x61, 0x02}), DecodeError::BadOptionTag},
      {"path not UTF-8", hex_bytes({0x01, 0xFF, 0x00, 0x00}), DecodeError::InvalidUtf8},
      {"path longer than the input", hex_bytes({0x05, 0x61}), DecodeError::EndOfInput},
      {"row side tag 2", head + hex_bytes({0x01, 0x02}), DecodeError::BadOptionTag},
      {"row side changed flag 2", head + hex_bytes({0x01, 0x01, 0x01, 0x02}), DecodeError::BadFlag},
      {"line number fifth byte 16", row_with_line(hex_bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x10})),
       DecodeError::VarintTooLong},
      {"line number in six bytes", row_with_line(hex_bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x00})),
       DecodeError::VarintTooLong},
      {"run bold flag 2", head + hex_bytes({0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x78, 0x00, 0x02}),
       DecodeError::BadFlag},
      {"run colour tag 2", head + hex_bytes({0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x78, 0x02}),
       DecodeError::BadOptionTag},
      {"64-bit varint with tenth byte 2",
       head + hex_bytes({0x00, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}),
       DecodeError::VarintTooLong},
      {"64-bit varint in eleven bytes",
       head + hex_bytes(
                  {0x00, 0x01, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81, 0x00}),
       DecodeError::VarintTooLong},
      {"note tag 2", head + hex_bytes({0x00, 0x00, 0x02}), DecodeError::BadOptionTag},
      {"pictures tag 2", head + hex_bytes({0x00, 0x00, 0x00, 0x00, 0x02}),
       DecodeError::BadOptionTag},
      {"picture side tag 2", head + hex_bytes({0x00, 0x00, 0x00, 0x00, 0x01, 0x02}),
       DecodeError::BadOptionTag},
      {"notice not UTF-8", head + hex_bytes({0x00, 0x00, 0x00, 0x01, 0x01, 0xFF, 0x00}),
       DecodeError::InvalidUtf8},
      // The rules of a rendered diff: the row bound, a side in every row, hunks in order
      // inside the rows with a row between them.
      {"100001 rows", head + hex_bytes({0xA1, 0x8D, 0x06}), DecodeError::TooManyRows},
      {"an unknown flag of the ends", head + hex_bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x40}),
       DecodeError::BadFlag},
      {"lines ending in a carriage return cut short",
       head + hex_bytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x02, 0x01}), DecodeError::EndOfInput},
      {"a row with no side", head + hex_bytes({0x01, 0x00, 0x00}), DecodeError::EmptyRow},
      {"hunk past the rows", rows(2) + hunks({{0, 3}}), DecodeError::BadHunk},
      {"hunk with no rows", rows(2) + hunks({{1, 1}}), DecodeError::BadHunk},
      {"hunk reversed", rows(2) + hunks({{2, 1}}), DecodeError::BadHunk},
      {"hunks out of order", rows(6) + hunks({{4, 5}, {0, 2}}), DecodeError::BadHunk},
      {"hunks overlapping", rows(6) + hunks({{0, 3}, {2, 5}}), DecodeError::BadHunk},
      {"hunks touching", rows(6) + hunks({{0, 2}, {2, 4}}), DecodeError::BadHunk},
  };
  for (const auto& c : cases) {
    auto decoded = decode_file_diff(c.bytes);
    ASSERT_FALSE(decoded.has_value()) << c.what;
    EXPECT_EQ(decoded.error(), c.error) << c.what;
  }
}

TEST(Record, AcceptsTheWidestVarints) {
  // Line number 4294967295 as FF FF FF FF 0F, a zero padded as 80 00, and 2^64-1 in ten bytes
  // (read, then refused as a hunk start past the rows).
  const std::string bytes =
      head + hex_bytes({0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x80, 0x00, 0x00}) +
      hex_bytes(
          {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00}) +
      hex_bytes({0x00, 0x00});
  auto refused = decode_file_diff(bytes);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), DecodeError::BadHunk);
  // The same with a hunk of row 0 to 1, its end written in ten bytes.
  const std::string fitting =
      head + hex_bytes({0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x80, 0x00, 0x00}) +
      hex_bytes(
          {0x01, 0x00, 0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00}) +
      hex_bytes({0x00, 0x00, 0x00, 0x00});
  auto decoded = decode_file_diff(fitting);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->rows.size(), 1u);
  EXPECT_EQ(decoded->rows[0].old_side->line_number, 4294967295u);
  EXPECT_TRUE(decoded->rows[0].old_side->runs.empty());
  ASSERT_EQ(decoded->hunks.size(), 1u);
  EXPECT_EQ(decoded->hunks[0].start, 0u);
  EXPECT_EQ(decoded->hunks[0].end, 1u);
}

TEST(Record, HugeCountsFailWithoutReservingForThem) {
  // Counts and lengths of 2^32-1 and 2^63 at every list and string, with no data behind them.
  const std::string u32_max = hex_bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
  const std::string big = hex_bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
  for (const auto& count : {u32_max, big}) {
    const std::pair<std::string, DecodeError> records[] = {
        {count, DecodeError::EndOfInput},          // path length
        {head + count, DecodeError::TooManyRows},  // rows: past the bound
        {head + hex_bytes({0x01, 0x01, 0x01, 0x00}) + count, DecodeError::EndOfInput},  // runs
        {head + hex_bytes({0x00}) + count, DecodeError::EndOfInput},                    // hunks
        {head + hex_bytes({0x00, 0x01, 0x00, 0x00, 0x00}) + count,
         DecodeError::EndOfInput},                                                // keys
        {head + hex_bytes({0x00, 0x00, 0x00}) + count, DecodeError::EndOfInput},  // notices
        {head + hex_bytes({0x00, 0x00, 0x00, 0x00, 0x01, 0x01}) + count,
         DecodeError::EndOfInput},  // picture
    };
    for (const auto& [record, error] : records) {
      auto decoded = decode_file_diff(record);
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), error);
    }
  }
}

TEST(Record, EveryTruncationFailsAsEndOfInput) {
  const auto bytes = encode_file_diff(full_diff());
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    auto decoded = decode_file_diff(std::string_view(bytes).substr(0, length));
    ASSERT_FALSE(decoded.has_value()) << length;
    EXPECT_EQ(decoded.error(), DecodeError::EndOfInput) << length;
  }
}

TEST(Record, MutatedRecordsDecodeConsistentlyOrFail) {
  // Whatever a damaged record decodes to must encode back to a record that decodes the same.
  const auto bytes = encode_file_diff(full_diff());
  // ...and must keep the rules that whoever indexes rows by hunks relies on.
  auto check = [](const std::string& damaged) {
    auto decoded = decode_file_diff(damaged);
    if (decoded) {
      ASSERT_LE(decoded->rows.size(), model::max_diff_rows);
      for (const auto& row : decoded->rows) {
        ASSERT_TRUE(row.old_side || row.new_side);
      }
      std::size_t free_from = 0;
      for (const auto& hunk : decoded->hunks) {
        ASSERT_LE(free_from, hunk.start);
        ASSERT_LT(hunk.start, hunk.end);
        ASSERT_LE(hunk.end, decoded->rows.size());
        free_from = hunk.end + 1;
      }
      auto again = decode_file_diff(encode_file_diff(*decoded));
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(*again, *decoded);
    }
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    for (int value : {0x00, 0x01, 0x02, 0x0F, 0x7F, 0x80, 0xC3, 0xFF}) {
      std::string damaged = bytes;
      damaged[i] = static_cast<char>(value);
      check(damaged);
    }
  }
  std::mt19937 random(12345);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = bytes;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) {
      damaged[random() % damaged.size()] = static_cast<char>(random() & 0xFF);
    }
    damaged.resize(random() % (damaged.size() + 1));
    check(damaged);
  }
}

}  // namespace
}  // namespace drevik::cache
