/*
 * Draws a diff's line rows, hunk headers and fold rows. For each side of a line row, paint_line
 * finds or builds the text, settles on one fill and then paints in layers: fill, draft bar, change
 * and match backgrounds, glyphs, end marks. Shaped text comes from a shared cache and is shaped
 * again when the kept slice misses columns now needed, while long wrapped sides are shaped one
 * visual line at a time. Both ways end in draw_shaped, which maps pieces and byte ranges to places
 * in the shaped text. Content, layout, metrics and cache are held by reference and must outlive
 * the painter.
 */
#include "window/diff/canvas_painting.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>

#include "window/diff/canvas_hits.hpp"
#include "window/diff/cut_mark.hpp"
#include "window/kit/paint.hpp"
#include "window/kit/text_sizes.hpp"

namespace drevik::window::canvas {

namespace {

using layout::LayoutRow;
using records::Side;

// The row's two sides differ, and only in blanks.
bool blanks_only(const model::DiffRow& row) {
  // A line added or removed whole has nothing to compare with, so it doesn't count.
  if (!row.old_side || !row.new_side) {
    return false;
  }
  const auto text = [](const model::RowSide& side, bool blanks) {
    std::string out;
    for (const model::StyledRun& run : side.runs) {
      for (const char c : run.text) {
        if (blanks || (c != ' ' && c != '\t')) {
          out += c;
        }
      }
    }
    return out;
  };
  // Both texts are compared twice: "a<tab>b" against "a b" differs as it stands but gives "ab" on
  // both sides without blanks, so it counts. Equal lines fail the first test, and a changed letter
  // fails the second.
  return text(*row.old_side, true) != text(*row.new_side, true) &&
         text(*row.old_side, false) == text(*row.new_side, false);
}

// The first case that holds wins: an absent side of a whole row, then the tint, then the theme's
// background. When none holds, `out` stays empty and the caller paints no fill, leaving what is
// already on the canvas.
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

// The span points into the content's own map, so it holds only while that map's entry is left
// alone. A line without matches gives an empty span.
std::span<const records::ByteSpan> CanvasPainter::matches_of(std::size_t index, Side side) const {
  const auto found = content_.search.matches.find(records::RowLine{index, side});
  if (found == content_.search.matches.end()) {
    return {};
  }
  return found->second;
}

void CanvasPainter::paint_line(QPainter& painter, const LayoutRow& laid, double top, double height,
                               const QRectF& visible) {
  const lines::DiffStyle& style = content_.style;
  // A whole row shows its two sides next to each other, each on half the content width; other rows
  // have the full width for one text.
  const double width =
      laid.kind == LayoutRow::Kind::Whole ? rows_.content_width() / 2 : rows_.content_width();
  const model::DiffRow& row = content_.file->rows.at(laid.index);
  const std::optional<Side> own = lines::row_side(row, laid);
  // Decided once for the row, so whichever sides are drawn below share the cursor's fill.
  const bool is_cursor =
      content_.cursor && own && content_.cursor->row == laid.index && content_.cursor->side == *own;
  for (const Side side : sides_shown(laid)) {
    const double left = laid.kind == LayoutRow::Kind::Whole && side == Side::New ? width : 0;
    const QRectF rect(left, top, width, height);
    const RowKey at = key_of(laid, side);
    lines::SideText short_text;
    const LongSide* long_side = cache_.find_long(at);
    if (long_side == nullptr) {
      short_text = text_of(content_, laid, side);
      // When the side is long, its text is moved out of short_text into the cache, so from here on
      // the text must be read through `text` and not through short_text.
      long_side = cache_.keep_if_long(at, short_text);
    }
    const lines::SideText& text = long_side != nullptr ? long_side->text : short_text;
    std::optional<QColor> fill;
    base_fill(text, laid, style, fill);
    const auto& sel = content_.selection;
    // An unchanged line drawn once (unified) stands on both sides: picked on either.
    const bool on_picked_side = sel.side && (*sel.side == side || laid.paired);
    // The line number has to come from the side the selection was made on. For an unchanged
    // unified line that is old 40 and new 43, a selection on the old side is tested against 40,
    // even if the row is drawn as new. The fallback to the new side does no harm when nothing is
    // picked here, as on_picked_side is tested first.
    const auto& picked = on_picked_side && *sel.side == Side::Old ? row.old_side : row.new_side;
    // The cursor's fill replaces the selection's, and either one replaces the base fill.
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
    // Painted after the fill, which would otherwise cover the bar.
    paint_kept_mark(painter, row, laid, side, rect, clip);
    // The absent half of a whole row is done once it has its fill: it has no text to shape.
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
    // Side by side, a side scrolled sideways draws its text `shift` columns to the left, under
    // its gutter.
    const std::size_t shift = laid.kind == LayoutRow::Kind::Whole && !style.wrap ? shift_ : 0;
    const double step = metrics_.advance();
    const double moved = static_cast<double>(shift) * step;
    if (!style.wrap) {
      // Text columns are counted from after the gutter and the one-column marker, while x
      // positions include both, hence the subtraction below.
      const auto prefix = static_cast<double>(text.gutter.size() + 1);
      const double x0 = laid.kind == LayoutRow::Kind::Whole ? moved : visible.left();
      const double x1 = laid.kind == LayoutRow::Kind::Whole ? moved + width : visible.right();
      const double screen = std::ceil(visible.width() / step) + 8;
      // With a step of 8, a prefix of 10 and a unified view from x 800 to 1440, `screen` is 88,
      // `lo` is 90 and `hi` is 178. The slice then runs from column 2 to 266, so scrolling right
      // by up to 88 columns needs no new shaping.
      const double lo = std::floor(x0 / step) - prefix;
      const double hi = std::ceil(x1 / step) - prefix + 8;
      // Near the left end `lo` is negative and must not be cast to an unsigned type. A slice from
      // 0 also brings the gutter and marker into the shaped text.
      need_from = lo > 0 ? static_cast<std::size_t>(lo) : 0;
      need_to = static_cast<std::size_t>(std::max(0.0, hi));
      slice_from = lo > screen ? static_cast<std::size_t>(lo - screen) : 0;
      slice_to = laid.kind == LayoutRow::Kind::Whole
                     ? need_to
                     : static_cast<std::size_t>(std::max(0.0, hi + screen));
    }
    auto found = cache_.rows.find(at);
    if (found != cache_.rows.end()) {
      const Shaped& kept = found->second;
      // A shape that isn't sliced starts at the gutter, and a complete one has the last character,
      // so neither can fall short at that end. Width, style and font are not checked here and are
      // not in the key: shapes made with other values must have left the cache before painting.
      const bool covers =
          (!kept.sliced || kept.first_column <= need_from) && (kept.complete || kept.to >= need_to);
      if (!covers) {
        cache_.rows.erase(found);
        found = cache_.rows.end();
      }
    }
    if (found == cache_.rows.end()) {
      found = cache_.rows
                  .emplace(at, cache_.shape(text, style, metrics_, width, style.wrap, slice_from,
                                            slice_to, index))
                  .first;
    }
    // Zero when nothing is shifted, because the gutter is then drawn as part of the shaped text.
    const double gutter = shift > 0 ? static_cast<double>(text.gutter.size() + 1) * step : 0.0;
    // Keeps the shifted text out of the gutter's strip. With a shift of 5, a step of 8 and a
    // gutter of 4, the text moves 40 pixels left and is clipped at 40 pixels from the side's left
    // edge.
    const QRectF text_clip =
        shift > 0 ? clip.intersected(QRectF(left + gutter, top, width - gutter, height)) : clip;
    // Blanks are marked where they are all a line's change: a tab made spaces, a blank added at
    // its end; not on lines added or removed whole, nor among the letters of an edit.
    draw_shaped(painter, found->second, text, matches_of(laid.index, side),
                QPointF(left - moved, top), text_clip,
                text.tint != lines::Tint::None && blanks_only(row));
    // A shape cut at the right has text still to come, so there is no line end to put a mark
    // after.
    if (found->second.complete) {
      QPointF end(left - moved + static_cast<double>(lines::side_columns(text)) * step, top);
      // On a wrapped side the text ends on its last visual line, so the end is read from the
      // layout instead of being worked out from the column count.
      if (style.wrap && found->second.layout->lineCount() > 0) {
        const QTextLine last = found->second.layout->lineAt(found->second.layout->lineCount() - 1);
        end = QPointF(left + found->second.origin + last.x() + last.naturalTextWidth(),
                      top + last.y());
      }
      paint_end_marks(painter, laid, side, text, end, text_clip);
    }
    if (shift > 0) {
      // Drawn at the side's unshifted left edge and with the line's own fill, so line numbers stay
      // put while the text moves.
      paint_gutter(painter, text, clip.intersected(QRectF(left, top, gutter, height)), fill);
    }
    if (!style.wrap) {
      // Cut at the side's edge, or, scrolling sideways, at the view's.
      const double right = std::min(left + width, visible.right());
      painter.save();
      painter.setClipRect(clip);
      // The rectangle starts where the shifted text starts, which may lie left of the side. The
      // clip set above keeps the mark from reaching the neighbouring side.
      lines::paint_cut_mark(painter,
                            QRectF(left - moved, top, right - left + moved, metrics_.row_height()),
                            text, style, fill, metrics_.advance());
      painter.restore();
    }
  }
}

void CanvasPainter::paint_kept_mark(QPainter& painter, const model::DiffRow& row,
                                    const LayoutRow& laid, Side side, const QRectF& rect,
                                    const QRectF& clip) const {
  if (content_.kept_drafts.empty()) {
    return;
  }
  // An unchanged line drawn once (unified) stands for both of its sides.
  const auto holds = [&](Side s) {
    const auto& line = s == Side::Old ? row.old_side : row.new_side;
    // The binary search relies on kept_drafts being sorted in SideLine's order.
    return line && std::ranges::binary_search(content_.kept_drafts,
                                              records::SideLine{s, line->line_number});
  };
  if (!holds(side) && !(laid.paired && holds(side == Side::Old ? Side::New : Side::Old))) {
    return;
  }
  // A bar down the line's left edge, a third of a column wide.
  const double bar = std::max(2.0, std::round(metrics_.advance() / 3));
  painter.fillRect(QRectF(rect.left(), rect.top(), bar, rect.height()).intersected(clip),
                   content_.style.link);
}

// Walks back from the end, because the final rows may belong to one side: if the diff ends with
// added lines, the old side's last line is further up. A side without lines gives 0. The answer is
// kept, so the file's rows must not change during the painter's life.
std::uint32_t CanvasPainter::last_line(Side side) {
  if (!last_lines_) {
    std::array<std::uint32_t, 2> last{0, 0};
    const auto& rows = content_.file->rows;
    bool old_found = false;
    bool new_found = false;
    for (auto at = rows.rbegin(); at != rows.rend() && !(old_found && new_found); ++at) {
      if (!old_found && at->old_side) {
        last[0] = at->old_side->line_number;
        old_found = true;
      }
      if (!new_found && at->new_side) {
        last[1] = at->new_side->line_number;
        new_found = true;
      }
    }
    last_lines_ = last;
  }
  return (*last_lines_)[side == Side::Old ? 0 : 1];
}

void CanvasPainter::paint_end_marks(QPainter& painter, const LayoutRow& laid, Side side,
                                    const lines::SideText& text, QPointF end, const QRectF& clip) {
  const model::FileDiff& file = *content_.file;
  const model::DiffRow& row = file.rows.at(laid.index);
  const auto& shown = side == Side::Old ? row.old_side : row.new_side;
  if (!shown || !text.present) {
    return;
  }
  // A file whose lines all end in a carriage return is answered by its flag. Otherwise the line is
  // looked up in a list that must be sorted.
  const auto ends_in_cr = [&file](Side of, std::uint32_t line) {
    const bool all = of == Side::Old ? file.old_crlf : file.new_crlf;
    return all || std::ranges::binary_search(
                      of == Side::Old ? file.old_cr_lines : file.new_cr_lines, line);
  };
  // A changed line's carriage return is marked where the other side's line ends without one,
  // or, on a line of one side only, where the two sides' lines do not all end with one.
  const Side other_side = side == Side::Old ? Side::New : Side::Old;
  const auto& other = side == Side::Old ? row.new_side : row.old_side;
  const bool ending_differs =
      other ? !ends_in_cr(other_side, other->line_number) : !(file.old_crlf && file.new_crlf);
  const bool unended = side == Side::Old ? file.old_unended : file.new_unended;
  QString mark;
  if (text.tint != lines::Tint::None && ending_differs && ends_in_cr(side, shown->line_number)) {
    mark += QStringLiteral("\\r");
  }
  // Doesn't depend on the tint, so an unchanged last line is marked too, and both marks can follow
  // the same line.
  if (unended && shown->line_number == last_line(side)) {
    mark += QStringLiteral(" \\ no newline at end of file");
  }
  if (mark.isEmpty()) {
    return;
  }
  const double ascent = QFontMetricsF(metrics_.mono(false), metrics_.device()).ascent();
  painter.save();
  painter.setClipRect(clip);
  painter.setFont(metrics_.mono(false));
  painter.setPen(content_.style.marker);
  // Drawing at a point places the baseline there, so the ascent is added to the top of the centred
  // text to line the mark up with the glyphs before it.
  painter.drawText(
      QPointF(end.x(), end.y() + (metrics_.row_height() - metrics_.text_height()) / 2 + ascent),
      mark);
  painter.restore();
}

void CanvasPainter::paint_gutter(QPainter& painter, const lines::SideText& text, const QRectF& rect,
                                 const std::optional<QColor>& fill) const {
  if (rect.isEmpty()) {
    return;
  }
  const lines::DiffStyle& style = content_.style;
  // The strip is always given a colour, unlike a line's fill, which can be empty: without either a
  // fill or a theme background it takes the window's own.
  painter.fillRect(rect, fill.value_or(style.theme_background
                                           ? style.background
                                           : metrics_.look().palette().background.base.color));
  QString gutter = QString::fromUtf8(text.gutter.data(), static_cast<int>(text.gutter.size()));
  gutter.append(QChar(text.marker));
  painter.save();
  painter.setClipRect(rect);
  painter.setFont(metrics_.mono(false));
  painter.setPen(style.dim);
  const double ascent = QFontMetricsF(metrics_.mono(false), metrics_.device()).ascent();
  painter.drawText(
      QPointF(rect.left(),
              rect.top() + (metrics_.row_height() - metrics_.text_height()) / 2 + ascent),
      gutter);
  painter.restore();
}

void CanvasPainter::paint_long_wrapped(QPainter& painter, const RowKey& at, const LongSide& side,
                                       QPointF origin, double width, const QRectF& clip) {
  // Only the visual lines under the clip are shaped, each on its own.
  const double line = metrics_.row_height();
  // Columns have one width, so the number of visual lines and the columns on each follow from
  // arithmetic, with nothing shaped.
  const lines::CellWrap wrap = column_wrap(side.text.gutter.size() + 1, width, metrics_.advance());
  const std::size_t count = wrap.lines(side.index.total());
  const double from = std::floor((clip.top() - origin.y()) / line);
  const double to = std::ceil((clip.bottom() - origin.y()) / line);
  const auto first = static_cast<std::size_t>(std::max(0.0, from));
  const auto last = std::min(count, static_cast<std::size_t>(std::max(0.0, to)));
  const auto matches = matches_of(at.index, at.side);
  const double inset = static_cast<double>(wrap.first + side.text.gutter.size() + 1 - wrap.more);
  // Visual lines a screen or more away from the clip are let go.
  const std::size_t keep = last - first;
  std::erase_if(cache_.lines, [&](const auto& entry) {
    return entry.first.side == at &&
           (entry.first.line + keep < first || entry.first.line >= last + keep);
  });
  for (std::size_t l = first; l < last; ++l) {
    const auto [c0, c1] = wrap.columns_of(l);
    const LineKey key{at, l};
    auto found = cache_.lines.find(key);
    if (found == cache_.lines.end()) {
      // Shaped with wrapping off, since c0 and c1 already bound one visual line.
      Shaped shaped =
          cache_.shape(side.text, content_.style, metrics_, width, false, c0, c1, &side.index);
      // Shaping places a slice where it would stand on an unwrapped line, far to the right. Here
      // it belongs at the start of its own visual line: at the left edge for the first, whose text
      // includes the gutter, and at the inset for the others.
      shaped.origin = l == 0 ? 0.0 : inset * metrics_.advance();
      found = cache_.lines.emplace(key, std::move(shaped)).first;
    }
    draw_shaped(painter, found->second, side.text, matches,
                QPointF(origin.x(), origin.y() + static_cast<double>(l) * line), clip);
  }
}

void CanvasPainter::draw_shaped(QPainter& painter, const Shaped& shaped,
                                const lines::SideText& text,
                                std::span<const records::ByteSpan> matches, QPointF at,
                                const QRectF& clip, bool mark_blanks) const {
  const lines::DiffStyle& style = content_.style;
  const double line_height = metrics_.row_height();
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
      if (top + line.y() > clip.bottom() || top + line.y() + line_height < clip.top()) {
        continue;
      }
      // The span is cut to each visual line: 70 to 95 over lines of 80 units fills 70 to 80 on the
      // first and 80 to 95 on the second.
      const int a = std::max(from, line.textStart());
      const int b = std::min(to, line.textStart() + line.textLength());
      if (a >= b) {
        continue;
      }
      const double x0 = line.cursorToX(a);
      const double x1 = line.cursorToX(b);
      painter.fillRect(QRectF(left + shaped.origin + x0, top + line.y(), x1 - x0, line_height),
                       colour);
    }
  };
  const std::size_t first = shaped.first_piece;
  // Shaping may skip pieces before the slice and stop before the last one. The count covers just
  // the pieces that were recorded, and the inner min keeps the subtraction from going below zero.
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
    // The run ends where the next piece starts, or at the end of the text when it reaches the last
    // shaped piece.
    fill_span(std::min(shaped.starts[p], text_end), std::min(shaped.starts[end], text_end), change);
    p = end;
  }
  const auto utf16_at = [&](std::size_t byte) {
    // Nothing was shaped, so both ends of a match land on the same offset and nothing is filled.
    if (pieces == 0) {
      return text_end;
    }
    // The last piece in the slice that starts at or before the byte.
    const auto after =
        std::upper_bound(shaped.piece_start.begin() + 1,
                         shaped.piece_start.begin() + static_cast<std::ptrdiff_t>(pieces), byte);
    const auto p = static_cast<std::size_t>(after - shaped.piece_start.begin()) - 1;
    // The byte lies in the part cut off at the left, so it is moved to where the shaped part
    // begins. A match wholly before the slice thus becomes empty.
    if (byte <= shaped.piece_from[p]) {
      return shaped.starts[p];
    }
    const std::string& piece = text.pieces[first + p].text;
    const std::size_t skip = shaped.piece_from[p] - shaped.piece_start[p];
    const std::size_t upto = std::min(byte - shaped.piece_start[p], piece.size());
    // For a piece "aébc" starting at byte 100 and cut before "b", `skip` is 3. Byte 104 then gives
    // `upto` 4 and one unit, the "b". The result is held to the next piece's start because the
    // slice may also cut the piece at the right.
    const int units = QString::fromUtf8(piece.data() + skip, static_cast<int>(upto - skip)).size();
    return std::min(shaped.starts[p] + units, shaped.starts[p + 1]);
  };
  for (const records::ByteSpan& match : matches) {
    if (match.start < match.end) {
      fill_span(utf16_at(match.start), utf16_at(match.end), style.search_match);
    }
  }
  const QPointF pen(left + shaped.origin, top + (line_height - metrics_.text_height()) / 2);
  shaped.layout->draw(&painter, pen, {}, clip);
  if (mark_blanks) {
    // A dot in the middle of each changed blank: a tab made spaces, a blank added at a line's
    // end, reads as a change and not as nothing.
    const double dot = std::max(2.0, std::round(metrics_.advance() / 5));
    for (std::size_t p = 0; p < pieces; ++p) {
      const lines::Piece& piece = text.pieces[first + p];
      // A marker piece is itself drawn as a visible sign, so it gets no dots.
      if (piece.backing != lines::Backing::Change || piece.marker) {
        continue;
      }
      const std::size_t skip = shaped.piece_from[p] - shaped.piece_start[p];
      // Leaves out what the slice cut off at the left, so that unit `u` of `part` stands at from +
      // u in the layout. The bound `to` does the same for a cut at the right.
      const QString part =
          QString::fromUtf8(piece.text.data() + skip, static_cast<int>(piece.text.size() - skip));
      const int from = shaped.starts[p];
      const int to = std::min(shaped.starts[p + 1], text_end);
      for (int u = 0; u < part.size() && from + u < to; ++u) {
        if (part[u] != QLatin1Char(' ') && part[u] != QLatin1Char('\t')) {
          continue;
        }
        for (int l = 0; l < shaped.layout->lineCount(); ++l) {
          const QTextLine line = shaped.layout->lineAt(l);
          if (from + u < line.textStart() || from + u >= line.textStart() + line.textLength()) {
            continue;
          }
          const double x0 = line.cursorToX(from + u);
          const double x1 = line.cursorToX(from + u + 1);
          // The dot is centred on the blank's drawn width: for a tab from x 40 to 72 and a dot of
          // 2, it starts at 55.
          const QRectF mark(left + shaped.origin + (x0 + x1 - dot) / 2,
                            top + line.y() + (line_height - dot) / 2, dot, dot);
          if (mark.intersects(clip)) {
            painter.fillRect(mark, style.marker);
          }
          break;
        }
      }
    }
  }
  painter.restore();
}

