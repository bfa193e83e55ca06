#include "window/diff/diff_canvas.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "window/diff/cut_mark.hpp"
#include "window/diff/long_lines.hpp"
#include "window/kit/paint.hpp"

namespace drevik::window {

namespace {

using layout::LayoutRow;
using records::Side;

// Wrapping never uses a width below this many columns.
constexpr double min_wrap_columns = 20;

// A wrapped line ends this many columns short of its side's right edge: clear of the other
// side's gutter and of the scroll bar.
constexpr double wrap_margin_columns = 1;

// The widest unified line is shaped to measure it up to this many columns, else counted.
constexpr std::size_t max_measured_columns = 100000;

// A slice's end that takes every character.
constexpr std::size_t whole_text = static_cast<std::size_t>(-1);

const LayoutRow* line_row(const remarks::PanelRow& row) {
  const auto* laid = std::get_if<LayoutRow>(&row);
  return laid != nullptr && laid->kind != LayoutRow::Kind::Fold ? laid : nullptr;
}

std::vector<Side> sides_shown(const LayoutRow& laid) {
  if (laid.kind == LayoutRow::Kind::OneSide) {
    return {laid.side};
  }
  return {Side::Old, Side::New};
}

QColor piece_colour(const lines::Piece& piece, const QColor& fallback) {
  return piece.colour ? QColor(piece.colour->red, piece.colour->green, piece.colour->blue)
                      : fallback;
}

// A side's text as shaped: the gutter and marker (unless the slice starts past them) and the
// pieces' characters between text columns `from` and `to`. `starts` holds where each piece starts
// in `text` (UTF-16), its last entry the end.
struct Built {
  QString text;
  std::vector<int> starts;
  std::vector<QTextLayout::FormatRange> formats;
  /// The text column the shaped text starts at: 0 with the gutter, else past it.
  std::size_t first_column = 0;
  /// Every character is in.
  bool complete = true;
  std::vector<std::size_t> piece_from;
  std::vector<std::size_t> piece_start;
  /// The piece `starts` begins with: pieces before the slice are left out when their columns
  /// are indexed.
  std::size_t first_piece = 0;
};

Built build_text(const lines::SideText& side, const lines::DiffStyle& style, const QFont& regular,
                 const QFont& bold, std::size_t from, std::size_t to,
                 const lines::PieceIndex* index) {
  Built out;
  if (from == 0) {
    out.text = QString::fromUtf8(side.gutter.data(), static_cast<int>(side.gutter.size()));
    out.text.append(QChar(side.marker));
    QTextCharFormat dim;
    dim.setForeground(style.dim);
    dim.setFont(regular);
    out.formats.push_back({0, out.text.size(), dim});
  }
  bool started = from == 0;
  std::size_t columns = 0;
  std::size_t byte = 0;
  if (index != nullptr && from > 0 && index->columns.size() == side.pieces.size() + 1) {
    out.first_piece = index->piece_at(from);
    columns = index->columns[out.first_piece];
    byte = index->bytes[out.first_piece];
  }
  for (std::size_t p = out.first_piece; p < side.pieces.size(); ++p) {
    const lines::Piece& piece = side.pieces[p];
    out.starts.push_back(out.text.size());
    out.piece_start.push_back(byte);
    out.piece_from.push_back(byte);
    byte += piece.source_bytes();
    std::string_view text = piece.text;
    const std::size_t wide = lines::display_columns(text, columns);
    if (!started) {
      if (columns + wide < from) {
        columns += wide;
        continue;
      }
      const lines::ColumnCut cut = lines::column_cut(text, columns, from);
      text = text.substr(cut.byte);
      out.piece_from.back() += cut.byte;
      columns = cut.column;
      out.first_column = columns;
      started = true;
    }
    if (columns >= to) {
      if (!text.empty()) {
        // The rest is never on screen.
        out.complete = false;
        break;
      }
      continue;
    }
    if (columns + lines::display_columns(text, columns) > to) {
      // The rest is never on screen.
      text = text.substr(0, lines::column_cut(text, columns, to).byte);
      out.complete = false;
    }
    columns += lines::display_columns(text, columns);
    const QString part = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    QTextCharFormat format;
    format.setForeground(piece.marker ? style.marker : piece_colour(piece, style.text));
    format.setFont(piece.bold ? bold : regular);
    out.formats.push_back({out.text.size(), part.size(), format});
    out.text.append(part);
  }
  if (!started) {
    // The slice starts past the end of the text.
    out.first_column = columns;
  }
  out.starts.push_back(out.text.size());
  return out;
}

QColor base_fill(const lines::SideText& text, const LayoutRow& laid, const lines::DiffStyle& style,
                 std::optional<QColor>& out) {
  if (laid.kind == LayoutRow::Kind::Whole && !text.present) {
    out = style.missing_side;
  } else if (text.tint == lines::Tint::Inserted) {
    out = style.inserted_line;
  } else if (text.tint == lines::Tint::Deleted) {
    out = style.deleted_line;
  } else if (style.theme_background) {
    out = style.background;
  }
  return out.value_or(QColor());
}

}  // namespace

DiffCanvas::DiffCanvas(const kit::Look& look, QWidget* parent)
    : QAbstractScrollArea(parent), look_(look) {
  setObjectName(QStringLiteral("diff"));
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  viewport()->setFocusPolicy(Qt::NoFocus);
  connect(&look_, &kit::Look::changed, this, [this] {
    dirty_ = true;
    viewport()->update();
  });
}

DiffCanvas::~DiffCanvas() = default;

void DiffCanvas::set_content(CanvasContent content) {
  lines::DiffStyle shown_style = content_.style;
  shown_style.content_width = content.style.content_width;
  const bool same_rows =
      content_.file == content.file && content_.rows == content.rows &&
      shown_style == content.style && content_.colour_generation == content.colour_generation &&
      content_.view == content.view && content_.child_heights == content.child_heights;
  const auto content_width = content_.style.content_width;
  content_ = std::move(content);
  content_.style.content_width = content_width;
  if (!same_rows) {
    dirty_ = true;
    key_ = {};
    rows_kept_ = false;
    sides_valid_ = false;
  }
  viewport()->update();
}

void DiffCanvas::set_pinned(std::optional<std::size_t> hunk) {
  if (pinned_ != hunk) {
    pinned_ = hunk;
    viewport()->update();
  }
}

double DiffCanvas::row_height() const { return content_.style.font_size * 1.3; }

QFont DiffCanvas::mono(bool bold) const {
  // By point size so that fractional pixel sizes hold.
  QFont font(QStringLiteral("Liberation Mono"));
  font.setStyleHint(QFont::Monospace);
  font.setPointSizeF(content_.style.font_size * 72.0 / std::max(1, logicalDpiY()));
  font.setBold(bold);
  return font;
}

double DiffCanvas::advance() const {
  return QFontMetricsF(mono(false), viewport()).horizontalAdvance(QLatin1Char('0'));
}

double DiffCanvas::hunk_height() const {
  // Whole pixels: the pinned header's edge is never a blend of it and the line under it.
  return kit::line_height(13, look_) + std::round(look_.px(4));
}

double DiffCanvas::side_width(const LayoutRow& laid) const {
  return laid.kind == LayoutRow::Kind::Whole ? content_width_ / 2 : content_width_;
}

lines::SideText DiffCanvas::text_of(const LayoutRow& laid, Side side) const {
  return lines::side_text(content_.file->rows.at(laid.index), laid, side, {});
}

std::span<const records::ByteSpan> DiffCanvas::matches_of(std::size_t index, Side side) const {
  const auto found = content_.search.matches.find(records::RowLine{index, side});
  if (found == content_.search.matches.end()) {
    return {};
  }
  return found->second;
}

DiffCanvas::Shaped DiffCanvas::shape(const lines::SideText& text, double width, bool wrap,
                                     std::size_t from, std::size_t to,
                                     const lines::PieceIndex* index) {
  ++shaped_;
  const QFont regular = mono(false);
  Built built = build_text(text, content_.style, regular, mono(true), from, to, index);
  Shaped out;
  out.starts = std::move(built.starts);
  out.piece_from = std::move(built.piece_from);
  out.piece_start = std::move(built.piece_start);
  out.first_piece = built.first_piece;
  out.first_column = built.first_column;
  out.sliced = from > 0;
  out.complete = built.complete;
  out.to = to;
  out.layout = std::make_unique<QTextLayout>(built.text, regular, viewport());
  out.layout->setFormats(
      QVector<QTextLayout::FormatRange>(built.formats.begin(), built.formats.end()));
  QTextOption option;
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  // Left to right always: with the bidirectional controls drawn as markers, only the letters'
  // own direction is left to the bidirectional algorithm.
  option.setTextDirection(Qt::LeftToRight);
  // Tab stops every few columns counted from the end of the gutter and marker; a slice starts
  // at its first column, so its stops move left with it.
  const double step = advance();
  const double prefix = static_cast<double>(text.gutter.size() + 1);
  out.origin = out.sliced ? (prefix + static_cast<double>(out.first_column)) * step : 0.0;
  QList<qreal> stops;
  if (built.text.contains(QLatin1Char('\t'))) {
    const double last = static_cast<double>(std::min(lines::side_columns(text), to)) + 4;
    const auto first_stop =
        static_cast<double>((out.first_column / lines::tab_columns + 1) * lines::tab_columns);
    for (double column = first_stop; column <= last; column += lines::tab_columns) {
      stops.append((prefix + column) * step - out.origin);
    }
  }
  option.setTabArray(stops);
  out.layout->setTextOption(option);
  out.layout->setCacheEnabled(true);
  const double line = row_height();
  const double wrap_width = std::max(width - wrap_margin_columns * step, min_wrap_columns * step);
  // A wrapped line goes on after the gutter and the marker, not under them, leaving it half the
  // narrowest wrap at the least.
  const double inset =
      out.sliced
          ? 0.0
          : std::clamp(prefix * step, 0.0, wrap_width - std::floor(min_wrap_columns / 2) * step);
  out.layout->beginLayout();
  double y = 0;
  for (QTextLine l = out.layout->createLine(); l.isValid(); l = out.layout->createLine()) {
    const double x = wrap && y > 0 ? inset : 0.0;
    if (wrap) {
      l.setLineWidth(wrap_width - x);
    }
    l.setPosition(QPointF(x, y));
    y += line;
  }
  out.layout->endLayout();
  return out;
}

double DiffCanvas::wrapped_height(const lines::SideText& text, double width, bool arithmetic) {
  const double columns = static_cast<double>(lines::side_columns(text));
  if (arithmetic && lines::is_plain_monospace(text) &&
      columns * advance() <= width - wrap_margin_columns * advance()) {
    return row_height();
  }
  const Shaped shaped = shape(text, width, true, 0, whole_text);
  return std::max(1, shaped.layout->lineCount()) * row_height();
}

void DiffCanvas::relayout() {
  LayoutKey shape_key = key_;
  shape_key.rows = 0;
  if (!(shape_key == shape_key_)) {
    shape_key_ = shape_key;
    shaped_rows_.clear();
    shaped_lines_.clear();
    long_sides_.clear();
  }
  // Columns and heights survive a width change; sides are sized again for the new width.
  LayoutKey height_key = shape_key;
  height_key.width = 0;
  if (!(height_key == height_key_)) {
    height_key_ = height_key;
    heights_.clear();
    sides_valid_ = false;
  }
  const std::size_t n = content_.rows.size();
  // The row at the top of the view and how far into it the view starts, to keep it in place.
  std::optional<std::pair<std::size_t, double>> anchor;
  if (rows_kept_ && n > 0 && tops_.size() == n + 1) {
    const int value = verticalScrollBar()->value();
    if (anchor_ && anchor_->value == value && anchor_->row < n) {
      anchor = {anchor_->row, anchor_->into};
    } else {
      const std::size_t top_row = row_at(value);
      anchor = {top_row, value - tops_[top_row]};
    }
  }
  anchor_.reset();
  rows_kept_ = true;
  const double h = row_height();
  const bool unified_off = content_.view == layout::LayoutView::Unified && !content_.style.wrap;
  const double viewport_width = viewport()->width();
  content_width_ = viewport_width;
  bottom_padding_ = 0;
  if (unified_off && content_.file) {
    std::vector<LayoutRow> laid_rows;
    laid_rows.reserve(n);
    for (const auto& row : content_.rows) {
      if (const LayoutRow* laid = line_row(row)) {
        laid_rows.push_back(*laid);
      }
    }
    if (const auto measured = widest_width(std::move(laid_rows))) {
      const double needed = *measured + content_.style.font_size;
      if (needed > viewport_width) {
        // Room for the horizontal scroll bar under the last row.
        content_width_ = std::min(needed + 10, max_content_width);
        bottom_padding_ = 10;
      }
    }
  }
  content_.style.content_width = unified_off ? std::optional<double>(content_width_) : std::nullopt;
  const bool wrap = content_.style.wrap && content_.file;
  if (wrap && !sides_valid_) {
    index_sides();
  }
  const double step = advance();
  tops_.assign(n + 1, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const remarks::PanelRow& row = content_.rows[k];
    double height = 0;
    if (const LayoutRow* laid = line_row(row)) {
      height = h;
      if (wrap) {
        const double width = side_width(*laid);
        for (SideHeight* side : row_sides_[k]) {
          if (side != nullptr) {
            size_side(*side, width, step);
            height = std::max(height, side->height);
          }
        }
      }
    } else if (std::holds_alternative<LayoutRow>(row)) {
      height = h;
    } else if (std::holds_alternative<layout::HunkHeader>(row)) {
      height = hunk_height();
    } else if (const auto found = content_.child_heights.find(k);
               found != content_.child_heights.end()) {
      height = found->second;
    }
    tops_[k + 1] = tops_[k] + height;
  }
  update_scroll_ranges();
  std::optional<std::pair<std::size_t, double>> kept;
  if (anchor) {
    const auto [top_row, into] = *anchor;
    const double into_kept = std::min(into, std::max(0.0, tops_[top_row + 1] - tops_[top_row] - 1));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(tops_[top_row] + into_kept)));
    kept = {top_row, into_kept};
  }
  refine_view();
  if (kept) {
    // Rows made exact above the top row moved it, and the view with it, by whole pixels; the
    // point of the row the view is at stays the one asked for.
    const auto [top_row, into] = *kept;
    const double exact = tops_[top_row] + std::min(into, tops_[top_row + 1] - tops_[top_row] - 1);
    verticalScrollBar()->setValue(static_cast<int>(std::lround(exact)));
    anchor_ = Anchor{top_row, into, verticalScrollBar()->value()};
  }
  if (on_laid_out) {
    on_laid_out();
  }
}

