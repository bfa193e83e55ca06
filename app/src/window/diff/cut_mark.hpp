#pragma once

// The mark at the edge of a side whose line goes on past it: a line is never cut silently.

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <optional>

#include "window/diff/spans.hpp"

namespace drevik::lines {

/// Where the mark of a side of `width` goes, in columns of `advance` counted from the side's
/// left: the last whole column, and the part of one after it. None when the side's text fits.
[[nodiscard]] std::optional<std::size_t> cut_column(const SideText& text, double width,
                                                    double advance);

/// Paints the mark over the right end of `side` (one row of a side) when the text does not fit
/// it, an arrow and an edge at the cut: in the marker ink when what is cut off holds something to
/// read, else in the dim ink, over the change colour when a change lies there, else over `fill`
/// (the row's own fill, or none where the page shows).
void paint_cut_mark(QPainter& painter, const QRectF& side, const SideText& text,
                    const DiffStyle& style, const std::optional<QColor>& fill, double advance);

}  // namespace drevik::lines
