#pragma once

// The text view of a file's diff: one scroll area that paints the laid-out rows (lines, hunk
// headers, fold rows, the pinned header) itself, shaping only the sides in view, and hit-tests
// presses on them. No widget per line and no content widget. It ties its parts together: the
// layout of the rows (canvas_layout), the shaped text kept for the rows in view
// (canvas_shaping), painting (canvas_painting) and what lies under a point (canvas_hits).

#include <QAbstractScrollArea>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "review/state.hpp"
#include "window/diff/canvas_content.hpp"
#include "window/diff/canvas_layout.hpp"
#include "window/diff/canvas_metrics.hpp"
#include "window/diff/canvas_shaping.hpp"
#include "window/kit/look.hpp"

namespace drevik::window {

class DiffCanvas : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit DiffCanvas(const kit::Look& look, QWidget* parent = nullptr);
  ~DiffCanvas() override;

  void set_content(CanvasContent content);
  /// The search's matches alone changed: repainted with the rows as they are.
  void set_search(records::SearchState search);
  /// As last set; its style's content width is the one laid out.
  [[nodiscard]] const CanvasContent& content() const { return content_; }
  /// The heights of the rows drawn by child widgets, by row position: only the tops below move,
  /// nothing is shaped again.
  void set_child_heights(std::map<std::size_t, double> heights);
  /// The hunk whose header is pinned over the top edge, or none.
  void set_pinned(std::optional<std::size_t> hunk);

  /// Called for every press that acts; and after every scroll.
  std::function<void(const CanvasAction&)> on_action;
  std::function<void()> on_scrolled;

  /// The action a press at the point (content coordinates) takes, if any.
  [[nodiscard]] std::optional<CanvasAction> action_at(QPointF content_point);

  /// The cursor's row, full width, in content coordinates ("line here").
  [[nodiscard]] std::optional<QRectF> line_here();
  /// The header row of hunk N ("hunk {}").
  [[nodiscard]] std::optional<QRectF> hunk_rect(std::size_t hunk);
  /// The fold rows ("fold").
  [[nodiscard]] std::vector<QRectF> fold_rects();
  /// What the registry is told, in row order: "hunk {}" for each header, "fold" for each fold
  /// row and "line here" for the cursor's row, in content coordinates.
  struct Target {
    std::string id;
    QRectF rect;
    /// A hunk header's hunk.
    std::optional<std::size_t> hunk;
  };
  [[nodiscard]] std::vector<Target> targets();
  /// Row `position`'s rectangle in content coordinates (where a child widget of that row goes).
  [[nodiscard]] std::optional<QRectF> row_rect(std::size_t position);
  /// Called after every relayout, so that child widgets can be placed again.
  std::function<void()> on_laid_out;

  /// The content's size and the scroll offset. Side by side the content is never wider than
  /// the view: the horizontal scroll bar moves the sides' text within them instead.
  [[nodiscard]] QSizeF content_size();
  [[nodiscard]] QPointF offset() const;
  /// Side by side with wrap off, how many text columns both sides are scrolled sideways.
  [[nodiscard]] std::size_t side_shift() const;
  /// Scrolls sideways to bring the search's first match on the cursor's line into view, when
  /// there is one; whether it did.
  bool reveal_cursor_match();
  /// With wrap off, scrolls sideways (side by side the sides' text, unified the content) a step
  /// (the scroll bar's) left or right, to the start, or so that the end of the cursor's line
  /// shows; whether it moved.
  bool scroll_sideways(review::effect::SidewaysMotion motion);

  /// The UTF-16 units of the shaped text kept for the rows in view.
  [[nodiscard]] std::size_t kept_text() const { return cache_.kept_text(); }
  /// How many sides were shaped since the canvas was made.
  [[nodiscard]] std::size_t shaped_count() const { return cache_.count; }
  /// The UTF-16 units of the text shaped since the canvas was made.
  [[nodiscard]] std::size_t shaped_units() const { return cache_.shaped_units; }
  /// Row `position`'s height is worked out from its columns, not shaped yet (wrap on only).
  [[nodiscard]] bool height_estimated(std::size_t position) const {
    return rows_.estimated(position);
  }
  /// The height of one line row: 1.3 × the font size.
  [[nodiscard]] double row_height() const;
  /// The height of a side wrapped within the width: worked out from its columns when it is plain
  /// monospace text that fits and `arithmetic` allows, else shaped.
  [[nodiscard]] double wrapped_height(const lines::SideText& text, double width, bool arithmetic);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct LayoutKey {
    const model::FileDiff* file = nullptr;
    std::size_t rows = 0;
    double width = 0;
    double font_size = 0;
    bool wrap = false;
    std::uint64_t colours = 0;
    int view = 0;
    friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
  };

  /// The fonts and sizes for the content's font size on the viewport, made again when either
  /// changes.
  [[nodiscard]] const canvas::CanvasMetrics& metrics() const;
  void relayout();
  /// Shapes the estimated sides of rows [from, to); the tops below move, and the offset moves by
  /// the change of the rows above the first visible row. Whether any height changed.
  bool refine_rows(std::size_t from, std::size_t to);
  /// Refines the rows in and near the viewport until none of them is estimated; whether any
  /// height changed.
  bool refine_view();
  /// Tells `on_laid_out` on the next turn of the event loop.
  void laid_out_later();
  /// Lays out again when the key changed; a change of width alone only while painting.
  void ensure_layout(bool painting = false);
  void update_scroll_ranges();
  /// The sides' text, not the content, scrolls sideways.
  [[nodiscard]] bool sides_scroll() const;

  const kit::Look& look_;
  CanvasContent content_;
  std::optional<std::size_t> pinned_;
  LayoutKey key_;
  bool dirty_ = true;
  mutable std::optional<canvas::CanvasMetrics> metrics_;
  canvas::RowLayout rows_;
  canvas::ShapeCache cache_;
  /// What shaping depends on (the layout key without the row count) at the last relayout: while
  /// it holds, rows that only moved keep their heights and shaped text.
  LayoutKey shape_key_;
  LayoutKey height_key_;
  /// The rendering identity of the file whose text `cache_` holds (empty when it has none).
  std::string shaped_identity_;
  /// The shaped text of the files shown before this one, by their rendering's identity and what
  /// shaping depended on, the latest last: opening one again draws its first frame with the
  /// text kept, shaping none of it. A few entries at most.
  struct KeptShapes {
    std::string identity;
    LayoutKey key;
    canvas::ShapeCache shapes;
  };
  std::vector<KeptShapes> kept_shapes_;
  /// Swaps the shaped text for the content's file: the old file's kept, the new one's taken.
  void swap_shapes(const LayoutKey& shape_key);
  /// The rows did not change since the last relayout: the top row stays in place.
  bool rows_kept_ = false;
  /// Where the last relayout put the view: its top row, how far into it (in fractions of a
  /// pixel), and the scroll value that stood for it. Taken again while that value stands, so
  /// that the rounding of one relayout is not carried into the next.
  struct Anchor {
    std::size_t row = 0;
    double into = 0;
    int value = 0;
  };
  std::optional<Anchor> anchor_;
};

}  // namespace drevik::window
