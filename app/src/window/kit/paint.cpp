#include "window/kit/paint.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <utility>

#include "base/escape.hpp"

namespace drevik::window::kit {
namespace {

// How far above the baseline the middle of a line's ink lies in the font: the ink of capitals,
// ascenders and descenders, measured once per family and pixel size.
double ink_middle(const QFont& font) {
  thread_local std::map<std::pair<QString, int>, double> known;
  const auto key = std::pair(font.family(), font.pixelSize());
  const auto found = known.find(key);
  if (found != known.end()) {
    return found->second;
  }
  const QRectF ink = QFontMetricsF(font).tightBoundingRect(QStringLiteral("Hdgjpqy"));
  return known.emplace(key, -(ink.top() + ink.bottom()) / 2).first->second;
}

// Lays the text out and returns its height; lines are `line_height` apart.
double lay_out(QTextLayout& layout, double line, std::optional<double> width) {
  QTextOption option;
  option.setWrapMode(width ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::ManualWrap);
  // Left to right whatever the first strong character: a text that starts with a right-to-left
  // letter must not read from the other end.
  option.setTextDirection(Qt::LeftToRight);
  layout.setTextOption(option);
  // The ink sits in the middle of each line, its baseline on a whole pixel.
  const double baseline = std::round(line / 2 + ink_middle(layout.font()));
  layout.beginLayout();
  double y = 0;
  for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
    // Laid out before it is placed: its ascent is known only then.
    if (width) {
      l.setLineWidth(std::max(0.0, *width));
    } else {
      l.setNumColumns(std::numeric_limits<int>::max());
    }
    l.setPosition(QPointF(0, y + baseline - l.ascent()));
    y += line;
  }
  layout.endLayout();
  return y;
}

// Paragraphs on lines of their own, and every invisible or control character as its marker.
ShownText shown(const QString& text) {
  ShownText out = shown_text(text);
  out.text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
  return out;
}

// Markers in the ink of their own, so that they stand out from the text around them.
void mark(QTextLayout& layout, const ShownText& text, const QColor& ink) {
  if (text.markers.empty()) {
    return;
  }
  QTextCharFormat format;
  format.setForeground(ink);
  QVector<QTextLayout::FormatRange> ranges;
  for (const auto& [start, length] : text.markers) {
    ranges.push_back({start, length, format});
  }
  layout.setFormats(ranges);
}

}  // namespace

QString qt_text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

ShownText shown_text(const QString& text) {
  // Most texts hold nothing to mark: look before converting.
  const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x20 && u < 0x7F) || u == '\t' || u == '\n' ||
           (u >= 0xA0 && !c.isSurrogate() && !may_be_marked(u));
  });
  if (plain) {
    return {text, {}};
  }
  const QByteArray utf8 = text.toUtf8();
  ShownText out;
  for (const ShownPart& part :
       shown_parts(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))) {
    const QString piece = qt_text(part.text);
    if (part.marker) {
      out.markers.emplace_back(out.text.size(), piece.size());
    }
    out.text += piece;
  }
  return out;
}

double line_height(double size, const Look& look) {
  // Of the whole-pixel size the font is set in, so that a scale that rounds the font up leaves it
  // its room.
  return std::round(std::max(1, look.ipx(size)) * 1.3);
}

QSizeF text_size(const Wording& wording, const Look& look, std::optional<double> width) {
  if (wording.text.isEmpty()) {
    return {0, line_height(wording.size, look)};
  }
  QTextLayout layout(shown(wording.text).text, look.font(wording.size, wording.mono));
  const double height = lay_out(layout, line_height(wording.size, look), width);
  double widest = 0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
  }
  return {std::ceil(widest), height};
}

TextExtent text_extent(const Wording& wording, const Look& look) {
  const QSizeF size = text_size(wording, look);
  return {.width = size.width(), .height = size.height()};
}

