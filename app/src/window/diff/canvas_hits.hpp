#pragma once

// What lies where on the diff canvas: the line, fold button or hunk tick under a point, the
// row that holds the cursor.

#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>

#include "window/diff/canvas_content.hpp"
#include "window/diff/canvas_layout.hpp"
#include "window/diff/canvas_metrics.hpp"

namespace drevik::window::canvas {

/// The fold row's text and its two buttons' labels.
[[nodiscard]] QString fold_text(std::size_t hidden);
inline constexpr const char* unfold_down_label = "↓ more below the hunk above";
inline constexpr const char* unfold_up_label = "↑ more above the hunk below";

/// A fold row's two buttons within the row's rectangle: more below the hunk above, more above
/// the hunk below.
[[nodiscard]] std::pair<QRectF, QRectF> fold_buttons(const layout::LayoutRow& laid,
                                                     const QRectF& rect,
                                                     const CanvasMetrics& metrics);
/// A hunk header's tick box within the row's rectangle.
[[nodiscard]] QRectF hunk_tick(const QRectF& rect, const kit::Look& look);

/// Whether row `row` is the line of the diff cursor.
[[nodiscard]] bool holds_cursor(const CanvasContent& content, const remarks::PanelRow& row);

/// The action a press at `point` (content coordinates) takes, if any.
[[nodiscard]] std::optional<CanvasAction> action_at(const CanvasContent& content,
                                                    const RowLayout& rows,
                                                    const CanvasMetrics& metrics, QPointF point);

}  // namespace drevik::window::canvas
