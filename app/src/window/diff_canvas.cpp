/*
 * Lays out, paints and hit-tests the rows of a diff in one scrolling widget. set_content() stores
 * the rows and marks the layout stale when they changed; ensure_layout() then rebuilds tops_, the
 * running sum of row heights, before a paint, click or geometry query reads it. Those work in
 * content coordinates, which are viewport coordinates plus offset(). Text is shaped by
 * build_text() and shape() as rows come into view and is cached in shaped_rows_. Rows other than
 * lines, folds and hunk headers stay blank, at heights given from outside.
 */
#include "window/diff_canvas.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "window/kit/paint.hpp"

namespace drevik::window {

namespace {

using layout::LayoutRow;
using records::Side;

// Wrapping never uses a width below this many columns.
constexpr double min_wrap_columns = 20;

// Null for folds, hunk headers and the rows left blank. Callers that test this first can therefore
// take a LayoutRow found afterwards to be a fold.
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

// The UTF-16 starts of the gutter+marker and of each piece, cut after `max_columns` columns.
struct Built {
  QString text;
  // One entry per piece and a last one for the end of the text, so piece p covers starts[p] up to
  // starts[p + 1]. With a gutter of 6, a marker and pieces of 3 and 4 units, this is 7, 10, 14.
  std::vector<int> starts;
  std::vector<QTextLayout::FormatRange> formats;
};

Built build_text(const lines::SideText& side, const lines::DiffStyle& style, const QFont& regular,
                 const QFont& bold, std::size_t max_columns) {
  Built out;
  out.text = QString::fromUtf8(side.gutter.data(), static_cast<int>(side.gutter.size()));
  out.text.append(QChar(side.marker));
  QTextCharFormat dim;
  dim.setForeground(style.dim);
  dim.setFont(regular);
  out.formats.push_back({0, out.text.size(), dim});
  std::size_t columns = side.gutter.size() + 1;
  for (const lines::Piece& piece : side.pieces) {
    // Recorded before the limit is tested, so that a piece left out still has its entry and the
    // indexes keep matching side.pieces. Such a piece gets an empty range.
    out.starts.push_back(out.text.size());
    if (columns >= max_columns) {
      continue;
    }
    std::string_view text = piece.text;
    const std::size_t wide = lines::display_columns(text, columns);
    if (columns + wide > max_columns) {
      // Keep a prefix of whole characters that ends past the limit; the rest is never on screen.
      std::size_t cut = std::min(text.size(), max_columns - columns + 4);
      // UTF-8 continuation bytes have the form 10xxxxxx. Stepping over them moves the cut to the
      // next character start: a cut after the first byte of a three-byte character moves on by
      // two.
      while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        ++cut;
      }
      text = text.substr(0, cut);
    }
    columns += lines::display_columns(text, columns);
    const QString part = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    QTextCharFormat format;
    format.setForeground(piece_colour(piece, style.text));
    format.setFont(piece.bold ? bold : regular);
    out.formats.push_back({out.text.size(), part.size(), format});
    out.text.append(part);
  }
  out.starts.push_back(out.text.size());
  return out;
}

// Leaves `out` empty when neither a missing half, a tint nor a theme background applies, so that
// the background already painted shows through. The missing half is tested first, as it has no
// text whose tint could count.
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

DiffCanvas::DiffCanvas(kit::Look& look, QWidget* parent)
    : QAbstractScrollArea(parent), look_(look) {
  setObjectName(QStringLiteral("diff"));
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  viewport()->setFocusPolicy(Qt::NoFocus);
  // A changed look just marks the layout stale; the work waits for the next ensure_layout(), so
  // several changes in a row cost one layout.
  connect(&look_, &kit::Look::changed, this, [this] {
    dirty_ = true;
    viewport()->update();
  });
}

DiffCanvas::~DiffCanvas() = default;

void DiffCanvas::set_content(CanvasContent content) {
  // Compared before the move replaces the old content. A new cursor, selection or set of read
  // hunks is not part of the test, as it changes no row height: it costs a repaint and no layout.
  const bool same_rows =
      content_.file == content.file && content_.rows == content.rows &&
      content_.style == content.style && content_.colour_generation == content.colour_generation &&
      content_.view == content.view && content_.child_heights == content.child_heights;
  content_ = std::move(content);
  if (!same_rows) {
    dirty_ = true;
    key_ = {};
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
  // The style's size is in pixels and a point is 1/72 inch: 13 pixels at 96 dpi give 9.75 points.
  // The lower bound of 1 keeps the division from a zero dpi.
  font.setPointSizeF(content_.style.font_size * 72.0 / std::max(1, logicalDpiY()));
  font.setBold(bold);
  return font;
}

// The width of one column in pixels. Wrapping, tab stops and the arithmetic in wrapped_height()
// multiply columns by it, which relies on the font being monospaced.
double DiffCanvas::advance() const {
  return QFontMetricsF(mono(false), viewport()).horizontalAdvance(QLatin1Char('0'));
}

double DiffCanvas::hunk_height() const { return look_.px(13) * 1.3 + look_.px(4); }

// A whole row shows both sides next to each other, so each gets half: 400 of 800 pixels. A
// one-sided row takes the full width.
double DiffCanvas::side_width(const LayoutRow& laid) const {
  return laid.kind == LayoutRow::Kind::Whole ? content_width_ / 2 : content_width_;
}

// Needs content_.file to be set, and at() throws for an index beyond its rows. Matches are stored
// per row index and side; a side without an entry is built with no matches.
lines::SideText DiffCanvas::text_of(const LayoutRow& laid, Side side) const {
  const model::DiffRow& row = content_.file->rows.at(laid.index);
  const auto found = content_.search.matches.find(records::RowLine{laid.index, side});
  if (found == content_.search.matches.end()) {
    return lines::side_text(row, laid, side, {});
  }
  return lines::side_text(row, laid, side, found->second);
}

DiffCanvas::Shaped DiffCanvas::shape(const lines::SideText& text, double width, bool wrap,
                                     std::size_t max_columns) {
  ++shaped_;
  const QFont regular = mono(false);
  Built built = build_text(text, content_.style, regular, mono(true), max_columns);
  Shaped out;
  out.starts = std::move(built.starts);
  out.layout = std::make_unique<QTextLayout>(built.text, regular, viewport());
  out.layout->setFormats(
      QVector<QTextLayout::FormatRange>(built.formats.begin(), built.formats.end()));
  QTextOption option;
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  // Tab stops every few columns counted from the end of the gutter and marker.
  const double step = advance();
  const double prefix = static_cast<double>(text.gutter.size() + 1);
  QList<qreal> stops;
  const int tabs = built.text.count(QLatin1Char('\t'));
  const double span = static_cast<double>(lines::side_columns(text)) + 4;
  // Stops are made just for text that holds a tab. They start after the prefix because tabs count
  // from the first text column: with a gutter of 6 and the marker, the first stop lies at 7 +
  // tab_columns columns.
  for (double column = lines::tab_columns; tabs > 0 && column <= span;
       column += lines::tab_columns) {
    stops.append((prefix + column) * step);
  }
  option.setTabArray(stops);
  out.layout->setTextOption(option);
  out.layout->setCacheEnabled(true);
  const double line = row_height();
  // In a very narrow panel the lines keep the minimum width and run past the edge, where
  // paint_line() clips them, instead of breaking after every few characters.
  const double wrap_width = std::max(width, min_wrap_columns * step);
  out.layout->beginLayout();
  double y = 0;
  for (QTextLine l = out.layout->createLine(); l.isValid(); l = out.layout->createLine()) {
    // Without wrapping no width is set, and Qt then gives the line all the remaining text, so the
    // loop ends after one line.
    if (wrap) {
      l.setLineWidth(wrap_width);
    }
    l.setPosition(QPointF(0, y));
    // Lines are spaced by row_height() and not by the font's own height, so that the painted lines
    // fill exactly the height that wrapped_height() reports.
    y += line;
  }
  out.layout->endLayout();
  return out;
}

double DiffCanvas::wrapped_height(const lines::SideText& text, double width, bool arithmetic) {
  const double columns = static_cast<double>(lines::side_columns(text));
  // Plain text that fits is one line high without the cost of shaping: 80 columns of 8 pixels are
  // 640, which fits in 700. Tabs and characters beyond ASCII go through shape(), as does any text
  // when `arithmetic` is false.
  if (arithmetic && lines::is_plain_monospace(text) && columns * advance() <= width) {
    return row_height();
  }
  // The largest std::size_t means no column limit. The whole text must be shaped here, or the rows
  // cut off at the end would be missing from the height.
  const Shaped shaped = shape(text, width, true, static_cast<std::size_t>(-1));
  return std::max(1, shaped.layout->lineCount()) * row_height();
}

void DiffCanvas::relayout() {
  const std::size_t n = content_.rows.size();
  const double h = row_height();
  // Just the unified view without wrapping can grow wider than the viewport. The other layouts
  // keep the viewport's width, so their horizontal scroll range is zero.
  const bool unified_off = content_.view == layout::LayoutView::Unified && !content_.style.wrap;
  const double viewport_width = viewport()->width();
  content_width_ = viewport_width;
  if (unified_off && content_.file) {
    // One row is shaped: the widest by display columns, so a tab-indented line is not cut short.
    std::vector<LayoutRow> laid_rows;
    for (const auto& row : content_.rows) {
      if (const LayoutRow* laid = line_row(row)) {
        laid_rows.push_back(*laid);
      }
    }
    if (const auto widest = lines::widest_side(*content_.file, laid_rows)) {
      // widest->row is a position in laid_rows, which holds no folds, headers or blank rows, so it
      // must not be used to index content_.rows.
      const lines::SideText text = text_of(laid_rows[widest->row], widest->side);
      const Shaped one = shape(text, 0, false, widest->columns + 8);
      const double measured =
          one.layout->lineCount() > 0 ? one.layout->lineAt(0).naturalTextWidth() : 0.0;
      const double needed = measured + content_.style.font_size;
      // The text needs one font size of room at its end. With 900 pixels measured at size 13, 913
      // are needed; in a viewport of 800 the content becomes 923 wide, unless max_content_width is
      // less.
      if (needed > viewport_width) {
        content_width_ = std::min(needed + 10, max_content_width);
      }
    }
  }
  // One entry more than there are rows: row k spans tops_[k] to tops_[k + 1], and the last entry
  // is the total height. Heights of 17, 21 and 17 give 0, 17, 38, 55. With no rows the single 0
  // keeps tops_.back() valid.
  tops_.assign(n + 1, 0.0);
  for (std::size_t k = 0; k < n; ++k) {
    const remarks::PanelRow& row = content_.rows[k];
    double height = 0;
    if (const LayoutRow* laid = line_row(row)) {
      height = h;
      if (content_.style.wrap) {
        const double width = side_width(*laid);
        // Both sides of a whole row share one height, that of the side that wraps to more lines,
        // so that old and new stay aligned.
        for (const Side side : sides_shown(*laid)) {
          height = std::max(height, wrapped_height(text_of(*laid, side), width, true));
        }
      }
    } else if (std::holds_alternative<LayoutRow>(row)) {
      height = h;
    } else if (std::holds_alternative<layout::HunkHeader>(row)) {
      // A row of another kind takes the height stored under its position. Until one is stored it
      // has no height at all and takes no space.
      height = hunk_height();
    } else if (const auto found = content_.child_heights.find(k);
               found != content_.child_heights.end()) {
      height = found->second;
    }
    tops_[k + 1] = tops_[k] + height;
  }
  // The cache is keyed by row position and side, and its text was shaped for the old width, font
  // and colours, so none of it may outlive a new layout.
  shaped_rows_.clear();
  // Rounded up so that the last fraction of a pixel can be scrolled to: an excess of 100.3 gives a
  // range of 101.
  horizontalScrollBar()->setRange(
      0, std::max(0, static_cast<int>(std::ceil(content_width_ - viewport_width))));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setRange(
      0, std::max(0, static_cast<int>(std::ceil(tops_.back() - viewport()->height()))));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(static_cast<int>(std::ceil(h)));
  if (on_laid_out) {
    on_laid_out();
  }
}

void DiffCanvas::ensure_layout() {
  // The key catches changes that do not pass through set_content(), such as a viewport made
  // narrower by a scroll bar.
  const LayoutKey key{.file = content_.file.get(),
                      .rows = content_.rows.size(),
                      .width = static_cast<double>(viewport()->width()),
                      .font_size = content_.style.font_size,
                      .wrap = content_.style.wrap,
                      .colours = content_.colour_generation,
                      .view = static_cast<int>(content_.view)};
  if (dirty_ || key != key_) {
    // Key and flag are settled before the call, because relayout() runs on_laid_out. A callback
    // that asks for a rectangle comes back here and must find the layout current, or it would
    // start another one.
    key_ = key;
    dirty_ = false;
    relayout();
  }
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
  // The range is half open: it stops at the first row whose top is at or below `bottom`. With tops
  // 0, 17, 34, 51 and a bottom of 34 it ends before row 2.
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
  return {content_width_, tops_.back()};
}

void DiffCanvas::paintEvent(QPaintEvent* /*event*/) {
  ensure_layout();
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
  std::erase_if(shaped_rows_, [first, last](const auto& entry) {
    return entry.first.first < first || entry.first.first >= last;
  });
  // From here on the painter takes content coordinates, the same as tops_ and `visible`.
  painter.translate(-at);
  for (std::size_t k = first; k < last; ++k) {
    const QRectF rect(0, tops_[k], content_width_, tops_[k + 1] - tops_[k]);
    const remarks::PanelRow& row = content_.rows[k];
    if (const LayoutRow* laid = line_row(row)) {
      paint_line(painter, k, *laid, rect.top(), rect.height(), visible);
    } else if (const auto* fold = std::get_if<LayoutRow>(&row)) {
      paint_fold(painter, *fold, rect);
    } else if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
      paint_hunk(painter, *header, rect);
    }
  }
  // The pinned header stays at the top of the viewport however far the rows are scrolled, so it is
  // drawn in viewport coordinates, and last, over the rows.
  painter.resetTransform();
  if (pinned_) {
    for (const auto& row : content_.rows) {
      if (const auto* header = std::get_if<layout::HunkHeader>(&row);
          header != nullptr && header->hunk == *pinned_) {
        const QRectF rect(0, 0, viewport()->width(), hunk_height());
        // The shadow is the same rectangle moved down by 2 pixels. The header's fill then covers
        // all but the strip below it.
        painter.fillRect(rect.translated(0, 2), QColor(0, 0, 0, 40));
        painter.fillRect(rect, look_.palette().background.weak.color);
        paint_hunk(painter, *header, rect);
        break;
      }
    }
  }
}

void DiffCanvas::paint_line(QPainter& painter, std::size_t position, const LayoutRow& laid,
                            double top, double height, const QRectF& visible) {
  const lines::DiffStyle& style = content_.style;
  const double width = side_width(laid);
  const model::DiffRow& row = content_.file->rows.at(laid.index);
  const std::optional<Side> own = lines::row_side(row, laid);
  // Does not depend on the side in the loop below, so on a whole row the cursor's colour covers
  // both halves, even a missing one.
  const bool is_cursor =
      content_.cursor && own && content_.cursor->row == laid.index && content_.cursor->side == *own;
  for (const Side side : sides_shown(laid)) {
    const double left = laid.kind == LayoutRow::Kind::Whole && side == Side::New ? width : 0;
    const QRectF rect(left, top, width, height);
    const lines::SideText text = text_of(laid, side);
    std::optional<QColor> fill;
    base_fill(text, laid, style, fill);
    const auto& shown = side == Side::Old ? row.old_side : row.new_side;
    const auto& sel = content_.selection;
    // The cursor's fill wins over the selection's, and both replace the one from base_fill(). The
    // selection is matched by side and line number, with its ends ordered since it may run
    // upwards.
    if (is_cursor) {
      fill = style.cursor;
    } else if (sel.side == side && shown && shown->line_number >= std::min(sel.start, sel.end) &&
               shown->line_number <= std::max(sel.start, sel.end)) {
      fill = style.selection;
    }
    const QRectF clip = rect.intersected(visible);
    if (fill) {
      painter.fillRect(clip, *fill);
    }
    // A missing half has its fill and nothing else; no text is shaped for it.
    if (!text.present && laid.kind == LayoutRow::Kind::Whole) {
      continue;
    }
    auto found = shaped_rows_.find({position, side});
    if (found == shaped_rows_.end()) {
      // Wrap off: only the columns that can be on screen are shaped.
      const double right = laid.kind == LayoutRow::Kind::Whole ? width : visible.right();
      const auto columns = style.wrap ? static_cast<std::size_t>(-1)
                                      : static_cast<std::size_t>(std::ceil(right / advance())) + 8;
      found =
          shaped_rows_.emplace(std::pair{position, side}, shape(text, width, style.wrap, columns))
              .first;
    }
    const Shaped& shaped = found->second;
    painter.save();
    // Keeps a long line of the left half from running into the right one.
    painter.setClipRect(clip);
    // Change and match backgrounds fill the whole row line, painted by us behind the glyphs.
    const int text_end = shaped.starts.back();
    for (std::size_t p = 0; p < text.pieces.size() && p + 1 < shaped.starts.size(); ++p) {
      const lines::Piece& piece = text.pieces[p];
      if (piece.backing == lines::Backing::None) {
        continue;
      }
      const QColor colour = piece.backing == lines::Backing::Match ? style.search_match
                            : text.tint == lines::Tint::Inserted   ? style.inserted_change
                                                                   : style.deleted_change;
      const int from = std::min(shaped.starts[p], text_end);
      const int to = std::min(shaped.starts[p + 1], text_end);
      for (int l = 0; l < shaped.layout->lineCount(); ++l) {
        const QTextLine line = shaped.layout->lineAt(l);
        // The part of the piece that lies on this wrapped line: a piece from 10 to 30 and a line
        // from 20 to 40 give 20 to 30. An empty result is skipped, which also covers pieces left
        // out by build_text().
        const int a = std::max(from, line.textStart());
        const int b = std::min(to, line.textStart() + line.textLength());
        if (a >= b) {
          continue;
        }
        const double x0 = line.cursorToX(a);
        const double x1 = line.cursorToX(b);
        painter.fillRect(QRectF(left + x0, top + line.y(), x1 - x0, row_height()), colour);
      }
    }
    // Drawn after the backgrounds so that the glyphs stay on top, and shifted to centre the font's
    // height within the row's.
    shaped.layout->draw(
        &painter, QPointF(left, top + (row_height() - QFontMetricsF(mono(false)).height()) / 2));
    painter.restore();
  }
}

// Used both to paint the box and to test clicks, so that the two cannot drift apart.
QRectF DiffCanvas::hunk_tick(const QRectF& rect) const {
  return {rect.left() + look_.px(5), rect.top() + (rect.height() - look_.px(kit::tick_box)) / 2,
          look_.px(kit::tick_box), look_.px(kit::tick_box)};
}

void DiffCanvas::paint_hunk(QPainter& painter, const layout::HunkHeader& header,
                            const QRectF& rect) {
  // A hunk beyond the end of hunks_read counts as unread.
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
  kit::paint_text(painter, text_rect, kit::Wording{.text = kit::qt_text(caption), .size = 13},
                  look_.palette().background.base.text, look_, false);
}

// Shared by paint_fold() and action_at(), so a click is tested against the rectangles that were
// painted. The caption is measured with a fixed count of 0, which puts the buttons at the same
// place in every fold; further digits of the real count take from the 40 pixels of gap.
std::pair<QRectF, QRectF> DiffCanvas::fold_buttons(const QRectF& rect) const {
  const QFontMetricsF label(mono(false));
  const std::string text = fmt::format("… {} unchanged line{}", 0, "s");
  QFont small = look_.font(0.85 * content_.style.font_size / std::max(0.01, look_.scale()));
  const QFontMetricsF button(small);
  double x = rect.left() + 8 + label.horizontalAdvance(QString::fromUtf8(text.c_str())) + 40;
  const double down = button.horizontalAdvance(QStringLiteral("↓ more below the hunk above")) + 10;
  const double up = button.horizontalAdvance(QStringLiteral("↑ more above the hunk below")) + 10;
  const QRectF first(x, rect.top(), down, rect.height());
  x += down + 12;
  return {first, QRectF(x, rect.top(), up, rect.height())};
}

void DiffCanvas::paint_fold(QPainter& painter, const LayoutRow& laid, const QRectF& rect) {
  const lines::DiffStyle& style = content_.style;
  painter.fillRect(rect, style.fold);
  const std::string text =
      fmt::format("… {} unchanged line{}", laid.hidden, laid.hidden == 1 ? "" : "s");
  painter.setFont(mono(false));
  painter.setPen(style.dim);
  painter.drawText(rect.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromUtf8(text.c_str()));
  const auto [down, up] = fold_buttons(rect);
  // Must be the font that fold_buttons() measures with, or the labels would not match their
  // rectangles. The lower bound keeps a scale of zero from dividing.
  painter.setFont(look_.font(0.85 * style.font_size / std::max(0.01, look_.scale())));
  painter.setPen(look_.palette().primary.base.color);
  painter.drawText(down, Qt::AlignCenter, QStringLiteral("↓ more below the hunk above"));
  painter.drawText(up, Qt::AlignCenter, QStringLiteral("↑ more above the hunk below"));
}

// Takes a point in content coordinates. Points outside the content are refused first, because
// row_at() would give the first or last row for them.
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
    // A line can be clicked over its full width, and on a whole row both halves give the side
    // chosen by row_side(). Folds and headers answer just on their buttons or tick.
    if (const auto side = lines::row_side(content_.file->rows.at(laid->index), *laid)) {
      return LineClicked{laid->index, *side};
    }
    return std::nullopt;
  }
  if (const auto* fold = std::get_if<LayoutRow>(&row)) {
    const auto [down, up] = fold_buttons(rect);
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
  // The event's position is relative to the viewport; adding the scroll offset gives content
  // coordinates.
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

std::optional<QRectF> DiffCanvas::row_rect(std::size_t position) {
  ensure_layout();
  if (position >= content_.rows.size()) {
    return std::nullopt;
  }
  return QRectF(0, tops_[position], content_width_, tops_[position + 1] - tops_[position]);
}

void DiffCanvas::resizeEvent(QResizeEvent* event) {
  // Runs the layout at once if the width changed, so that on_laid_out is called with the new
  // geometry without waiting for a paint.
  QAbstractScrollArea::resizeEvent(event);
  ensure_layout();
}

void DiffCanvas::scrollContentsBy(int /*dx*/, int /*dy*/) {
  // Everything is repainted, since the pinned header keeps its place while the rows under it move.
  viewport()->update();
  if (on_scrolled) {
    on_scrolled();
  }
}

void DiffCanvas::set_child_heights(std::map<std::size_t, double> heights) {
  // Equal heights stop here. A callback of on_laid_out that sets the same heights again therefore
  // does not start an endless round of calls.
  if (heights == content_.child_heights) {
    return;
  }
  content_.child_heights = std::move(heights);
  const std::size_t n = content_.rows.size();
  // The shortcut below reads old heights from tops_, so it needs a current layout of the same
  // number of rows. Otherwise the new heights wait for the next full layout.
  if (dirty_ || tops_.size() != n + 1) {
    dirty_ = true;
    viewport()->update();
    return;
  }
  // The painted rows keep their heights; the child rows take the new ones.
  double top = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const remarks::PanelRow& row = content_.rows[k];
    // Read before tops_[k] is overwritten; tops_[k + 1] still holds its old value. With tops 0,
    // 17, 47, 64 and row 1 growing from 30 to 50, the new tops are 0, 17, 67, 84, and row 2 keeps
    // its 17. The shaped text stays usable, as no width changed.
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
  verticalScrollBar()->setRange(
      0, std::max(0, static_cast<int>(std::ceil(tops_.back() - viewport()->height()))));
  viewport()->update();
  if (on_laid_out) {
    on_laid_out();
  }
}

}  // namespace drevik::window