std::optional<double> DiffCanvas::widest_width(std::vector<LayoutRow> lines) {
  const int dpi = logicalDpiY();
  if (measured_ && measured_->file.lock() == content_.file &&
      measured_->font_size == content_.style.font_size && measured_->dpi == dpi &&
      measured_->lines == lines) {
    return measured_->width;
  }
  std::optional<double> width;
  // One row is shaped: the widest by display columns, so a tab-indented line is not cut short.
  if (const auto widest = lines::widest_side(*content_.file, lines)) {
    // A line too long to shape whole is measured by its columns.
    width = static_cast<double>(widest->columns) * advance();
    if (widest->columns <= max_measured_columns) {
      const Shaped one = shape(text_of(lines[widest->row], widest->side), 0, false, 0, whole_text);
      width = one.layout->lineCount() > 0 ? one.layout->lineAt(0).naturalTextWidth() : 0.0;
    }
  }
  measured_ = Measured{.file = content_.file,
                       .font_size = content_.style.font_size,
                       .dpi = dpi,
                       .lines = std::move(lines),
                       .width = width};
  return width;
}

void DiffCanvas::index_sides() {
  const std::size_t n = content_.rows.size();
  row_sides_.assign(n, {nullptr, nullptr});
  for (std::size_t k = 0; k < n; ++k) {
    const LayoutRow* laid = line_row(content_.rows[k]);
    if (laid == nullptr) {
      continue;
    }
    std::size_t slot = 0;
    for (const Side side : sides_shown(*laid)) {
      const auto [at, added] =
          heights_.try_emplace(RowKey{laid->index, side, laid->kind, laid->paired});
      if (added) {
        const lines::SideText text = text_of(*laid, side);
        at->second.columns = lines::side_columns(text);
        at->second.prefix = text.gutter.size() + 1;
        at->second.plain = lines::is_plain_monospace(text);
      }
      row_sides_[k][slot++] = &at->second;
    }
  }
  sides_valid_ = true;
}

