#pragma once

// Where the diff canvas's rows go: the width of the content, and the top of every row, a line
// row's height worked out from its columns where it can be (exact for plain text that fits and
// for long lines, estimated otherwise) and shaped only once the row comes near the view.

#include <QRectF>

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/diff/canvas_content.hpp"
#include "window/diff/canvas_metrics.hpp"
#include "window/diff/canvas_shaping.hpp"

namespace drevik::window::canvas {

/// A side's columns, kept while the file, font, wrap, colours and view hold, and its height at
/// the width it was last sized for: exact (arithmetic or shaped) or estimated.
struct SideHeight {
  std::size_t columns = 0;
  /// The gutter's and the marker's.
  std::size_t prefix = 0;
  bool plain = false;
  double width = -1;
  double height = 0;
  bool exact = false;
};

/// How a long side whose gutter and marker take `prefix` columns wraps within a side `width`
/// wide, by whole columns of `step` px.
[[nodiscard]] lines::CellWrap column_wrap(std::size_t prefix, double width, double step);

/// Sizes a side for `width` from its columns: exact when arithmetic, else estimated.
void size_side(SideHeight& side, double width, double step, double row_height);

/// The rows of one content laid out: what survives a relayout of the same file (the sides'
/// columns and heights, the widest line's width) and what each relayout makes (the tops).
class RowLayout {
 public:
  /// The sides' columns go: the file, font, wrap, colours or layout changed.
  void forget_sides();
  /// The rows changed: their sides are indexed again on the next layout.
  void rows_changed() { sides_valid_ = false; }

  /// Lays the rows out for a viewport `viewport_width` wide; the shaping of the widest unified
  /// line is counted in `cache`.
  void lay_out(const CanvasContent& content, const CanvasMetrics& metrics, double viewport_width,
               ShapeCache& cache);
  /// Shapes the estimated sides of rows [from, to), keeping the shaped text in `cache` for
  /// painting, and moves the tops below. How far the rows above `first_visible` grew (or
  /// shrank), or none when no height changed.
  std::optional<double> refine(const CanvasContent& content, const CanvasMetrics& metrics,
                               ShapeCache& cache, std::size_t from, std::size_t to,
                               std::size_t first_visible);
  /// The rows drawn by child widgets take their heights from `content`; the painted rows keep
  /// theirs.
  void take_child_heights(const CanvasContent& content);

  /// Row `position`'s height is worked out from its columns, not shaped yet (wrap on only).
  [[nodiscard]] bool estimated(std::size_t position) const;
  /// Laid out for `rows` rows.
  [[nodiscard]] bool holds(std::size_t rows) const { return tops_.size() == rows + 1; }
  /// The last row whose top is at most `y`.
  [[nodiscard]] std::size_t row_at(double y) const;
  /// The rows [first, last) that overlap [top, bottom).
  [[nodiscard]] std::pair<std::size_t, std::size_t> visible_rows(double top, double bottom) const;
  /// Row `position`'s rectangle, the content's full width.
  [[nodiscard]] QRectF rect(std::size_t position) const;
  [[nodiscard]] const std::vector<double>& tops() const { return tops_; }
  /// The rows' total height, without the padding below.
  [[nodiscard]] double height() const { return tops_.empty() ? 0.0 : tops_.back(); }
  [[nodiscard]] double content_width() const { return content_width_; }
  /// Below the last row: room for the horizontal scroll bar when the content is wider.
  [[nodiscard]] double bottom_padding() const { return bottom_padding_; }
  /// Side by side with wrap off: how far the text of a side can be scrolled sideways, so that
  /// the widest line's end comes into its side (0 when every line fits).
  [[nodiscard]] double side_overflow() const { return side_overflow_; }

 private:
  /// The natural width of the widest of the line rows, shaped in the diff font: kept while the
  /// file, its line rows and the font hold, so that the cursor or a remark card moving measures
  /// nothing. None when no row is a line.
  [[nodiscard]] std::optional<double> widest_width(const CanvasContent& content,
                                                   const CanvasMetrics& metrics,
                                                   std::vector<layout::LayoutRow> lines,
                                                   ShapeCache& cache);
  /// The sides of every row, by position (none where a row has no line).
  void index_sides(const CanvasContent& content);
  [[nodiscard]] double side_width(const layout::LayoutRow& laid) const;

  double content_width_ = 0;
  double bottom_padding_ = 0;
  double side_overflow_ = 0;
  std::vector<double> tops_;
  std::map<RowKey, SideHeight> heights_;
  /// Per row position, its sides' heights (entries of `heights_`); valid while `sides_valid_`.
  std::vector<std::array<SideHeight*, 2>> row_sides_;
  bool sides_valid_ = false;
  /// What the widest line was measured for, and its width.
  struct Measured {
    std::weak_ptr<const model::FileDiff> file;
    /// The rendering's identity, when it has one.
    std::string identity;
    double font_size = 0;
    int dpi = 0;
    std::vector<layout::LayoutRow> lines;
    std::optional<double> width;
  };
  std::optional<Measured> measured_;
};

}  // namespace drevik::window::canvas
