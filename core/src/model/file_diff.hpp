#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/commit.hpp"

namespace drevik::model {

/// A colour as red, green and blue bytes.
struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

/// A piece of one line with one look: never-empty text, colour, bold and a changed flag.
struct StyledRun {
  std::string text;
  std::optional<Rgb> colour;
  bool bold = false;
  /// The piece lies inside a range that the diff engine marked as changed.
  bool changed = false;

  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};

/// One line of one side of a row: its 1-based line number, whether it changed, and its runs.
struct RowSide {
  std::uint32_t line_number = 0;
  bool changed = false;
  /// Concatenated, the run texts give the line's text without its line ending.
  std::vector<StyledRun> runs;

  friend bool operator==(const RowSide&, const RowSide&) = default;
};

/// One aligned row: the old and the new side, at least one of them present.
struct DiffRow {
  std::optional<RowSide> old_side;
  std::optional<RowSide> new_side;

  friend bool operator==(const DiffRow&, const DiffRow&) = default;
};

/// A hunk: rows [start, end) of the file's rows, its identity key and its line keys.
struct DiffHunk {
  std::size_t start = 0;
  std::size_t end = 0;
  std::string key;
  std::vector<std::string> line_keys;

  friend bool operator==(const DiffHunk&, const DiffHunk&) = default;
};

/// The raw bytes of the old and the new picture file, either side possibly absent.
struct PicturePair {
  std::optional<std::string> old_picture;
  std::optional<std::string> new_picture;

  friend bool operator==(const PicturePair&, const PicturePair&) = default;
};

/// What the window lays a rendered diff's rows out by, worked out once per rendering rather than
/// on every open. Made from the rows (and the rendering's identity), so two diffs with the same
/// rows are equal whatever their facts say.
struct RowFacts {
  /// The facts were worked out for the rows: `columns` holds one entry per row.
  bool known = false;
  /// Per row, the display columns of the old and the new side's text (0 where it has none).
  std::vector<std::array<std::uint32_t, 2>> columns;
  /// What the rendering was made from (the rendered-diff cache key): the same identity, the same
  /// rows. Empty when not known; not kept in the cached byte form, which it names.
  std::string identity;

  /// Worked out for `rows` rows.
  [[nodiscard]] bool holds(std::size_t rows) const { return known && columns.size() == rows; }

  friend bool operator==(const RowFacts&, const RowFacts&) { return true; }
};

/// One file's rendered diff. The field order is the order of the cached byte form.
struct FileDiff {
  /// The file's path in the new revision.
  std::string path;
  /// The path in the old revision, for renames only.
  std::optional<std::string> old_path;
  ChangeStatus status = ChangeStatus::Modified;
  /// "Image", "Binary", "Text" or the language the diff engine reported.
  std::string language;
  std::vector<DiffRow> rows;
  /// In row order; they never overlap or touch.
  std::vector<DiffHunk> hunks;
  /// One line for the reader, when there is something to say.
  std::optional<std::string> note;
  /// What the file's header says of the content whatever the note: bytes that are not UTF-8,
  /// characters that are drawn as markers.
  std::vector<std::string> notices;
  /// Some of the content is never shown: the rows stop before the file's end (`max_diff_rows`),
  /// or there are none for a binary file, a side too large to diff or a picture too large to
  /// show. The file then counts as read only when it is ticked itself.
  bool cut = false;
  /// The old and the new side end without a line feed after their last line.
  bool old_unended = false;
  bool new_unended = false;
  /// Every line of the old or the new side ends with a carriage return before its line feed.
  bool old_crlf = false;
  bool new_crlf = false;
  /// Of a side whose lines end both ways, the numbers of the lines that end with a carriage
  /// return, ascending; empty when all of them do or none.
  std::vector<std::uint32_t> old_cr_lines;
  std::vector<std::uint32_t> new_cr_lines;
  /// Present only for a picture small enough to show.
  std::optional<PicturePair> pictures;
  /// The columns kept after the record; a record without them reads as facts not known.
  RowFacts facts;

  friend bool operator==(const FileDiff&, const FileDiff&) = default;
};

/// The most rows a rendered file has: a side within the size limit that is not made of very
/// short lines fits.
inline constexpr std::size_t max_diff_rows = 100000;

}  // namespace drevik::model