void DiffCanvas::size_side(SideHeight& side, double width, double step) const {
  if (side.width == width) {
    return;
  }
  side.width = width;
  const auto columns = static_cast<double>(side.columns);
  const double room = width - wrap_margin_columns * step;
  if (side.columns > lines::long_side_columns) {
    // Wrapped by whole columns, never shaped whole: its height is exact arithmetic.
    const auto fit = static_cast<std::size_t>(
        std::max(1.0, std::floor(std::max(room, min_wrap_columns * step) / step)));
    const lines::CellWrap wrap = lines::cell_wrap(
        fit, side.prefix, static_cast<std::size_t>(std::floor(min_wrap_columns / 2)));
    side.height = static_cast<double>(wrap.lines(side.columns - side.prefix)) * row_height();
    side.exact = true;
    return;
  }
  if (side.plain && columns * step <= room) {
    side.height = row_height();
    side.exact = true;
    return;
  }
  // The columns that fit on the first line, then on each line that goes on after the gutter,
  // rounded up: shaped once the row comes into view.
  const double fit = std::max(1.0, std::floor(std::max(room, min_wrap_columns * step) / step));
  const double more = std::max(1.0, fit - std::min(static_cast<double>(side.prefix),
                                                   fit - std::floor(min_wrap_columns / 2)));
  side.height = (1.0 + std::ceil(std::max(0.0, columns - fit) / more)) * row_height();
  side.exact = false;
}