double text_height(const Wording& wording, const Look& look, double width,
                   const TextExtent& extent) {
  // Where every paragraph is narrower than the width, by a pixel for the layout's own rounding,
  // each stays one line.
  if (extent.width + 1 <= width) {
    return extent.height;
  }
  return text_size(wording, look, width).height();
}

QString cut_in_middle(const Wording& wording, double width, const Look& look) {
  const QString& text = wording.text;
  const auto wide = [&](const QString& t) {
    return text_size({t, wording.size, wording.mono}, look).width();
  };
  if (wide(text) <= width) {
    return text;
  }
  // Never between the two halves of a surrogate pair.
  const auto start_at = [&](int n) {
    return n > 0 && n < text.size() && text[n].isLowSurrogate() ? n - 1 : n;
  };
  const auto cut = [&](int kept) {
    const int head = start_at((kept + 1) / 2);
    const int tail = start_at(text.size() - kept / 2);
    return text.left(head) + QChar(0x2026) + text.mid(std::max(head, tail));
  };
  // The most characters kept that still fit.
  int low = 0;
  int high = text.size() - 1;
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (wide(cut(mid)) <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return cut(low);
}

std::pair<double, double> share_room(double first, double second, double room) {
  room = std::max(0.0, room);
  if (first + second <= room) {
    return {first, second};
  }
  const double half = room / 2;
  if (first < half) {
    return {first, room - first};
  }
  if (second < half) {
    return {room - second, second};
  }
  return {half, room - half};
}

std::pair<QString, QString> around_difference(const QString& old_path, const QString& path,
                                              int context) {
  const int shortest = static_cast<int>(std::min(old_path.size(), path.size()));
  int start = 0;
  while (start < shortest && old_path[start] == path[start]) {
    ++start;
  }
  int end = 0;
  while (end < shortest - start &&
         old_path[old_path.size() - 1 - end] == path[path.size() - 1 - end]) {
    ++end;
  }
  // A shared part is cut only where that saves more than a short folder or an extension.
  constexpr int worth_cutting = 8;
  start = start > context + worth_cutting ? start : 0;
  end = end > context + worth_cutting ? end : 0;
  // Never between the two halves of a surrogate pair.
  int from = std::max(0, start - context);
  while (from > 0 && old_path[from].isLowSurrogate()) {
    --from;
  }
  int tail = std::max(0, end - context);
  while (tail > 0 && old_path[old_path.size() - tail].isLowSurrogate()) {
    --tail;
  }
  const QString ellipsis(QChar(0x2026));
  const auto cut = [&](const QString& text) {
    return (from > 0 ? ellipsis : QString()) + text.mid(from, text.size() - from - tail) +
           (tail > 0 ? ellipsis : QString());
  };
  return {cut(old_path), cut(path)};
}

QString cut_rename(const Wording& old_path, const QString& path, double width, const Look& look) {
  const QString arrow = QString::fromUtf16(rename_arrow);
  const auto wide = [&](const QString& t) {
    return text_size({t, old_path.size, old_path.mono}, look).width();
  };
  if (wide(old_path.text) + wide(arrow) + wide(path) <= width) {
    return old_path.text + arrow + path;
  }
  // What differs with a few characters around it, else alone, else cut in its own middle.
  auto [old_cut, new_cut] = around_difference(old_path.text, path);
  if (wide(old_cut) + wide(arrow) + wide(new_cut) > width) {
    std::tie(old_cut, new_cut) = around_difference(old_path.text, path, 0);
  }
  const Wording old_shown{old_cut, old_path.size, old_path.mono};
  const Wording new_shown{new_cut, old_path.size, old_path.mono};
  const auto [old_room, new_room] = share_room(wide(old_cut), wide(new_cut), width - wide(arrow));
  return cut_in_middle(old_shown, old_room, look) + arrow +
         cut_in_middle(new_shown, new_room, look);
}

void paint_text(QPainter& painter, const QRectF& rect, const Wording& wording, const QColor& color,
                const Look& look, bool wrap) {
  if (wording.text.isEmpty()) {
    return;
  }
  const ShownText text = shown(wording.text);
  QTextLayout layout(text.text, look.font(wording.size, wording.mono));
  mark(layout, text, look.palette().danger.base.color);
  lay_out(layout, line_height(wording.size, look),
          wrap ? std::optional(rect.width()) : std::nullopt);
  painter.save();
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.setPen(color);
  layout.draw(&painter, rect.topLeft());
  painter.restore();
}

void paint_container(QPainter& painter, const QRectF& rect, const palette::ContainerStyle& style,
                     const Look& look) {
  const double radius = look.px(style.radius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, radius > 0 || style.shadow.has_value());
  if (style.shadow) {
    // A soft shadow 2 down: a few widening, fading layers stand in for the blur.
    QColor shade = *style.shadow;
    const double alpha = shade.alphaF();
    for (int i = 3; i >= 1; --i) {
      shade.setAlphaF(alpha / 4);
      const double grow = look.px(2.0 * i);
      painter.setPen(Qt::NoPen);
      painter.setBrush(shade);
      painter.drawRoundedRect(
          rect.translated(0, look.px(2)).adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2),
          radius + grow / 2, radius + grow / 2);
    }
  }
  QRectF box = rect;
  if (style.edge) {
    const double half = look.px(1) / 2;
    box = rect.adjusted(half, half, -half, -half);
    painter.setPen(QPen(*style.edge, look.px(1)));
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(style.background ? QBrush(*style.background) : QBrush(Qt::NoBrush));
  if (radius > 0) {
    painter.drawRoundedRect(box, radius, radius);
  } else {
    painter.drawRect(box);
  }
  painter.restore();
}

QColor paint_button(QPainter& painter, const QRectF& rect, palette::ButtonKind kind,
                    palette::ButtonStatus status, const Look& look) {
  const auto button = palette::button_paint(kind, status, look.palette());
  if (button.background) {
    paint_container(painter, rect, {button.background, std::nullopt, button.radius, std::nullopt},
                    look);
  }
  return button.text;
}

std::optional<QRectF> paint_tick(QPainter& painter, QPointF top_left, TickState state,
                                 const Look& look) {
  const QRectF box(top_left, QSizeF(look.px(tick_box), look.px(tick_box)));
  const auto& p = look.palette();
  const bool ticked = state == TickState::Ticked;
  paint_container(
      painter, box,
      {ticked ? std::optional(p.primary.base.color) : std::optional(p.background.base.color),
       p.background.strong.color, 2, std::nullopt},
      look);
  if (ticked) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(p.primary.base.text, look.px(1.6), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double s = box.width();
    const QPointF mark[] = {box.topLeft() + QPointF(0.25 * s, 0.52 * s),
                            box.topLeft() + QPointF(0.43 * s, 0.7 * s),
                            box.topLeft() + QPointF(0.76 * s, 0.32 * s)};
    painter.drawPolyline(mark, 3);
    painter.restore();
  }
  if (state == TickState::Unknown) {
    return std::nullopt;
  }
  return box;
}

void paint_meter(QPainter& painter, const QRectF& rect, double fraction, const Look& look) {
  const auto style = palette::read_meter_style(look.palette().background.strong.color,
                                               look.palette().success.base.color);
  paint_container(painter, rect, {style.track, std::nullopt, 2, std::nullopt}, look);
  const double filled = rect.width() * std::clamp(fraction, 0.0, 1.0);
  if (filled > 0) {
    paint_container(painter, QRectF(rect.topLeft(), QSizeF(filled, rect.height())),
                    {style.bar, std::nullopt, 2, std::nullopt}, look);
  }
}

void paint_rule(QPainter& painter, const QRectF& rect, const Look& look) {
  painter.fillRect(rect, look.palette().background.strong.color);
}

}  // namespace drevik::window::kit
