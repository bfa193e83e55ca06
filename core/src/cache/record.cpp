/*
 * Turns a rendered diff into a compact byte string and back. Encoding appends the fields in a
 * fixed order with no names or version: numbers are mostly varints, texts and lists carry their
 * length first, and optional values start with a presence byte. Decoding moves one Reader over the
 * bytes in the same order and stops at the first fault, so a write helper and its read counterpart
 * must change together. Only the row facts at the end may be missing or damaged without failing
 * the decode.
 */
#include "cache/record.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace drevik::cache {

namespace {

using model::DiffHunk;
using model::DiffRow;
using model::FileDiff;
using model::PicturePair;
using model::Rgb;
using model::RowSide;
using model::StyledRun;

// ---- encoding ----

void write_u64_varint(std::string& out, std::uint64_t value) {
  // Seven bits go out per byte, lowest first, and the top bit says that more follow: 300 becomes
  // 0xAC 0x02, and a value below 128 takes one byte.
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void write_len(std::string& out, std::size_t length) { write_u64_varint(out, length); }

void write_flag(std::string& out, bool flag) { out += static_cast<char>(flag ? 1 : 0); }

// The length counts bytes, not characters: "é" is written as 02 C3 A9. Nothing is checked here,
// yet `read_text` refuses invalid UTF-8, so an invalid text makes a record that cannot be read
// back.
void write_text(std::string& out, std::string_view text) {
  write_len(out, text.size());
  out += text;
}

// None is the single byte 0 and a present empty text is 01 00, so the two stay apart after
// decoding.
void write_optional_text(std::string& out, const std::optional<std::string>& text) {
  write_flag(out, text.has_value());
  if (text) {
    write_text(out, *text);
  }
}

// An uncoloured bold "if" is 02 69 66 00 01 00: length, text, no colour, bold, not changed. The
// three colour bytes are there only after a colour flag of 1.
void encode_run(std::string& out, const StyledRun& run) {
  write_text(out, run.text);
  write_flag(out, run.colour.has_value());
  if (run.colour) {
    out += static_cast<char>(run.colour->red);
    out += static_cast<char>(run.colour->green);
    out += static_cast<char>(run.colour->blue);
  }
  write_flag(out, run.bold);
  write_flag(out, run.changed);
}

// A missing side is one zero byte and nothing more. A row missing both would be written as 00 00,
// which `decode_file_diff` refuses.
void encode_row_side(std::string& out, const std::optional<RowSide>& side) {
  write_flag(out, side.has_value());
  if (!side) {
    return;
  }
  write_u64_varint(out, side->line_number);
  write_flag(out, side->changed);
  write_len(out, side->runs.size());
  for (const auto& run : side->runs) {
    encode_run(out, run);
  }
}

// ---- decoding ----

// The byte the row facts start with, after the record.
constexpr std::uint8_t row_facts_tag = 0x46;
// After the pictures, a byte of flags: the rows were cut, a side ends without a line feed.
constexpr std::uint8_t cut_bit = 1;
constexpr std::uint8_t old_unended_bit = 2;
constexpr std::uint8_t new_unended_bit = 4;
constexpr std::uint8_t old_crlf_bit = 8;
constexpr std::uint8_t new_crlf_bit = 16;
// The lists of a side's lines ending in a carriage return follow the flags, the old side's first.
constexpr std::uint8_t cr_lines_bit = 32;

// No list or byte string reserves more than this ahead of the data that fills it.
constexpr std::size_t max_reservation = 1 << 20;

// A cursor over bytes it does not own: they must outlive the reader and each view that `raw`
// returns. The bytes left are checked before the cursor moves, so a truncated record ends in
// EndOfInput and not in a read past the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  [[nodiscard]] std::size_t left() const { return bytes_.size() - pos_; }

  std::expected<std::uint8_t, DecodeError> byte() {
    if (pos_ >= bytes_.size()) {
      return std::unexpected(DecodeError::EndOfInput);
    }
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }

  // A varint of at most `width` bits (32 or 64).
  std::expected<std::uint64_t, DecodeError> varint(unsigned width) {
    // 32 bits need 5 bytes, the last holding 4 bits; 64 bits need 10, the last holding 1.
    const unsigned max_bytes = (width + 6) / 7;
    const unsigned last_bits = width - 7 * (max_bytes - 1);
    std::uint64_t value = 0;
    for (unsigned i = 0; i < max_bytes; ++i) {
      auto next = byte();
      if (!next) {
        return std::unexpected(next.error());
      }
      const std::uint8_t b = *next;
      // In the last byte allowed, a bit beyond the width would overflow the number and a
      // continuation bit would ask for a byte too many. Both make the byte too large: the fifth of
      // a 32-bit number must be below 16, the tenth of a 64-bit one below 2.
      if (i + 1 == max_bytes && b >= (1u << last_bits)) {
        return std::unexpected(DecodeError::VarintTooLong);
      }
      value |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        return value;
      }
    }
    return std::unexpected(DecodeError::VarintTooLong);
  }