bool DiffCanvas::height_estimated(std::size_t position) const {
  if (!sides_valid_ || position >= row_sides_.size()) {
    return false;
  }
  return std::ranges::any_of(
      row_sides_[position], [](const SideHeight* side) { return side != nullptr && !side->exact; });
}

bool DiffCanvas::refine_rows(std::size_t from, std::size_t to) {
  const std::size_t n = content_.rows.size();
  if (!content_.style.wrap || !content_.file || !sides_valid_ || tops_.size() != n + 1 ||
      row_sides_.size() != n) {
    return false;
  }
  to = std::min(to, n);
  const double value = verticalScrollBar()->value();
  const std::size_t first_visible = row_at(value);
  double above = 0;
  std::optional<std::size_t> changed;
  std::vector<double> heights;
  for (std::size_t k = from; k < to; ++k) {
    if (!height_estimated(k)) {
      continue;
    }
    const LayoutRow& laid = *line_row(content_.rows[k]);
    const double width = side_width(laid);
    double height = row_height();
    std::size_t slot = 0;
    for (const Side side : sides_shown(laid)) {
      SideHeight& known = *row_sides_[k][slot++];
      if (!known.exact) {
        Shaped shaped = shape(text_of(laid, side), width, true, 0, whole_text);
        known.height = std::max(1, shaped.layout->lineCount()) * row_height();
        known.exact = true;
        // Kept for painting: the same text, width and wrap.
        shaped_rows_.insert_or_assign(RowKey{laid.index, side, laid.kind, laid.paired},
                                      std::move(shaped));
      }
      height = std::max(height, known.height);
    }
    const double was = tops_[k + 1] - tops_[k];
    if (height != was) {
      if (k < first_visible) {
        above += height - was;
      }
      if (!changed) {
        changed = k;
        heights.assign(tops_.size() - 1, 0.0);
        for (std::size_t j = 0; j < n; ++j) {
          heights[j] = tops_[j + 1] - tops_[j];
        }
      }
      heights[k] = height;
    }
  }
  if (!changed) {
    return false;
  }
  for (std::size_t k = *changed; k < n; ++k) {
    tops_[k + 1] = tops_[k] + heights[k];
  }
  update_scroll_ranges();
  if (above != 0) {
    verticalScrollBar()->setValue(static_cast<int>(std::lround(value + above)));
  }
  return true;
}

bool DiffCanvas::refine_view() {
  // A few rows either side of the view are made exact too, so that a short scroll finds them.
  constexpr std::size_t margin = 4;
  const std::size_t n = content_.rows.size();
  bool changed = false;
  for (std::size_t pass = 0; pass < n + 1; ++pass) {
    if (tops_.size() != n + 1 || n == 0) {
      break;
    }
    const double top = verticalScrollBar()->value();
    const auto [first, last] = visible_rows(top, top + viewport()->height());
    if (!refine_rows(first > margin ? first - margin : 0, last + margin)) {
      break;
    }
    changed = true;
  }
  return changed;
}

void DiffCanvas::laid_out_later() {
  // Not from inside a paint or a query: child widgets are placed again on the next turn.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (on_laid_out) {
          on_laid_out();
        }
      },
      Qt::QueuedConnection);
}

void DiffCanvas::update_scroll_ranges() {
  const double height = tops_.empty() ? 0.0 : tops_.back() + bottom_padding_;
  horizontalScrollBar()->setRange(
      0, std::max(0, static_cast<int>(std::ceil(content_width_ - viewport()->width()))));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setRange(
      0, std::max(0, static_cast<int>(std::ceil(height - viewport()->height()))));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(static_cast<int>(std::ceil(row_height())));
}

void DiffCanvas::ensure_layout(bool painting) {
  const LayoutKey key{.file = content_.file.get(),
                      .rows = content_.rows.size(),
                      .width = static_cast<double>(viewport()->width()),
                      .font_size = content_.style.font_size,
                      .wrap = content_.style.wrap,
                      .colours = content_.colour_generation,
                      .view = static_cast<int>(content_.view)};
  if (!dirty_ && key == key_) {
    return;
  }
  // A new width alone waits for the next frame: a drag of the panel's edge lays out once per
  // frame, not once per move. Everything else lays out at once.
  LayoutKey same_but_width = key;
  same_but_width.width = key_.width;
  if (!painting && !dirty_ && same_but_width == key_ && !tops_.empty()) {
    viewport()->update();
    return;
  }
  key_ = key;
  dirty_ = false;
  relayout();
}

std::size_t DiffCanvas::row_at(double y) const {
  // The last row whose top is at most y.
  const auto it = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
  return static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, (it - tops_.begin()) - 1));
}

std::pair<std::size_t, std::size_t> DiffCanvas::visible_rows(double top, double bottom) const {
  const std::size_t n = content_.rows.size();
  if (n == 0) {
    return {0, 0};
  }
  const std::size_t first = row_at(top);
  const auto last =
      std::lower_bound(tops_.begin() + static_cast<std::ptrdiff_t>(first), tops_.end() - 1, bottom);
  return {first, std::min(n, static_cast<std::size_t>(last - tops_.begin()))};
}

