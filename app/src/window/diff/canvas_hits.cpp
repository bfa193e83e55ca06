/*
 * Turns a press into an action, and places a fold row's buttons and a hunk's tick box within their
 * row. action_at asks the RowLayout which row lies under the point, then tests the rectangles that
 * fold_buttons and hunk_tick give. No state is kept, so content and layout must describe the same
 * rows.
 */
#include "window/diff/canvas_hits.hpp"

#include <QFontMetricsF>

#include <fmt/format.h>

#include "window/kit/paint.hpp"

namespace drevik::window::canvas {

using layout::LayoutRow;

QString fold_text(std::size_t hidden) {
  return QString::fromStdString(fmt::format("… {} unchanged line(s)", hidden));
}

std::pair<QRectF, QRectF> fold_buttons(const LayoutRow& laid, const QRectF& rect,
                                       const CanvasMetrics& metrics) {
  // A row with spacing 12 after the text, the buttons padded [0, 5].
  const QFontMetricsF label(metrics.mono(false));
  const QFontMetricsF button(metrics.fold_font());
  // With the row at 0 and a text 200 wide, the first button starts at 220; if its label is 150
  // wide it takes 160, and the second starts at 392.
  double x = rect.left() + 8 + label.horizontalAdvance(fold_text(laid.hidden)) + 12;
  const double down = button.horizontalAdvance(QString::fromUtf8(unfold_down_label)) + 10;
  const double up = button.horizontalAdvance(QString::fromUtf8(unfold_up_label)) + 10;
  const QRectF first(x, rect.top(), down, rect.height());
  x += down + 12;
  return {first, QRectF(x, rect.top(), up, rect.height())};
}

QRectF hunk_tick(const QRectF& rect, const kit::Look& look) {
  return {rect.left() + look.px(5), rect.top() + (rect.height() - look.px(kit::tick_box)) / 2,
          look.px(kit::tick_box), look.px(kit::tick_box)};
}

bool holds_cursor(const CanvasContent& content, const remarks::PanelRow& row) {
  const LayoutRow* laid = line_row(row);
  // A row that belongs to no single side compares unequal to either cursor side.
  return content.cursor && content.file && laid != nullptr && laid->index == content.cursor->row &&
         lines::row_side(content.file->rows.at(laid->index), *laid) == content.cursor->side;
}

std::optional<CanvasAction> action_at(const CanvasContent& content, const RowLayout& rows,
                                      const CanvasMetrics& metrics, QPointF point) {
  // Both ends are half open, and the padding below the last row takes no press; row_at then has a
  // row to find.
  if (content.rows.empty() || point.y() < 0 || point.y() >= rows.height() || point.x() < 0 ||
      point.x() >= rows.content_width()) {
    return std::nullopt;
  }
  const std::size_t k = rows.row_at(point.y());
  const QRectF rect = rows.rect(k);
  const remarks::PanelRow& row = content.rows[k];
  if (const LayoutRow* laid = line_row(row)) {
    if (const auto side = lines::row_side(content.file->rows.at(laid->index), *laid)) {
      return LineClicked{laid->index, *side};
    }
    return std::nullopt;
  }
  // Line rows have returned by now, so a LayoutRow here is a fold.
  if (const auto* fold = std::get_if<LayoutRow>(&row)) {
    const auto [down, up] = fold_buttons(*fold, rect, metrics);
    if (down.contains(point)) {
      return FoldOpened{fold->index, layout::UnfoldDirection::Down};
    }
    if (up.contains(point)) {
      return FoldOpened{fold->index, layout::UnfoldDirection::Up};
    }
    return std::nullopt;
  }
  if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
    if (hunk_tick(rect, metrics.look()).contains(point)) {
      return HunkTicked{header->hunk};
    }
  }
  return std::nullopt;
}

}  // namespace drevik::window::canvas
