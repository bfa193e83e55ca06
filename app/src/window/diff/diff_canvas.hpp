#pragma once

// The text view of a file's diff: one scroll area that paints the laid-out rows (lines, hunk
// headers, fold rows, the pinned header) itself, shaping only the sides in view, and hit-tests
// presses on them. No widget per line and no content widget.

#include <QAbstractScrollArea>
#include <QRectF>
#include <QTextLayout>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "layout/layout.hpp"
#include "model/file_diff.hpp"
#include "records/records.hpp"
#include "remarks/remarks.hpp"
#include "window/diff/long_lines.hpp"
#include "window/diff/spans.hpp"
#include "window/kit/look.hpp"

namespace drevik::window {

/// What the canvas draws: the file, its panel rows and how they look.
struct CanvasContent {
  std::shared_ptr<const model::FileDiff> file;
  std::vector<remarks::PanelRow> rows;
  layout::LayoutView view = layout::LayoutView::SideBySide;
  lines::DiffStyle style;
  /// Raised whenever the colours change (a theme switch), so shaped text is made again.
  std::uint64_t colour_generation = 0;
  /// The diff cursor's row and side.
  std::optional<records::RowLine> cursor;
  records::Selection selection;
  /// Per hunk: its key is read.
  std::vector<bool> hunks_read;
  /// The search's matches; its generation repaints without reshaping.
  records::SearchState search;
  /// The heights of the rows drawn by child widgets (cards, bar, editors), by row position.
  std::map<std::size_t, double> child_heights;
};

/// A press the canvas turned into an action.
struct LineClicked {
  std::size_t row = 0;
  records::Side side = records::Side::New;
  friend bool operator==(const LineClicked&, const LineClicked&) = default;
};
struct HunkTicked {
  std::size_t hunk = 0;
  friend bool operator==(const HunkTicked&, const HunkTicked&) = default;
};
struct FoldOpened {
  std::size_t fold = 0;
  layout::UnfoldDirection direction = layout::UnfoldDirection::Down;
  friend bool operator==(const FoldOpened&, const FoldOpened&) = default;
};
using CanvasAction = std::variant<LineClicked, HunkTicked, FoldOpened>;

/// The widest unified width Qt can lay out.
inline constexpr double max_content_width = 16777215.0;

class DiffCanvas : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit DiffCanvas(const kit::Look& look, QWidget* parent = nullptr);
  ~DiffCanvas() override;

  void set_content(CanvasContent content);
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

  /// The content's size and the scroll offset.
  [[nodiscard]] QSizeF content_size();
  [[nodiscard]] QPointF offset() const;

  /// The UTF-16 units of the shaped text kept for the rows in view.
  [[nodiscard]] std::size_t kept_text() const;
  /// How many sides were shaped since the canvas was made.
  [[nodiscard]] std::size_t shaped_count() const { return shaped_; }
  /// Row `position`'s height is worked out from its columns, not shaped yet (wrap on only).
  [[nodiscard]] bool height_estimated(std::size_t position) const;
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

 private:
  struct Shaped {
    std::unique_ptr<QTextLayout> layout;
    /// Where the pieces start in the shaped text, in UTF-16 units; the last entry is its end.
    std::vector<int> starts;
    /// A slice that leaves out the gutter and the characters before `first_column`; it is
    /// drawn `origin` px into the side.
    bool sliced = false;
    std::size_t first_column = 0;
    double origin = 0;
    /// Per piece: the byte of the side's text where its shaped part starts, and where the piece
    /// starts.
    std::vector<std::size_t> piece_from;
    std::vector<std::size_t> piece_start;
    /// Every character from the first on is in; else the text column it ends at.
    bool complete = true;
    std::size_t to = 0;
    /// The side's piece that `starts`, `piece_from` and `piece_start` begin with.
    std::size_t first_piece = 0;
  };
  /// A side of a laid-out line, whatever its position among the rows.
  struct RowKey {
    std::size_t index = 0;
    records::Side side = records::Side::New;
    layout::LayoutRow::Kind kind = layout::LayoutRow::Kind::Whole;
    bool paired = false;
    friend auto operator<=>(const RowKey&, const RowKey&) = default;
  };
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

  /// A side's columns, kept while the file, font, wrap, colours and view hold, and its height
  /// at the width it was last sized for: exact (arithmetic or shaped) or estimated.
  struct SideHeight {
    std::size_t columns = 0;
    /// The gutter's and the marker's.
    std::size_t prefix = 0;
    bool plain = false;
    double width = -1;
    double height = 0;
    bool exact = false;
  };