QPointF DiffCanvas::offset() const {
  return {static_cast<double>(horizontalScrollBar()->value()),
          static_cast<double>(verticalScrollBar()->value())};
}

QSizeF DiffCanvas::content_size() {
  ensure_layout();
  return {content_width_, tops_.back() + bottom_padding_};
}

void DiffCanvas::paintEvent(QPaintEvent* /*event*/) {
  ensure_layout(true);
  // What is about to be painted has its exact height.
  if (refine_view()) {
    laid_out_later();
  }
  QPainter painter(viewport());
  const lines::DiffStyle& style = content_.style;
  painter.fillRect(viewport()->rect(), style.theme_background
                                           ? style.background
                                           : look_.palette().background.base.color);
  if (!content_.file) {
    return;
  }
  const QPointF at = offset();
  const QRectF visible(at, QSizeF(viewport()->size()));
  const auto [first, last] = visible_rows(visible.top(), visible.bottom());
  // Keep shaped text only for rows in view.
  std::vector<RowKey> in_view;
  for (std::size_t k = first; k < last; ++k) {
    if (const LayoutRow* laid = line_row(content_.rows[k])) {
      for (const Side side : sides_shown(*laid)) {
        in_view.push_back({laid->index, side, laid->kind, laid->paired});
      }
    }
  }
  std::ranges::sort(in_view);
  std::erase_if(shaped_rows_, [&](const auto& entry) {
    return !std::ranges::binary_search(in_view, entry.first);
  });
  std::erase_if(shaped_lines_, [&](const auto& entry) {
    return !std::ranges::binary_search(in_view, entry.first.side);
  });
  painter.translate(-at);
  for (std::size_t k = first; k < last; ++k) {
    const QRectF rect(0, tops_[k], content_width_, tops_[k + 1] - tops_[k]);
    const remarks::PanelRow& row = content_.rows[k];
    if (const LayoutRow* laid = line_row(row)) {
      paint_line(painter, *laid, rect.top(), rect.height(), visible);
    } else if (const auto* fold = std::get_if<LayoutRow>(&row)) {
      paint_fold(painter, *fold, rect);
    } else if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
      paint_hunk(painter, *header, rect,
                 style.theme_background ? style.text : look_.palette().background.base.text);
    }
  }
  painter.resetTransform();
  if (pinned_) {
    for (const auto& row : content_.rows) {
      if (const auto* header = std::get_if<layout::HunkHeader>(&row);
          header != nullptr && header->hunk == *pinned_) {
        const QRectF rect(0, 0, viewport()->width(), hunk_height());
        painter.fillRect(rect.translated(0, 2), QColor(0, 0, 0, 40));
        painter.fillRect(rect, look_.palette().background.weak.color);
        paint_hunk(painter, *header, rect, look_.palette().background.weak.text);
        break;
      }
    }
  }
}

void DiffCanvas::paint_line(QPainter& painter, const LayoutRow& laid, double top, double height,
                            const QRectF& visible) {
  const lines::DiffStyle& style = content_.style;
  const double width = side_width(laid);
  const model::DiffRow& row = content_.file->rows.at(laid.index);
  const std::optional<Side> own = lines::row_side(row, laid);
  const bool is_cursor =
      content_.cursor && own && content_.cursor->row == laid.index && content_.cursor->side == *own;
  for (const Side side : sides_shown(laid)) {
    const double left = laid.kind == LayoutRow::Kind::Whole && side == Side::New ? width : 0;
    const QRectF rect(left, top, width, height);
    const RowKey at{laid.index, side, laid.kind, laid.paired};
    lines::SideText short_text;
    const LongSide* long_side = long_side_of(laid, side, short_text);
    const lines::SideText& text = long_side != nullptr ? long_side->text : short_text;
    std::optional<QColor> fill;
    base_fill(text, laid, style, fill);
    const auto& sel = content_.selection;
    // An unchanged line drawn once (unified) stands on both sides: picked on either.
    const bool on_picked_side = sel.side && (*sel.side == side || laid.paired);
    const auto& picked = on_picked_side && *sel.side == Side::Old ? row.old_side : row.new_side;
    if (is_cursor) {
      fill = style.cursor;
    } else if (on_picked_side && picked && picked->line_number >= std::min(sel.start, sel.end) &&
               picked->line_number <= std::max(sel.start, sel.end)) {
      fill = style.selection;
    }
    const QRectF clip = rect.intersected(visible);
    if (fill) {
      painter.fillRect(clip, *fill);
    }
    if (!text.present && laid.kind == LayoutRow::Kind::Whole) {
      continue;
    }
    const lines::PieceIndex* index = long_side != nullptr ? &long_side->index : nullptr;
    if (style.wrap && long_side != nullptr) {
      paint_long_wrapped(painter, at, *long_side, QPointF(left, top), width, clip);
      continue;
    }
    // Wrap off, only the columns that can be on screen are shaped: side by side up to the
    // side's edge, unified the slice under the horizontal offset with a screen's width of margin
    // either way, shaped again once scrolling leaves it.
    std::size_t need_from = 0;
    std::size_t need_to = whole_text;
    std::size_t slice_from = 0;
    std::size_t slice_to = whole_text;
    if (!style.wrap) {
      const double step = advance();
      const auto prefix = static_cast<double>(text.gutter.size() + 1);
      const double x0 = laid.kind == LayoutRow::Kind::Whole ? 0.0 : visible.left();
      const double x1 = laid.kind == LayoutRow::Kind::Whole ? width : visible.right();
      const double screen = std::ceil(visible.width() / step) + 8;
      const double lo = std::floor(x0 / step) - prefix;
      const double hi = std::ceil(x1 / step) - prefix + 8;
      need_from = lo > 0 ? static_cast<std::size_t>(lo) : 0;
      need_to = static_cast<std::size_t>(std::max(0.0, hi));
      slice_from = lo > screen ? static_cast<std::size_t>(lo - screen) : 0;
      slice_to = laid.kind == LayoutRow::Kind::Whole
                     ? need_to
                     : static_cast<std::size_t>(std::max(0.0, hi + screen));
    }
    auto found = shaped_rows_.find(at);
    if (found != shaped_rows_.end()) {
      const Shaped& kept = found->second;
      const bool covers =
          (!kept.sliced || kept.first_column <= need_from) && (kept.complete || kept.to >= need_to);
      if (!covers) {
        shaped_rows_.erase(found);
        found = shaped_rows_.end();
      }
    }
    if (found == shaped_rows_.end()) {
      found = shaped_rows_.emplace(at, shape(text, width, style.wrap, slice_from, slice_to, index))
                  .first;
    }
    draw_shaped(painter, found->second, text, matches_of(laid.index, side), QPointF(left, top),
                clip);
    if (!style.wrap) {
      // Cut at the side's edge, or, scrolling sideways, at the view's.
      const double right = std::min(left + width, visible.right());
      painter.save();
      painter.setClipRect(clip);
      lines::paint_cut_mark(painter, QRectF(left, top, right - left, row_height()), text, style,
                            fill, advance());
      painter.restore();
    }
  }
}