void CanvasPainter::paint_hunk(QPainter& painter, const layout::HunkHeader& header,
                               const QRectF& rect, const QColor& ink) const {
  const kit::Look& look = metrics_.look();
  // hunks_read may be shorter than the list of hunks; a hunk past its end counts as unread.
  const bool read = header.hunk < content_.hunks_read.size() && content_.hunks_read[header.hunk];
  const QRectF tick = hunk_tick(rect, look);
  kit::paint_tick(painter, tick.topLeft(), read ? kit::TickState::Ticked : kit::TickState::Unticked,
                  look);
  const std::string caption = layout::hunk_caption(
      layout::HunkLines{
          .hunk = header.hunk, .first = header.first, .last = header.last, .side = header.side},
      content_.file->hunks.size());
  const QRectF text_rect(tick.right() + look.px(6), rect.top() + look.px(2), rect.width(),
                         rect.height());
  kit::paint_text(painter, text_rect,
                  kit::Wording{.text = kit::qt_text(caption), .size = kit::sizes::body}, ink, look,
                  false);
}

// The painter's state is not saved here: on return it has the fold font and the link colour set,
// so the caller must set its own before drawing text.
void CanvasPainter::paint_fold(QPainter& painter, const LayoutRow& laid, const QRectF& rect) const {
  const lines::DiffStyle& style = content_.style;
  painter.fillRect(rect, style.fold);
  painter.setFont(metrics_.mono(false));
  painter.setPen(style.dim);
  painter.drawText(rect.adjusted(8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   fold_text(laid.hidden));
  const auto [down, up] = fold_buttons(laid, rect, metrics_);
  painter.setFont(metrics_.fold_font());
  painter.setPen(style.link);
  painter.drawText(down, Qt::AlignCenter, QString::fromUtf8(unfold_down_label));
  painter.drawText(up, Qt::AlignCenter, QString::fromUtf8(unfold_up_label));
}

}  // namespace drevik::window::canvas
