/*
 * Works out the width of the content and the top of every row, shaping as little text as it can.
 * lay_out settles the width first, then sizes each wrapped side from its columns and sums the row
 * heights into the tops. Sides whose height is only estimated are shaped later by refine, which
 * moves the tops below them, while take_child_heights replaces just the heights of the child
 * widgets' rows. The lookups by position or by y read those tops, so a layout has to come before
 * them. Column counts and heights are shared through one map, which outlives a relayout until
 * forget_sides.
 */
#include "window/diff/canvas_layout.hpp"

#include <algorithm>
#include <cmath>

#include "window/diff/long_lines.hpp"

namespace drevik::window::canvas {

namespace {

using layout::LayoutRow;
using records::Side;

}  // namespace

lines::CellWrap column_wrap(std::size_t prefix, double width, double step) {
  const double room = width - wrap_margin_columns * step;
  // Rounded down to whole columns: a room of 804 px at a step of 8 gives 100. The minimum keeps a
  // very narrow side from wrapping at next to nothing, and the outer 1 keeps the cast from giving
  // zero.
  const auto fit = static_cast<std::size_t>(
      std::max(1.0, std::floor(std::max(room, min_wrap_columns * step) / step)));
  return lines::cell_wrap(fit, prefix, static_cast<std::size_t>(std::floor(min_wrap_columns / 2)));
}

void size_side(SideHeight& side, double width, double step, double row_height) {
  // Only the width is compared, so a new step or row height needs forget_sides first. A height
  // that refine has shaped also survives here while the width holds. The initial width of -1 lets
  // the first call through.
  if (side.width == width) {
    return;
  }
  side.width = width;
  const auto columns = static_cast<double>(side.columns);
  const double room = width - wrap_margin_columns * step;
  if (side.columns > lines::long_side_columns) {
    // Wrapped by whole columns, never shaped whole: its height is exact arithmetic.
    const lines::CellWrap wrap = column_wrap(side.prefix, width, step);
    // The columns include the gutter and marker, which the wrap already accounts for, so they are
    // taken off.
    side.height = static_cast<double>(wrap.lines(side.columns - side.prefix)) * row_height;
    side.exact = true;
    return;
  }
  // Text that is not plain monospace may have glyphs wider or narrower than the step, so even when
  // its columns seem to fit it is only estimated.
  if (side.plain && columns * step <= room) {
    side.height = row_height;
    side.exact = true;
    return;
  }
  // The columns that fit on the first line, then on each line that goes on after the gutter,
  // rounded up: shaped once the row comes into view.
  const double fit = std::max(1.0, std::floor(std::max(room, min_wrap_columns * step) / step));
  // The prefix taken off is capped, so that a wide gutter still leaves half the minimum columns on
  // each further line.
  const double more = std::max(1.0, fit - std::min(static_cast<double>(side.prefix),
                                                   fit - std::floor(min_wrap_columns / 2)));
  // With 100 columns on the first line and a prefix of 10, further lines hold 90: 250 columns
  // leave 150 over, which need 2 more, so 3 rows.
  side.height = (1.0 + std::ceil(std::max(0.0, columns - fit) / more)) * row_height;
  side.exact = false;
}

void RowLayout::forget_sides() {
  heights_.clear();
  // The pointers in row_sides_ dangle once the map is cleared; this flag keeps them from being
  // read until index_sides has rebuilt them.
  sides_valid_ = false;
}

double RowLayout::side_width(const LayoutRow& laid) const {
  // A Whole row shows old and new next to each other, so each has half; a one-sided row has the
  // full width.
  return laid.kind == LayoutRow::Kind::Whole ? content_width_ / 2 : content_width_;
}

void RowLayout::lay_out(const CanvasContent& content, const CanvasMetrics& metrics,
                        double viewport_width, ShapeCache& cache) {
  const std::size_t n = content.rows.size();
  const double h = metrics.row_height();
  const bool unified_off = content.view == layout::LayoutView::Unified && !content.style.wrap;
  content_width_ = viewport_width;
  bottom_padding_ = 0;
  side_overflow_ = 0;
  if (content.view == layout::LayoutView::SideBySide && !content.style.wrap && content.file) {
    // By columns, shaping nothing: the widest side with a column to spare for the cut mark.
    std::vector<LayoutRow> laid_rows;
    laid_rows.reserve(n);
    for (const auto& row : content.rows) {
      if (const LayoutRow* laid = line_row(row)) {
        laid_rows.push_back(*laid);
      }
    }
    if (const auto widest = lines::widest_side(*content.file, laid_rows, content.number_columns)) {
      const double needed = static_cast<double>(widest->columns + 1) * metrics.advance();
      // For 120 columns at 8 px, 968 px are needed; in a viewport of 1600 a side has 800, so 168
      // px can be scrolled.
      side_overflow_ = std::max(0.0, needed - viewport_width / 2);
    }
  }
  if (unified_off && content.file) {
    std::vector<LayoutRow> laid_rows;
    laid_rows.reserve(n);
    for (const auto& row : content.rows) {
      if (const LayoutRow* laid = line_row(row)) {
        laid_rows.push_back(*laid);
      }
    }
    if (const auto measured = widest_width(content, metrics, std::move(laid_rows), cache)) {
      const double needed = *measured + content.style.font_size;
      if (needed > viewport_width) {
        // Room for the horizontal scroll bar under the last row.
        content_width_ = std::min(needed + 10, max_content_width);
        bottom_padding_ = 10;
      }
    }
  }
  const bool wrap = content.style.wrap && content.file;
  if (wrap && !sides_valid_) {
    index_sides(content);
  }
  const double step = metrics.advance();
  // One entry more than there are rows: the last is the total height. Rows of 20 and 30 give 0,
  // 20, 50.
  tops_.assign(n + 1, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const remarks::PanelRow& row = content.rows[k];
    double height = 0;
    if (const LayoutRow* laid = line_row(row)) {
      height = h;
      if (wrap) {
        const double width = side_width(*laid);
        // The taller side sets the row's height; a one-sided row leaves its second slot null.
        for (SideHeight* side : row_sides_[k]) {
          if (side != nullptr) {
            size_side(*side, width, step, h);
            height = std::max(height, side->height);
          }
        }
      }
    } else if (std::holds_alternative<LayoutRow>(row)) {
      height = h;
    } else if (std::holds_alternative<layout::HunkHeader>(row)) {
      height = metrics.hunk_height();
    } else if (const auto found = content.child_heights.find(k);
               found != content.child_heights.end()) {
      // A child row whose height is not known yet stays 0 high.
      height = found->second;
    }
    tops_[k + 1] = tops_[k] + height;
  }
}

std::optional<double> RowLayout::widest_width(const CanvasContent& content,
                                              const CanvasMetrics& metrics,
                                              std::vector<LayoutRow> lines, ShapeCache& cache) {
  // The same file, or the same rendering opened again.
  const std::string& identity = content.file->facts.identity;
  // An expired pointer locks to null and so never matches a new file at the same address. Empty
  // identities are not compared, or two files without one would pass for the same.
  const bool same_file = measured_ && (measured_->file.lock() == content.file ||
                                       (!identity.empty() && measured_->identity == identity));
  if (same_file && measured_->font_size == content.style.font_size &&
      measured_->dpi == metrics.dpi() && measured_->lines == lines) {
    return measured_->width;
  }
  std::optional<double> width;
  // One row is shaped: the widest by display columns, so a tab-indented line is not cut short.
  if (const auto widest = lines::widest_side(*content.file, lines, content.number_columns)) {
    // A line too long to shape whole is drawn in slices placed by their columns, so its
    // columns are its width; shaping it whole only to measure it would cost a frame and more.
    width = static_cast<double>(widest->columns) * metrics.advance();
    if (widest->columns <= lines::long_side_columns) {
      // Shaped without wrap, so the first line holds the whole text and its natural width is the
      // answer.
      const Shaped one = cache.shape(text_of(content, lines[widest->row], widest->side),
                                     content.style, metrics, 0, false, 0, whole_text);
      width = one.layout->lineCount() > 0 ? one.layout->lineAt(0).naturalTextWidth() : 0.0;
    }
  }
  // The line rows are moved only now, after the shaping above has read them. A result of none is
  // remembered too.
  measured_ = Measured{.file = content.file,
                       .identity = identity,
                       .font_size = content.style.font_size,
                       .dpi = metrics.dpi(),
                       .lines = std::move(lines),
                       .width = width};
  return width;
}

void RowLayout::index_sides(const CanvasContent& content) {
  const std::size_t n = content.rows.size();
  row_sides_.assign(n, {nullptr, nullptr});
  for (std::size_t k = 0; k < n; ++k) {
    const LayoutRow* laid = line_row(content.rows[k]);
    if (laid == nullptr) {
      continue;
    }
    std::size_t slot = 0;
    for (const Side side : sides_shown(*laid)) {
      // A key already in the map keeps its columns and any shaped height, so rows that merely
      // moved are not measured again. Inserting into a std::map leaves its other entries in place,
      // so the pointers taken below stay valid.
      const auto [at, added] = heights_.try_emplace(key_of(*laid, side));
      if (added) {
        const lines::SideText text = text_of(content, *laid, side);
        at->second.columns = lines::side_columns(text);
        at->second.prefix = text.gutter.size() + 1;
        at->second.plain = lines::is_plain_monospace(text);
      }
      row_sides_[k][slot++] = &at->second;
    }
  }
  sides_valid_ = true;
}

bool RowLayout::estimated(std::size_t position) const {
  if (!sides_valid_ || position >= row_sides_.size()) {
    return false;
  }
  return std::ranges::any_of(
      row_sides_[position], [](const SideHeight* side) { return side != nullptr && !side->exact; });
}

std::optional<double> RowLayout::refine(const CanvasContent& content, const CanvasMetrics& metrics,
                                        ShapeCache& cache, std::size_t from, std::size_t to,
                                        std::size_t first_visible) {
  const std::size_t n = content.rows.size();
  // Gives up unless the tops and the indexed sides both belong to the present number of rows.
  if (!content.style.wrap || !content.file || !sides_valid_ || tops_.size() != n + 1 ||
      row_sides_.size() != n) {
    return std::nullopt;
  }
  to = std::min(to, n);
  const double h = metrics.row_height();
  double above = 0;
  std::optional<std::size_t> changed;
  std::vector<double> heights;
  for (std::size_t k = from; k < to; ++k) {
    if (!estimated(k)) {
      continue;
    }
    // Never null here: only line rows are given sides, and a row without sides is not estimated.
    const LayoutRow& laid = *line_row(content.rows[k]);
    const double width = side_width(laid);
    double height = h;
    std::size_t slot = 0;
    for (const Side side : sides_shown(laid)) {
      SideHeight& known = *row_sides_[k][slot++];
      if (!known.exact) {
        Shaped shaped = cache.shape(text_of(content, laid, side), content.style, metrics, width,
                                    true, 0, whole_text);
        // Text that shapes to no line still takes one row.
        known.height = std::max(1, shaped.layout->lineCount()) * h;
        known.exact = true;
        // Kept for painting: the same text, width and wrap.
        cache.rows.insert_or_assign(key_of(laid, side), std::move(shaped));
      }
      height = std::max(height, known.height);
    }
    // The tops are left alone until the loop ends, so this is still the height from before.
    const double was = tops_[k + 1] - tops_[k];
    if (height != was) {
      if (k < first_visible) {
        // If row 3 grows from 20 to 60 and row 7 shrinks from 40 to 20 with row 5 first visible,
        // the answer is 40; rows after 7 move by only 20.
        above += height - was;
      }
      if (!changed) {
        changed = k;
        // The old heights are copied at the first change only, so a pass that changes nothing
        // costs no copy.
        heights.assign(tops_.size() - 1, 0.0);
        for (std::size_t j = 0; j < n; ++j) {
          heights[j] = tops_[j + 1] - tops_[j];
        }
      }
      heights[k] = height;
    }
  }
  if (!changed) {
    return std::nullopt;
  }
  for (std::size_t k = *changed; k < n; ++k) {
    tops_[k + 1] = tops_[k] + heights[k];
  }
  return above;
}

void RowLayout::take_child_heights(const CanvasContent& content) {
  const std::size_t n = content.rows.size();
  double top = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const remarks::PanelRow& row = content.rows[k];
    // Read before tops_[k] is overwritten: the tops are rewritten in place, and those from k on
    // are still the old ones. They must already have been laid out for these rows.
    double height = tops_[k + 1] - tops_[k];
    if (!std::holds_alternative<LayoutRow>(row) &&
        !std::holds_alternative<layout::HunkHeader>(row)) {
      const auto found = content.child_heights.find(k);
      height = found != content.child_heights.end() ? found->second : 0.0;
    }
    tops_[k] = top;
    top += height;
  }
  tops_[n] = top;
}

std::size_t RowLayout::row_at(double y) const {
  // The last row whose top is at most y.
  const auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - tops_.begin()) - 1));
}

std::pair<std::size_t, std::size_t> RowLayout::visible_rows(double top, double bottom) const {
  if (tops_.size() < 2) {
    return {0, 0};
  }
  const std::size_t n = tops_.size() - 1;
  const std::size_t first = row_at(top);
  // The first row that starts at or below the bottom ends the range: with tops 0, 20, 50, 80, the
  // span from 25 to 50 gives [1, 2).
  const auto last =
      std::lower_bound(tops_.begin() + static_cast<std::ptrdiff_t>(first), tops_.end() - 1, bottom);
  return {first, std::min(n, static_cast<std::size_t>(last - tops_.begin()))};
}

QRectF RowLayout::rect(std::size_t position) const {
  return {0, tops_[position], content_width_, tops_[position + 1] - tops_[position]};
}

}  // namespace drevik::window::canvas