const DiffCanvas::LongSide* DiffCanvas::long_side_of(const LayoutRow& laid, Side side,
                                                     lines::SideText& short_text) {
  const RowKey at{laid.index, side, laid.kind, laid.paired};
  if (const auto found = long_sides_.find(at); found != long_sides_.end()) {
    return &found->second;
  }
  short_text = text_of(laid, side);
  std::size_t bytes = short_text.gutter.size() + 1;
  for (const lines::Piece& piece : short_text.pieces) {
    bytes += piece.text.size();
  }
  // Columns are at most bytes: only a side with many bytes is counted.
  if (bytes <= lines::long_side_columns) {
    return nullptr;
  }
  lines::PieceIndex index = lines::index_pieces(short_text);
  if (short_text.gutter.size() + 1 + index.total() <= lines::long_side_columns) {
    return nullptr;
  }
  return &long_sides_.emplace(at, LongSide{std::move(short_text), std::move(index)}).first->second;
}

lines::CellWrap DiffCanvas::long_wrap(const LongSide& side, double width) const {
  const double step = advance();
  const double room = width - wrap_margin_columns * step;
  const auto fit = static_cast<std::size_t>(
      std::max(1.0, std::floor(std::max(room, min_wrap_columns * step) / step)));
  return lines::cell_wrap(fit, side.text.gutter.size() + 1,
                          static_cast<std::size_t>(std::floor(min_wrap_columns / 2)));
}

void DiffCanvas::paint_long_wrapped(QPainter& painter, const RowKey& at, const LongSide& side,
                                    QPointF origin, double width, const QRectF& clip) {
  // Only the visual lines under the clip are shaped, each on its own.
  const double line = row_height();
  const lines::CellWrap wrap = long_wrap(side, width);
  const std::size_t count = wrap.lines(side.index.total());
  const double from = std::floor((clip.top() - origin.y()) / line);
  const double to = std::ceil((clip.bottom() - origin.y()) / line);
  const auto first = static_cast<std::size_t>(std::max(0.0, from));
  const auto last = std::min(count, static_cast<std::size_t>(std::max(0.0, to)));
  const auto matches = matches_of(at.index, at.side);
  const double inset = static_cast<double>(wrap.first + side.text.gutter.size() + 1 - wrap.more);
  // Visual lines a screen or more away from the clip are let go.
  const std::size_t keep = last - first;
  std::erase_if(shaped_lines_, [&](const auto& entry) {
    return entry.first.side == at &&
           (entry.first.line + keep < first || entry.first.line >= last + keep);
  });
  for (std::size_t l = first; l < last; ++l) {
    const auto [c0, c1] = wrap.columns_of(l);
    const LineKey key{at, l};
    auto found = shaped_lines_.find(key);
    if (found == shaped_lines_.end()) {
      Shaped shaped = shape(side.text, width, false, c0, c1, &side.index);
      shaped.origin = l == 0 ? 0.0 : inset * advance();
      found = shaped_lines_.emplace(key, std::move(shaped)).first;
    }
    draw_shaped(painter, found->second, side.text, matches,
                QPointF(origin.x(), origin.y() + static_cast<double>(l) * line), clip);
  }
}