  // Takes 0 or 1 and nothing else, so damage is not read as true. `fault` lets the caller tell a
  // bad presence tag from a bad yes-or-no value.
  std::expected<bool, DecodeError> flag(DecodeError fault) {
    auto next = byte();
    if (!next) {
      return std::unexpected(next.error());
    }
    if (*next > 1) {
      return std::unexpected(fault);
    }
    return *next == 1;
  }

  std::expected<std::string_view, DecodeError> raw(std::uint64_t length) {
    // Compared with what is left, not by adding to `pos_`: a damaged 64-bit length could make the
    // sum wrap around and pass.
    if (length > left()) {
      return std::unexpected(DecodeError::EndOfInput);
    }
    const auto piece = bytes_.substr(pos_, length);
    pos_ += length;
    return piece;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

// Propagates a decode error out of the enclosing function.
#define TRY_READ(name, expression)                 \
  auto name##_result = (expression);               \
  if (!name##_result) {                            \
    return std::unexpected(name##_result.error()); \
  }                                                \
  auto name = std::move(*name##_result)

std::expected<std::string, DecodeError> read_text(Reader& in) {
  TRY_READ(length, in.varint(64));
  TRY_READ(bytes, in.raw(length));
  if (!is_valid_utf8(bytes)) {
    return std::unexpected(DecodeError::InvalidUtf8);
  }
  return std::string(bytes);
}

std::expected<std::optional<std::string>, DecodeError> read_optional_text(Reader& in) {
  TRY_READ(present, in.flag(DecodeError::BadOptionTag));
  if (!present) {
    return std::optional<std::string>();
  }
  TRY_READ(text, read_text(in));
  return std::optional<std::string>(std::move(text));
}

// Laid out like an optional text but without the UTF-8 check, since pictures hold arbitrary bytes.
std::expected<std::optional<std::string>, DecodeError> read_optional_bytes(Reader& in) {
  TRY_READ(present, in.flag(DecodeError::BadOptionTag));
  if (!present) {
    return std::optional<std::string>();
  }
  TRY_READ(length, in.varint(64));
  TRY_READ(bytes, in.raw(length));
  return std::optional<std::string>(std::string(bytes));
}

// A list's element count, with room reserved only for what the data left can hold.
template <class T>
std::expected<std::uint64_t, DecodeError> read_count(Reader& in, std::vector<T>& list) {
  TRY_READ(count, in.varint(64));
  // An element takes at least one byte, so a count above the bytes left cannot be met: nothing is
  // reserved, and the caller's loop fails at the latest when the data runs out. The cap is in
  // bytes, so a list of 4-byte numbers reserves at most 262,144 places and grows from there.
  if (count <= in.left()) {
    list.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(count, max_reservation / sizeof(T))));
  }
  return count;
}

std::expected<StyledRun, DecodeError> read_run(Reader& in) {
  StyledRun run;
  TRY_READ(text, read_text(in));
  run.text = std::move(text);
  TRY_READ(has_colour, in.flag(DecodeError::BadOptionTag));
  if (has_colour) {
    TRY_READ(red, in.byte());
    TRY_READ(green, in.byte());
    TRY_READ(blue, in.byte());
    run.colour = Rgb{red, green, blue};
  }
  TRY_READ(bold, in.flag(DecodeError::BadFlag));
  TRY_READ(changed, in.flag(DecodeError::BadFlag));
  run.bold = bold;
  run.changed = changed;
  return run;
}

std::expected<std::optional<RowSide>, DecodeError> decode_row_side(Reader& in) {
  TRY_READ(present, in.flag(DecodeError::BadOptionTag));
  if (!present) {
    return std::optional<RowSide>();
  }
  RowSide side;
  TRY_READ(line_number, in.varint(32));
  TRY_READ(changed, in.flag(DecodeError::BadFlag));
  side.line_number = static_cast<std::uint32_t>(line_number);
  side.changed = changed;
  TRY_READ(count, read_count(in, side.runs));
  for (std::uint64_t i = 0; i < count; ++i) {
    TRY_READ(run, read_run(in));
    side.runs.push_back(std::move(run));
  }
  return std::optional<RowSide>(std::move(side));
}

// Only reads the numbers and keys. Whether the range fits is checked by `decode_file_diff`, which
// knows the rows and the hunk before.
std::expected<DiffHunk, DecodeError> read_hunk(Reader& in) {
  DiffHunk hunk;
  TRY_READ(start, in.varint(64));
  TRY_READ(end, in.varint(64));
  TRY_READ(key, read_text(in));
  hunk.start = start;
  hunk.end = end;
  hunk.key = std::move(key);
  TRY_READ(count, read_count(in, hunk.line_keys));
  for (std::uint64_t i = 0; i < count; ++i) {
    TRY_READ(line_key, read_text(in));
    hunk.line_keys.push_back(std::move(line_key));
  }
  return hunk;
}

std::expected<std::optional<PicturePair>, DecodeError> read_picture_pair(Reader& in) {
  TRY_READ(present, in.flag(DecodeError::BadOptionTag));
  if (!present) {
    return std::optional<PicturePair>();
  }
  TRY_READ(old_picture, read_optional_bytes(in));
  TRY_READ(new_picture, read_optional_bytes(in));
  return std::optional<PicturePair>(PicturePair{std::move(old_picture), std::move(new_picture)});
}

// The row facts after the record, when they are there; anything else (an older record, bytes of
// something else after it) reads as facts not known, to be worked out again.
model::RowFacts read_row_facts(Reader& in, std::size_t rows) {
  // A record that simply ends here gives no tag, which counts as facts not known and not as a
  // fault.
  const auto tag = in.byte();
  if (!tag || *tag != row_facts_tag) {
    return {};
  }
  model::RowFacts facts;
  facts.columns.reserve(std::min(rows, max_reservation));
  for (std::size_t row = 0; row < rows; ++row) {
    const auto old_columns = in.varint(32);
    const auto new_columns = in.varint(32);
    // One bad or missing number drops the whole list, since a partial one would leave rows without
    // columns.
    if (!old_columns || !new_columns) {
      return {};
    }
    facts.columns.push_back(
        {static_cast<std::uint32_t>(*old_columns), static_cast<std::uint32_t>(*new_columns)});
  }
  facts.known = true;
  return facts;
}

}  // namespace

// Checks none of the rules the decoder enforces: a diff with an empty row or touching hunks is
// encoded without complaint and refused when it is read back.
std::string encode_file_diff(const model::FileDiff& diff) {
  std::string out;
  write_text(out, diff.path);
  write_optional_text(out, diff.old_path);
  write_u64_varint(out, static_cast<std::uint64_t>(diff.status));
  write_text(out, diff.language);
  write_len(out, diff.rows.size());
  for (const auto& row : diff.rows) {
    encode_row_side(out, row.old_side);
    encode_row_side(out, row.new_side);
  }
  write_len(out, diff.hunks.size());
  for (const auto& hunk : diff.hunks) {
    write_u64_varint(out, hunk.start);
    write_u64_varint(out, hunk.end);
    write_text(out, hunk.key);
    write_len(out, hunk.line_keys.size());
    for (const auto& key : hunk.line_keys) {
      write_text(out, key);
    }
  }
  write_optional_text(out, diff.note);
  write_len(out, diff.notices.size());
  for (const auto& notice : diff.notices) {
    write_text(out, notice);
  }
  write_flag(out, diff.pictures.has_value());
  if (diff.pictures) {
    for (const auto* side : {&diff.pictures->old_picture, &diff.pictures->new_picture}) {
      write_flag(out, side->has_value());
      if (*side) {
        write_len(out, (*side)->size());
        out += **side;
      }
    }
  }
  // One bit covers both sides: if either has such lines, both lists are written, an empty one as a
  // count of 0.
  const bool cr_lines = !diff.old_cr_lines.empty() || !diff.new_cr_lines.empty();
  // A cut diff whose new side is unended and that has carriage-return lines gives 1 + 4 + 32 = 37.
  out += static_cast<char>((diff.cut ? cut_bit : 0) | (diff.old_unended ? old_unended_bit : 0) |
                           (diff.new_unended ? new_unended_bit : 0) |
                           (diff.old_crlf ? old_crlf_bit : 0) | (diff.new_crlf ? new_crlf_bit : 0) |
                           (cr_lines ? cr_lines_bit : 0));
  if (cr_lines) {
    for (const auto* lines : {&diff.old_cr_lines, &diff.new_cr_lines}) {
      write_len(out, lines->size());
      for (const std::uint32_t line : *lines) {
        write_u64_varint(out, line);
      }
    }
  }
  // The row facts come last, after their tag: a record written before them ends here, and reads
  // as facts not known.
  if (diff.facts.holds(diff.rows.size())) {
    out += static_cast<char>(row_facts_tag);
    for (const auto& columns : diff.facts.columns) {
      write_u64_varint(out, columns[0]);
      write_u64_varint(out, columns[1]);
    }
  }
  return out;
}

std::expected<model::FileDiff, DecodeError> decode_file_diff(std::string_view bytes) {
  Reader in(bytes);
  FileDiff diff;
  TRY_READ(path, read_text(in));
  diff.path = std::move(path);
  TRY_READ(old_path, read_optional_text(in));
  diff.old_path = std::move(old_path);
  TRY_READ(status, in.varint(32));
  // Refused before the cast, so that a damaged number does not become a status. A status numbered
  // above TypeChanged would need this bound moved.
  if (status > static_cast<std::uint64_t>(model::ChangeStatus::TypeChanged)) {
    return std::unexpected(DecodeError::BadStatus);
  }
  diff.status = static_cast<model::ChangeStatus>(status);
  TRY_READ(language, read_text(in));
  diff.language = std::move(language);

  TRY_READ(row_count, in.varint(64));
  // The limit comes before the reservation, so a damaged count cannot ask for more room than
  // `max_diff_rows` rows.
  if (row_count > model::max_diff_rows) {
    return std::unexpected(DecodeError::TooManyRows);
  }
  if (row_count <= in.left()) {
    diff.rows.reserve(row_count);
  }
  for (std::uint64_t i = 0; i < row_count; ++i) {
    TRY_READ(old_side, decode_row_side(in));
    TRY_READ(new_side, decode_row_side(in));
    if (!old_side && !new_side) {
      return std::unexpected(DecodeError::EmptyRow);
    }
    diff.rows.push_back(DiffRow{std::move(old_side), std::move(new_side)});
  }
  TRY_READ(hunk_count, read_count(in, diff.hunks));
  for (std::uint64_t i = 0; i < hunk_count; ++i) {
    TRY_READ(hunk, read_hunk(in));
    // In row order, inside the rows, never empty, and never touching the one before.
    const bool after_previous = diff.hunks.empty() || hunk.start > diff.hunks.back().end;
    // `end` is exclusive, so it may equal the row count. After a hunk from 2 to 5 the next may
    // start at 6 but not at 5, which leaves row 5 between them.
    if (hunk.start >= hunk.end || hunk.end > diff.rows.size() || !after_previous) {
      return std::unexpected(DecodeError::BadHunk);
    }
    diff.hunks.push_back(std::move(hunk));
  }
  TRY_READ(note, read_optional_text(in));
  diff.note = std::move(note);
  TRY_READ(notice_count, read_count(in, diff.notices));
  for (std::uint64_t i = 0; i < notice_count; ++i) {
    TRY_READ(notice, read_text(in));
    diff.notices.push_back(std::move(notice));
  }
  TRY_READ(pictures, read_picture_pair(in));
  diff.pictures = std::move(pictures);
  TRY_READ(ends, in.byte());
  // Bits 64 and 128 are not in use and are refused. A new flag must join this mask, or records
  // that carry it will not decode.
  if ((ends & ~(cut_bit | old_unended_bit | new_unended_bit | old_crlf_bit | new_crlf_bit |
                cr_lines_bit)) != 0) {
    return std::unexpected(DecodeError::BadFlag);
  }
  diff.cut = (ends & cut_bit) != 0;
  diff.old_unended = (ends & old_unended_bit) != 0;
  diff.new_unended = (ends & new_unended_bit) != 0;
  diff.old_crlf = (ends & old_crlf_bit) != 0;
  diff.new_crlf = (ends & new_crlf_bit) != 0;
  if ((ends & cr_lines_bit) != 0) {
    for (auto* lines : {&diff.old_cr_lines, &diff.new_cr_lines}) {
      TRY_READ(count, read_count(in, *lines));
      for (std::uint64_t i = 0; i < count; ++i) {
        TRY_READ(line, in.varint(32));
        lines->push_back(static_cast<std::uint32_t>(line));
      }
    }
  }
  // Cannot fail the decode: the diff is complete by now, and unusable facts only come back as not
  // known.
  diff.facts = read_row_facts(in, diff.rows.size());
  return diff;
}

#undef TRY_READ

}  // namespace drevik::cache
