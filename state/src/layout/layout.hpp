#pragma once

// The rows a file's diff is drawn as: side by side or unified, with the gaps between hunks folded
// and opened ten rows at a time; the rows the diff cursor can stand on; hunk headers and captions.
// Pure functions over a `FileDiff`; rows hold positions into it, never its text.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/records.hpp"
#include "model/file_diff.hpp"
#include "records/records.hpp"

namespace drevik::layout {

using records::Side;

/// How a file is laid out; the review's `View` is resolved by `effective_layout` first.
enum class LayoutView : std::uint8_t { SideBySide, Unified };

/// The direction a fold opens in: from its top (continuing the hunk above) or from its bottom.
enum class UnfoldDirection : std::uint8_t { Down, Up };

/// How many rows of a fold are open downward from its top and upward from its bottom.
struct FoldOpen {
  std::size_t down = 0;
  std::size_t up = 0;

  friend bool operator==(const FoldOpen&, const FoldOpen&) = default;
};

/// The opened folds of the shown file, by fold number.
using Unfolded = std::map<std::size_t, FoldOpen>;

/// One row of the laid-out file.
struct LayoutRow {
  enum class Kind : std::uint8_t {
    /// Rows still folded away.
    Fold = 0,
    /// A whole `DiffRow` (side by side).
    Whole = 1,
    /// One side of a `DiffRow` (unified).
    OneSide = 2,
  };
  Kind kind = Kind::Whole;
  /// For `OneSide`.
  Side side = Side::New;
  /// For `OneSide`: an unchanged line present on both sides, shown once for both.
  bool paired = false;
  /// The `DiffRow` position, or the fold number for `Fold`.
  std::size_t index = 0;
  /// For `Fold`: how many rows it still hides.
  std::size_t hidden = 0;

  friend bool operator==(const LayoutRow&, const LayoutRow&) = default;
};

/// A row the diff cursor can stand on.
struct CursorRow {
  std::size_t row = 0;
  Side side = Side::New;

  friend bool operator==(const CursorRow&, const CursorRow&) = default;
};

/// Rows [first, end) of a file's rows.
struct RowRange {
  std::size_t first = 0;
  std::size_t end = 0;

  friend bool operator==(const RowRange&, const RowRange&) = default;
};

/// A hunk's label data without its place among the layout rows.
struct HunkLines {
  /// The hunk's position in the file's hunk list.
  std::size_t hunk = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  /// The new side when any row of the hunk has one, else the old side.
  Side side = Side::New;

  friend bool operator==(const HunkLines&, const HunkLines&) = default;
};

/// The label data of one hunk.
struct HunkHeader {
  std::size_t hunk = 0;
  /// The first layout row (not a fold) showing one of the hunk's rows; 0 when none does.
  std::size_t layout_row = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  Side side = Side::New;

  friend bool operator==(const HunkHeader&, const HunkHeader&) = default;
};

/// The file's cursor rows with every fold open, and the positions among them of the matching rows.
struct SearchRows {
  std::vector<CursorRow> rows;
  std::vector<std::size_t> matches;

  friend bool operator==(const SearchRows&, const SearchRows&) = default;
};

/// An unchanged line: the same line on both sides.
[[nodiscard]] bool is_context(const model::DiffRow& row);

/// No row has both an old and a new side (also true for a diff with no rows).
[[nodiscard]] bool is_one_sided(const model::FileDiff& diff);

/// The fewest columns of the diff font that the diff panel needs for `Auto` to draw two sides:
/// each side 40 columns of text, half a common 80-column line, beside its gutter of up to seven
/// (a five-digit line number, a blank, the marker). Narrower, a side shows less of a line than a
/// single column that the person scrolls.
inline constexpr std::size_t split_least_columns = 94;

/// Whether a diff panel `columns` wide is too narrow for two readable sides.
[[nodiscard]] bool is_narrow(std::size_t columns);

/// The most text columns a side must hold for `Auto` to draw two sides: a file whose changed
/// lines are wider than this is split when each side holds this many, and scrolled sideways.
inline constexpr std::size_t split_line_columns = 100;

/// The columns a side of two takes beside the text: the gutter of a five-digit line number, a
/// blank and the marker, and the column of the cut mark.
inline constexpr std::size_t split_side_extra_columns = 8;

/// Whether a diff panel `columns` wide is too narrow for two sides of a file whose widest changed
/// line takes `widest_change` columns: each side must hold that line (up to
/// `split_line_columns`), and the panel be no narrower than `is_narrow` allows.
[[nodiscard]] bool is_narrow(std::size_t columns, std::size_t widest_change);

/// The display columns of the widest changed line of the file's hunks, from its row facts (or
/// its runs' characters where they are not known).
[[nodiscard]] std::size_t widest_change(const model::FileDiff& diff);

/// Unified for `Unified`, and for `Auto` on a one-sided file or in a narrow panel; side by side
/// otherwise, so `Split` keeps two sides at every width.
[[nodiscard]] LayoutView effective_layout(config::View view, bool one_sided, bool narrow = false);

/// The rows the panel draws: hunks, and folds opened as far as `unfolded` says.
[[nodiscard]] std::vector<LayoutRow> layout_rows(const model::FileDiff& diff, LayoutView view,
                                                 const Unfolded& unfolded);

/// The layout rows but folds, each as the row and side the cursor stands on.
[[nodiscard]] std::vector<CursorRow> cursor_rows(const model::FileDiff& diff, LayoutView view,
                                                 const Unfolded& unfolded);

/// Each fold's row range, in fold order.
[[nodiscard]] std::vector<RowRange> fold_ranges(const model::FileDiff& diff);

/// Opens 10 more rows of the fold in the direction.
void unfold_more(Unfolded& unfolded, std::size_t fold, UnfoldDirection direction);

/// For each hunk with a cursor row, the position of its first one.
[[nodiscard]] std::vector<std::size_t> hunk_rows(const model::FileDiff& diff,
                                                 std::span<const CursorRow> rows);

/// One header per hunk.
[[nodiscard]] std::vector<HunkHeader> hunk_headers(const model::FileDiff& diff,
                                                   std::span<const LayoutRow> rows);

/// The hunk's lines, or none when there is no such hunk.
[[nodiscard]] std::optional<HunkLines> hunk_lines(const model::FileDiff& diff, std::size_t hunk);

/// "new lines 40–52", or "hunk 2/3 · new lines 40–52" when the file has several hunks.
[[nodiscard]] std::string hunk_caption(const HunkLines& lines, std::size_t hunk_count);

/// The cursor rows with every fold open and the positions of those that match the search.
[[nodiscard]] SearchRows search_rows(const records::SearchState& search,
                                     const model::FileDiff& diff, LayoutView view);

}  // namespace drevik::layout