void DiffCanvas::draw_shaped(QPainter& painter, const Shaped& shaped, const lines::SideText& text,
                             std::span<const records::ByteSpan> matches, QPointF at,
                             const QRectF& clip) {
  const lines::DiffStyle& style = content_.style;
  const double left = at.x();
  const double top = at.y();
  painter.save();
  painter.setClipRect(clip);
  // Change and match backgrounds fill the whole row line, painted by us behind the glyphs:
  // changed pieces, then the search's matches over them, from byte ranges to UTF-16 offsets.
  // Only the shaped lines under the clip are filled, one span per run of changed pieces.
  const int text_end = shaped.starts.back();
  const auto fill_span = [&](int from, int to, const QColor& colour) {
    for (int l = 0; l < shaped.layout->lineCount(); ++l) {
      const QTextLine line = shaped.layout->lineAt(l);
      if (top + line.y() > clip.bottom() || top + line.y() + row_height() < clip.top()) {
        continue;
      }
      const int a = std::max(from, line.textStart());
      const int b = std::min(to, line.textStart() + line.textLength());
      if (a >= b) {
        continue;
      }
      const double x0 = line.cursorToX(a);
      const double x1 = line.cursorToX(b);
      painter.fillRect(QRectF(left + shaped.origin + x0, top + line.y(), x1 - x0, row_height()),
                       colour);
    }
  };
  const std::size_t first = shaped.first_piece;
  const std::size_t pieces =
      std::min(text.pieces.size() - std::min(first, text.pieces.size()), shaped.piece_start.size());
  const QColor change =
      text.tint == lines::Tint::Inserted ? style.inserted_change : style.deleted_change;
  for (std::size_t p = 0; p < pieces;) {
    if (text.pieces[first + p].backing != lines::Backing::Change) {
      ++p;
      continue;
    }
    std::size_t end = p + 1;
    while (end < pieces && text.pieces[first + end].backing == lines::Backing::Change) {
      ++end;
    }
    fill_span(std::min(shaped.starts[p], text_end), std::min(shaped.starts[end], text_end), change);
    p = end;
  }
  const auto utf16_at = [&](std::size_t byte) {
    if (pieces == 0) {
      return text_end;
    }
    // The last piece in the slice that starts at or before the byte.
    const auto after =
        std::upper_bound(shaped.piece_start.begin() + 1,
                         shaped.piece_start.begin() + static_cast<std::ptrdiff_t>(pieces), byte);
    const auto p = static_cast<std::size_t>(after - shaped.piece_start.begin()) - 1;
    if (byte <= shaped.piece_from[p]) {
      return shaped.starts[p];
    }
    const std::string& piece = text.pieces[first + p].text;
    const std::size_t skip = shaped.piece_from[p] - shaped.piece_start[p];
    const std::size_t upto = std::min(byte - shaped.piece_start[p], piece.size());
    const int units = QString::fromUtf8(piece.data() + skip, static_cast<int>(upto - skip)).size();
    return std::min(shaped.starts[p] + units, shaped.starts[p + 1]);
  };
  for (const records::ByteSpan& match : matches) {
    if (match.start < match.end) {
      fill_span(utf16_at(match.start), utf16_at(match.end), style.search_match);
    }
  }
  const QPointF pen(left + shaped.origin,
                    top + (row_height() - QFontMetricsF(mono(false)).height()) / 2);
  shaped.layout->draw(&painter, pen, {}, clip);
  painter.restore();
}

QRectF DiffCanvas::hunk_tick(const QRectF& rect) const {
  return {rect.left() + look_.px(5), rect.top() + (rect.height() - look_.px(kit::tick_box)) / 2,
          look_.px(kit::tick_box), look_.px(kit::tick_box)};
}

void DiffCanvas::paint_hunk(QPainter& painter, const layout::HunkHeader& header, const QRectF& rect,
                            const QColor& ink) {
  const bool read = header.hunk < content_.hunks_read.size() && content_.hunks_read[header.hunk];
  const QRectF tick = hunk_tick(rect);
  kit::paint_tick(painter, tick.topLeft(), read ? kit::TickState::Ticked : kit::TickState::Unticked,
                  look_);
  const std::string caption = layout::hunk_caption(
      layout::HunkLines{
          .hunk = header.hunk, .first = header.first, .last = header.last, .side = header.side},
      content_.file->hunks.size());
  const QRectF text_rect(tick.right() + look_.px(6), rect.top() + look_.px(2), rect.width(),
                         rect.height());
  kit::paint_text(painter, text_rect, kit::Wording{.text = kit::qt_text(caption), .size = 13}, ink,
                  look_, false);
}

namespace {

QString fold_text(std::size_t hidden) {
  return QString::fromStdString(fmt::format("… {} unchanged line(s)", hidden));
}

}  // namespace

std::pair<QRectF, QRectF> DiffCanvas::fold_buttons(const LayoutRow& laid,
                                                   const QRectF& rect) const {
  // A row with spacing 12 after the text, the buttons padded [0, 5].
  const QFontMetricsF label(mono(false));
  const QFontMetricsF button(fold_font());
  double x = rect.left() + 8 + label.horizontalAdvance(fold_text(laid.hidden)) + 12;
  const double down = button.horizontalAdvance(QStringLiteral("↓ more below the hunk above")) + 10;
  const double up = button.horizontalAdvance(QStringLiteral("↑ more above the hunk below")) + 10;
  const QRectF first(x, rect.top(), down, rect.height());
  x += down + 12;
  return {first, QRectF(x, rect.top(), up, rect.height())};
}

QFont DiffCanvas::fold_font() const {
  return look_.font(0.85 * content_.style.font_size / std::max(0.01, look_.scale()));
}

void DiffCanvas::paint_fold(QPainter& painter, const LayoutRow& laid, const QRectF& rect) {
  const lines::DiffStyle& style = content_.style;
  painter.fillRect(rect, style.fold);
  painter.setFont(mono(false));
  painter.setPen(style.dim);
  painter.drawText(rect.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fold_text(laid.hidden));
  const auto [down, up] = fold_buttons(laid, rect);
  painter.setFont(fold_font());
  painter.setPen(look_.palette().primary.base.color);
  painter.drawText(down, Qt::AlignCenter, QStringLiteral("↓ more below the hunk above"));
  painter.drawText(up, Qt::AlignCenter, QStringLiteral("↑ more above the hunk below"));
}

std::optional<CanvasAction> DiffCanvas::action_at(QPointF point) {
  ensure_layout();
  if (content_.rows.empty() || point.y() < 0 || point.y() >= tops_.back() || point.x() < 0 ||
      point.x() >= content_width_) {
    return std::nullopt;
  }
  const std::size_t k = row_at(point.y());
  const QRectF rect(0, tops_[k], content_width_, tops_[k + 1] - tops_[k]);
  const remarks::PanelRow& row = content_.rows[k];
  if (const LayoutRow* laid = line_row(row)) {
    if (const auto side = lines::row_side(content_.file->rows.at(laid->index), *laid)) {
      return LineClicked{laid->index, *side};
    }
    return std::nullopt;
  }
  if (const auto* fold = std::get_if<LayoutRow>(&row)) {
    const auto [down, up] = fold_buttons(*fold, rect);
    if (down.contains(point)) {
      return FoldOpened{fold->index, layout::UnfoldDirection::Down};
    }
    if (up.contains(point)) {
      return FoldOpened{fold->index, layout::UnfoldDirection::Up};
    }
    return std::nullopt;
  }
  if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
    if (hunk_tick(rect).contains(point)) {
      return HunkTicked{header->hunk};
    }
  }
  return std::nullopt;
}

void DiffCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const auto action = action_at(event->localPos() + offset());
  if (action && on_action) {
    on_action(*action);
  }
  event->accept();
}

std::optional<QRectF> DiffCanvas::line_here() {
  ensure_layout();
  if (!content_.cursor || !content_.file) {
    return std::nullopt;
  }
  for (std::size_t k = 0; k < content_.rows.size(); ++k) {
    const LayoutRow* laid = line_row(content_.rows[k]);
    if (laid != nullptr && laid->index == content_.cursor->row &&
        lines::row_side(content_.file->rows.at(laid->index), *laid) == content_.cursor->side) {
      // The cursor's row is told with its exact height, wherever it is.
      if (refine_rows(k, k + 1)) {
        laid_out_later();
      }
      return QRectF(0, tops_[k], content_width_, tops_[k + 1] - tops_[k]);
    }
  }
  return std::nullopt;
}

std::optional<QRectF> DiffCanvas::hunk_rect(std::size_t hunk) {
  ensure_layout();
  for (std::size_t k = 0; k < content_.rows.size(); ++k) {
    if (const auto* header = std::get_if<layout::HunkHeader>(&content_.rows[k]);
        header != nullptr && header->hunk == hunk) {
      return QRectF(0, tops_[k], content_width_, tops_[k + 1] - tops_[k]);
    }
  }
  return std::nullopt;
}

std::vector<QRectF> DiffCanvas::fold_rects() {
  ensure_layout();
  std::vector<QRectF> out;
  for (std::size_t k = 0; k < content_.rows.size(); ++k) {
    const auto* laid = std::get_if<LayoutRow>(&content_.rows[k]);
    if (laid != nullptr && laid->kind == LayoutRow::Kind::Fold) {
      out.emplace_back(0, tops_[k], content_width_, tops_[k + 1] - tops_[k]);
    }
  }
  return out;
}

std::vector<DiffCanvas::Target> DiffCanvas::targets() {
  ensure_layout();
  std::vector<Target> out;
  bool cursor = content_.cursor && content_.file;
  for (std::size_t k = 0; k < content_.rows.size(); ++k) {
    const remarks::PanelRow& row = content_.rows[k];
    const bool is_cursor = cursor && line_row(row) != nullptr &&
                           std::get<LayoutRow>(row).index == content_.cursor->row &&
                           lines::row_side(content_.file->rows.at(std::get<LayoutRow>(row).index),
                                           std::get<LayoutRow>(row)) == content_.cursor->side;
    if (is_cursor) {
      // Only the tops below it move.
      if (refine_rows(k, k + 1)) {
        laid_out_later();
      }
    }
    const QRectF rect(0, tops_[k], content_width_, tops_[k + 1] - tops_[k]);
    if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
      out.push_back({fmt::format("hunk {}", header->hunk), rect, header->hunk});
    } else if (const auto* laid = std::get_if<LayoutRow>(&row)) {
      if (laid->kind == LayoutRow::Kind::Fold) {
        out.push_back({"fold", rect, std::nullopt});
      } else if (cursor && laid->index == content_.cursor->row &&
                 lines::row_side(content_.file->rows.at(laid->index), *laid) ==
                     content_.cursor->side) {
        out.push_back({"line here", rect, std::nullopt});
        cursor = false;
      }
    }
  }
  if (pinned_) {
    // Over the top edge of the view, wherever it is scrolled to.
    out.push_back({"pinned hunk", QRectF(offset(), QSizeF(viewport()->width(), hunk_height())),
                   std::nullopt});
  }
  return out;
}

std::size_t DiffCanvas::kept_text() const {
  std::size_t units = 0;
  for (const auto& [at, shaped] : shaped_rows_) {
    units += static_cast<std::size_t>(shaped.layout->text().size());
  }
  for (const auto& [at, shaped] : shaped_lines_) {
    units += static_cast<std::size_t>(shaped.layout->text().size());
  }
  return units;
}

std::optional<QRectF> DiffCanvas::row_rect(std::size_t position) {
  ensure_layout();
  if (position >= content_.rows.size()) {
    return std::nullopt;
  }
  return QRectF(0, tops_[position], content_width_, tops_[position + 1] - tops_[position]);
}

void DiffCanvas::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  ensure_layout();
  update_scroll_ranges();
}

void DiffCanvas::scrollContentsBy(int /*dx*/, int /*dy*/) {
  viewport()->update();
  if (on_scrolled) {
    on_scrolled();
  }
}

void DiffCanvas::set_child_heights(std::map<std::size_t, double> heights) {
  if (heights == content_.child_heights) {
    return;
  }
  content_.child_heights = std::move(heights);
  const std::size_t n = content_.rows.size();
  if (dirty_ || tops_.size() != n + 1) {
    dirty_ = true;
    viewport()->update();
    return;
  }
  // The painted rows keep their heights; the child rows take the new ones.
  double top = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const remarks::PanelRow& row = content_.rows[k];
    double height = tops_[k + 1] - tops_[k];
    if (!std::holds_alternative<LayoutRow>(row) &&
        !std::holds_alternative<layout::HunkHeader>(row)) {
      const auto found = content_.child_heights.find(k);
      height = found != content_.child_heights.end() ? found->second : 0.0;
    }
    tops_[k] = top;
    top += height;
  }
  tops_[n] = top;
  update_scroll_ranges();
  viewport()->update();
  if (on_laid_out) {
    on_laid_out();
  }
}

}  // namespace drevik::window
