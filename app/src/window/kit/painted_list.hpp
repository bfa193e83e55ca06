#pragma once

// A scrolling list that paints its visible rows itself.

#include <QAbstractScrollArea>
#include <QRectF>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "window/kit/item_access.hpp"
#include "window/kit/look.hpp"

class QPainter;

namespace drevik::window::kit {

/// The rows a painted list draws: their heights at a width, their painting and their parts.
class RowPainter {
 public:
  virtual ~RowPainter() = default;
  [[nodiscard]] virtual std::size_t row_count() const = 0;
  [[nodiscard]] virtual double row_height(std::size_t row, double width) const = 0;
  /// A quick guess at the row's height for rows out of view, made exact once they come into view;
  /// none to measure every row exactly.
  [[nodiscard]] virtual std::optional<double> estimated_height(std::size_t, double) const {
    return std::nullopt;
  }
  /// Paints the row into `rect`; `hover` is the part under the pointer, or -1.
  virtual void paint_row(QPainter& painter, std::size_t row, const QRectF& rect,
                         int hover) const = 0;
  /// The part of the row at `at` (row-local), or -1 where nothing takes a press.
  [[nodiscard]] virtual int hit(std::size_t row, QPointF at, double width) const = 0;
  /// What a screen reader is told of the row.
  [[nodiscard]] virtual ItemAccess row_access(std::size_t row) const = 0;
};

/// A scrolling list whose rows are painted, only the visible ones, with per-row heights cached
/// until the width or that row changes. Rows out of view may have estimated heights, measured
/// when they are painted, the rows in view staying where they are. A press and release on one
/// part calls `on_press`.
class PaintedList : public QAbstractScrollArea {
 public:
  PaintedList(const Look& look, const RowPainter& rows, QWidget* parent = nullptr);

  /// The rows from `first` on changed, and the count may have too.
  void rows_changed(std::size_t first);
  /// Only the looks of these rows changed, not their heights.
  void repaint_row(std::size_t row);

  /// The row's rectangle in viewport coordinates.
  [[nodiscard]] QRect row_rect(std::size_t row) const;
  /// The row's rectangle in the coordinates of the whole content, whatever the scroll offset; the
  /// row is measured exactly first.
  [[nodiscard]] QRect content_rect(std::size_t row) const;
  /// The row at a viewport point, if any.
  [[nodiscard]] std::optional<std::size_t> row_at(QPoint at) const;
  /// The content's whole height.
  [[nodiscard]] double content_height() const;
  /// The rows it paints.
  [[nodiscard]] const RowPainter& rows() const { return rows_; }
  /// The row the list's cursor stands on, which a screen reader is told of; none by default.
  void set_current_row(std::optional<std::size_t> row) { current_ = row; }
  [[nodiscard]] std::optional<std::size_t> current_row() const { return current_; }
  /// The part under the pointer: row and part.
  [[nodiscard]] std::optional<std::pair<std::size_t, int>> hovered() const { return hover_; }

  std::function<void(std::size_t row, int part)> on_press;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void measure() const;
  /// Measures the estimated rows of [first, last) exactly; returns how much the rows above
  /// `anchor` grew, or none when no height changed.
  std::optional<double> make_exact(std::size_t first, std::size_t last, std::size_t anchor) const;
  /// Measures the rows in view, and a few beside them, exactly, keeping the top row in place.
  void settle_view();
  void update_range();
  [[nodiscard]] std::optional<std::pair<std::size_t, int>> part_at(QPoint at) const;

  const Look& look_;
  const RowPainter& rows_;
  // Heights and tops of the rows at `measured_width_`, valid below `valid_`; which are estimates.
  mutable std::vector<double> tops_;
  mutable std::vector<bool> estimated_;
  // A row was measured exactly since the scroll range was set.
  mutable bool range_stale_ = false;
  mutable std::size_t valid_ = 0;
  mutable double measured_width_ = -1;
  std::optional<std::pair<std::size_t, int>> hover_;
  std::optional<std::pair<std::size_t, int>> pressed_;
  std::optional<std::size_t> current_;
  bool updating_ = false;
};

}  // namespace drevik::window::kit
