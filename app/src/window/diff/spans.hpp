#pragma once

// The text of one side of a diff line as the canvas draws it: gutter, marker and styled pieces,
// its colours, and its width in display columns. Plain data; the canvas shapes and paints it.

#include <QColor>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layout/layout.hpp"
#include "model/file_diff.hpp"
#include "records/records.hpp"
#include "render/columns.hpp"
#include "render/highlight.hpp"
#include "window/kit/palette.hpp"

namespace drevik::lines {

using records::Side;

using render::display_columns;
using render::line_columns;
using render::tab_columns;

/// The look of the text diff, computed once per pass.
struct DiffStyle {
  bool theme_background = false;
  QColor background;
  QColor text;
  QColor dim;
  QColor inserted_line;
  QColor inserted_change;
  QColor deleted_line;
  QColor deleted_change;
  QColor selection;
  QColor cursor;
  QColor search_match;
  QColor missing_side;
  QColor fold;
  /// The ink of the markers of invisible and control characters.
  QColor marker;
  /// The ink of the fold rows' buttons.
  QColor link;
  double font_size = 13;
  bool wrap = false;
  /// The width of the content: none but in the unwrapped unified layout, where the canvas sets
  /// it from its one measured row (and the panel's width).
  std::optional<double> content_width;

  friend bool operator==(const DiffStyle&, const DiffStyle&) = default;
};

/// The style from the window's palette and the highlighting theme's colours. On a theme's own
/// background the markers and the fold buttons take the danger and primary inks of the palette
/// (light or dark) that read better on it, so that a dark theme under a light window, or a light
/// one under a dark window, keeps them readable.
[[nodiscard]] DiffStyle diff_style(const palette::Palette& palette,
                                   const render::ThemeColours& theme, double font_size, bool wrap);

/// What a piece is painted over.
enum class Backing : std::uint8_t { None, Change, Match };

/// One piece of a side's text with one look.
struct Piece {
  std::string text;
  /// None: the style's text colour.
  std::optional<model::Rgb> colour;
  bool bold = false;
  Backing backing = Backing::None;
  /// The piece is the marker of one invisible or control character, drawn in the marker ink.
  bool marker = false;
  /// For a marker, the bytes of the line's text it stands for; other pieces stand for their text.
  std::size_t source = 0;

  [[nodiscard]] std::size_t source_bytes() const { return marker ? source : text.size(); }

  friend bool operator==(const Piece&, const Piece&) = default;
};

/// Whether the drawn side counts as inserted or deleted (else unchanged).
enum class Tint : std::uint8_t { None, Inserted, Deleted };

/// Everything drawn for one side of one laid-out row.
struct SideText {
  /// Line numbers, right-aligned in five columns, and the trailing blanks.
  std::string gutter;
  char marker = ' ';
  Tint tint = Tint::None;
  /// The side exists in the row.
  bool present = true;
  std::vector<Piece> pieces;

  friend bool operator==(const SideText&, const SideText&) = default;
};

/// The side of a laid-out line row that a click or the cursor takes: a whole row takes its new
/// side when it has one, else its old side, else none.
[[nodiscard]] std::optional<Side> row_side(const model::DiffRow& row,
                                           const layout::LayoutRow& laid);

/// The columns a gutter gives one line number at the least: four digits and a blank.
inline constexpr std::size_t min_number_columns = 5;

/// The columns the gutter gives each line number of the file: its widest number and a blank
/// before it, so that a number never touches the text of the half to its left; at least
/// `min_number_columns`.
[[nodiscard]] std::size_t number_columns(const model::FileDiff& diff);

/// The text of `side` of the laid-out row; `matches` are the search's byte ranges on that side,
/// `number_columns` the columns of each line number in the gutter (the file's `number_columns`).
[[nodiscard]] SideText side_text(const model::DiffRow& row, const layout::LayoutRow& laid,
                                 Side side, std::span<const records::ByteSpan> matches,
                                 std::size_t number_columns = min_number_columns);

/// Where the first character at or after text column `target` starts: its byte offset in the
/// text and its column, counting from column `start`.
struct ColumnCut {
  std::size_t byte = 0;
  std::size_t column = 0;
  friend bool operator==(const ColumnCut&, const ColumnCut&) = default;
};
[[nodiscard]] ColumnCut column_cut(std::string_view utf8, std::size_t start, std::size_t target);

/// What a side holds from side column `column` on (gutter and marker counted), where a line
/// too long for its side is cut.
struct Hidden {
  /// Some character lies there, wholly or in part.
  bool any = false;
  /// Not only blanks: something a person would have to read.
  bool readable = false;
  /// A changed piece lies there.
  bool changed = false;
  friend bool operator==(const Hidden&, const Hidden&) = default;
};
[[nodiscard]] Hidden hidden_past(const SideText& text, std::size_t column);

/// The text column (gutter and marker not counted) at which byte `byte` of the line's text is
/// drawn; a byte inside a marker's characters gives the marker's column.
[[nodiscard]] std::size_t column_of_byte(const SideText& text, std::size_t byte);

/// Whether the whole side (gutter and marker counted) takes at most `columns` columns.
[[nodiscard]] bool fits_columns(const SideText& text, std::size_t columns);

/// The columns of the whole side: gutter, marker and text.
[[nodiscard]] std::size_t side_columns(const SideText& text);

/// Text that lays out arithmetically: printable ASCII only, no tab.
[[nodiscard]] bool is_plain_monospace(const SideText& text);

/// The laid-out line row and side with the most display columns (the first on a tie), as a
/// position among `rows`, its gutter's numbers `number_columns` wide; none when no row is a
/// line.
struct Widest {
  std::size_t row = 0;
  Side side = Side::New;
  std::size_t columns = 0;
  friend bool operator==(const Widest&, const Widest&) = default;
};
[[nodiscard]] std::optional<Widest> widest_side(const model::FileDiff& diff,
                                                std::span<const layout::LayoutRow> rows,
                                                std::size_t number_columns = min_number_columns);

}  // namespace drevik::lines
