#include "window/diff/canvas_shaping.hpp"

#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <utility>

namespace drevik::window::canvas {

namespace {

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

}  // namespace

Shaped shape_side(const lines::SideText& text, const lines::DiffStyle& style,
                  const CanvasMetrics& metrics, double width, bool wrap, std::size_t from,
                  std::size_t to, const lines::PieceIndex* index) {
  const QFont& regular = metrics.mono(false);
  Built built = build_text(text, style, regular, metrics.mono(true), from, to, index);
  Shaped out;
  out.starts = std::move(built.starts);
  out.piece_from = std::move(built.piece_from);
  out.piece_start = std::move(built.piece_start);
  out.first_piece = built.first_piece;
  out.first_column = built.first_column;
  out.sliced = from > 0;
  out.complete = built.complete;
  out.to = to;
  out.layout = std::make_unique<QTextLayout>(built.text, regular, metrics.device());
  out.layout->setFormats(
      QVector<QTextLayout::FormatRange>(built.formats.begin(), built.formats.end()));
  QTextOption option;
  option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  // Left to right always: with the bidirectional controls drawn as markers, only the letters'
  // own direction is left to the bidirectional algorithm.
  option.setTextDirection(Qt::LeftToRight);
  // Tab stops every few columns counted from the end of the gutter and marker; a slice starts
  // at its first column, so its stops move left with it.
  const double step = metrics.advance();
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
  const double line = metrics.row_height();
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

RowKey key_of(const layout::LayoutRow& laid, records::Side side) {
  return {laid.index, side, laid.kind, laid.paired};
}

Shaped ShapeCache::shape(const lines::SideText& text, const lines::DiffStyle& style,
                         const CanvasMetrics& metrics, double width, bool wrap, std::size_t from,
                         std::size_t to, const lines::PieceIndex* index) {
  ++count;
  Shaped shaped = shape_side(text, style, metrics, width, wrap, from, to, index);
  shaped_units += static_cast<std::size_t>(shaped.layout->text().size());
  return shaped;
}

void ShapeCache::clear() {
  rows.clear();
  lines.clear();
  long_sides.clear();
}

void ShapeCache::take_shapes(ShapeCache& other) {
  rows = std::exchange(other.rows, {});
  lines = std::exchange(other.lines, {});
  long_sides = std::exchange(other.long_sides, {});
}

void ShapeCache::keep_only(std::span<const RowKey> in_view) {
  std::erase_if(
      rows, [&](const auto& entry) { return !std::ranges::binary_search(in_view, entry.first); });
  std::erase_if(lines, [&](const auto& entry) {
    return !std::ranges::binary_search(in_view, entry.first.side);
  });
}

const LongSide* ShapeCache::find_long(const RowKey& key) const {
  const auto found = long_sides.find(key);
  return found != long_sides.end() ? &found->second : nullptr;
}

const LongSide* ShapeCache::keep_if_long(const RowKey& key, lines::SideText& text) {
  std::size_t bytes = text.gutter.size() + 1;
  for (const lines::Piece& piece : text.pieces) {
    bytes += piece.text.size();
  }
  // Columns are at most bytes: only a side with many bytes is counted.
  if (bytes <= lines::long_side_columns) {
    return nullptr;
  }
  lines::PieceIndex index = lines::index_pieces(text);
  if (text.gutter.size() + 1 + index.total() <= lines::long_side_columns) {
    return nullptr;
  }
  return &long_sides.emplace(key, LongSide{std::move(text), std::move(index)}).first->second;
}

std::size_t ShapeCache::kept_text() const {
  std::size_t units = 0;
  for (const auto& [at, shaped] : rows) {
    units += static_cast<std::size_t>(shaped.layout->text().size());
  }
  for (const auto& [at, shaped] : lines) {
    units += static_cast<std::size_t>(shaped.layout->text().size());
  }
  return units;
}

}  // namespace drevik::window::canvas