  void relayout();
  /// The natural width of the widest of the line rows, shaped in the diff font: kept while the
  /// file, its line rows and the font hold, so that the cursor or a remark card moving measures
  /// nothing. None when no row is a line.
  [[nodiscard]] std::optional<double> widest_width(std::vector<layout::LayoutRow> lines);
  /// The sides of every row, by position (none where a row has no line).
  void index_sides();
  /// Sizes a side for `width` from its columns: exact when arithmetic, else estimated.
  void size_side(SideHeight& side, double width, double step) const;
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
  [[nodiscard]] double side_width(const layout::LayoutRow& laid) const;
  [[nodiscard]] double advance() const;
  /// The side's text without the search's cuts: shaped text does not depend on the search.
  [[nodiscard]] lines::SideText text_of(const layout::LayoutRow& laid, records::Side side) const;
  [[nodiscard]] std::span<const records::ByteSpan> matches_of(std::size_t index,
                                                              records::Side side) const;
  /// Shapes text columns `from` to `to` of the side; from 0 the gutter and marker come first.
  /// With the side's piece index the pieces before `from` are not walked.
  Shaped shape(const lines::SideText& text, double width, bool wrap, std::size_t from,
               std::size_t to, const lines::PieceIndex* index = nullptr);
  /// A side too long to shape whole: its text and the index of its pieces, kept while the
  /// shaping key holds.
  struct LongSide {
    lines::SideText text;
    lines::PieceIndex index;
  };
  /// The long side of the row, kept once made; else none, and `short_text` is its text.
  const LongSide* long_side_of(const layout::LayoutRow& laid, records::Side side,
                               lines::SideText& short_text);
  /// How a long side wraps within a side `width` wide.
  [[nodiscard]] lines::CellWrap long_wrap(const LongSide& side, double width) const;
  /// A long side wrapped: only its visual lines under the clip, each shaped on its own.
  void paint_long_wrapped(QPainter& painter, const RowKey& at, const LongSide& side, QPointF origin,
                          double width, const QRectF& clip);
  /// Fills the shaped text's changes and matches under the clip and draws it at `at`.
  void draw_shaped(QPainter& painter, const Shaped& shaped, const lines::SideText& text,
                   std::span<const records::ByteSpan> matches, QPointF at, const QRectF& clip);
  [[nodiscard]] std::size_t row_at(double y) const;
  [[nodiscard]] std::pair<std::size_t, std::size_t> visible_rows(double top, double bottom) const;
  void paint_line(QPainter& painter, const layout::LayoutRow& laid, double top, double height,
                  const QRectF& visible);
  /// The header in `ink`: the theme's text on the theme's background, the window's when pinned.
  void paint_hunk(QPainter& painter, const layout::HunkHeader& header, const QRectF& rect,
                  const QColor& ink);
  void paint_fold(QPainter& painter, const layout::LayoutRow& laid, const QRectF& rect);
  [[nodiscard]] std::pair<QRectF, QRectF> fold_buttons(const layout::LayoutRow& laid,
                                                       const QRectF& rect) const;
  [[nodiscard]] QFont fold_font() const;
  [[nodiscard]] QRectF hunk_tick(const QRectF& rect) const;
  [[nodiscard]] double hunk_height() const;
  [[nodiscard]] QFont mono(bool bold) const;

  const kit::Look& look_;
  CanvasContent content_;
  std::optional<std::size_t> pinned_;
  LayoutKey key_;
  bool dirty_ = true;
  double content_width_ = 0;
  /// Below the last row: room for the horizontal scroll bar when the content is wider.
  double bottom_padding_ = 0;
  std::vector<double> tops_;
  /// What shaping depends on (the layout key without the row count) at the last relayout: while
  /// it holds, rows that only moved keep their heights and shaped text.
  LayoutKey shape_key_;
  std::map<RowKey, SideHeight> heights_;
  LayoutKey height_key_;
  /// Per row position, its sides' heights (entries of `heights_`); valid while `sides_valid_`.
  std::vector<std::array<SideHeight*, 2>> row_sides_;
  bool sides_valid_ = false;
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
  std::map<RowKey, Shaped> shaped_rows_;
  /// A long wrapped side's visual lines near the view.
  struct LineKey {
    RowKey side;
    std::size_t line = 0;
    friend auto operator<=>(const LineKey&, const LineKey&) = default;
  };
  std::map<LineKey, Shaped> shaped_lines_;
  std::map<RowKey, LongSide> long_sides_;
  std::size_t shaped_ = 0;
  /// What the widest line was measured for, and its width.
  struct Measured {
    std::weak_ptr<const model::FileDiff> file;
    double font_size = 0;
    int dpi = 0;
    std::vector<layout::LayoutRow> lines;
    std::optional<double> width;
  };
  std::optional<Measured> measured_;
};

}  // namespace drevik::window
