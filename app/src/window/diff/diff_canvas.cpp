#include "window/diff/diff_canvas.hpp"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <fmt/format.h>
#include <algorithm>
#include <cmath>

#include "window/diff/canvas_hits.hpp"
#include "window/diff/canvas_painting.hpp"

namespace drevik::window {

namespace {

using layout::LayoutRow;
using records::Side;

// How far a notch of the wheel scrolls sideways, in columns.
constexpr int sideways_wheel_columns = 6;

}  // namespace

DiffCanvas::DiffCanvas(const kit::Look& look, QWidget* parent)
    : QAbstractScrollArea(parent), look_(look) {
  setObjectName(QStringLiteral("diff"));
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
  viewport()->setFocusPolicy(Qt::NoFocus);
  connect(&look_, &kit::Look::changed, this, [this] {
    dirty_ = true;
    metrics_.reset();
    viewport()->update();
  });
}

DiffCanvas::~DiffCanvas() = default;

void DiffCanvas::set_content(CanvasContent content) {
  if (content.file == content_.file) {
    content.number_columns = content_.number_columns;
  } else if (content.file) {
    content.number_columns = lines::number_columns(*content.file);
  }
  lines::DiffStyle shown_style = content_.style;
  shown_style.content_width = content.style.content_width;
  const bool same_rows =
      content_.file == content.file && content_.rows == content.rows &&
      shown_style == content.style && content_.colour_generation == content.colour_generation &&
      content_.view == content.view && content_.child_heights == content.child_heights;
  const auto content_width = content_.style.content_width;
  content_ = std::move(content);
  content_.style.content_width = content_width;
  if (!same_rows) {
    dirty_ = true;
    key_ = {};
    rows_kept_ = false;
    rows_.rows_changed();
  }
  viewport()->update();
}

void DiffCanvas::set_search(records::SearchState search) {
  content_.search = std::move(search);
  viewport()->update();
}

void DiffCanvas::set_pinned(std::optional<std::size_t> hunk) {
  if (pinned_ != hunk) {
    pinned_ = hunk;
    viewport()->update();
  }
}

double DiffCanvas::row_height() const { return content_.style.font_size * 1.3; }

const canvas::CanvasMetrics& DiffCanvas::metrics() const {
  if (!metrics_ || metrics_->font_size() != content_.style.font_size ||
      metrics_->dpi() != viewport()->logicalDpiY()) {
    metrics_.emplace(look_, viewport(), content_.style.font_size);
  }
  return *metrics_;
}

double DiffCanvas::wrapped_height(const lines::SideText& text, double width, bool arithmetic) {
  const canvas::CanvasMetrics& m = metrics();
  const double columns = static_cast<double>(lines::side_columns(text));
  if (arithmetic && lines::is_plain_monospace(text) &&
      columns * m.advance() <= width - canvas::wrap_margin_columns * m.advance()) {
    return row_height();
  }
  const canvas::Shaped shaped =
      cache_.shape(text, content_.style, m, width, true, 0, canvas::whole_text);
  return std::max(1, shaped.layout->lineCount()) * row_height();
}

void DiffCanvas::relayout() {
  LayoutKey shape_key = key_;
  shape_key.rows = 0;
  if (!(shape_key == shape_key_)) {
    swap_shapes(shape_key);
    shape_key_ = shape_key;
  }
  // Columns and heights survive a width change; sides are sized again for the new width.
  LayoutKey height_key = shape_key;
  height_key.width = 0;
  if (!(height_key == height_key_)) {
    height_key_ = height_key;
    rows_.forget_sides();
  }
  const std::size_t n = content_.rows.size();
  // The row at the top of the view and how far into it the view starts, to keep it in place.
  std::optional<std::pair<std::size_t, double>> anchor;
  if (rows_kept_ && n > 0 && rows_.holds(n)) {
    const int value = verticalScrollBar()->value();
    if (anchor_ && anchor_->value == value && anchor_->row < n) {
      anchor = {anchor_->row, anchor_->into};
    } else {
      const std::size_t top_row = rows_.row_at(value);
      anchor = {top_row, value - rows_.tops()[top_row]};
    }
  }
  anchor_.reset();
  rows_kept_ = true;
  rows_.lay_out(content_, metrics(), viewport()->width(), cache_);
  const bool unified_off = content_.view == layout::LayoutView::Unified && !content_.style.wrap;
  content_.style.content_width =
      unified_off ? std::optional<double>(rows_.content_width()) : std::nullopt;
  update_scroll_ranges();
  const std::vector<double>& tops = rows_.tops();
  std::optional<std::pair<std::size_t, double>> kept;
  if (anchor) {
    const auto [top_row, into] = *anchor;
    const double into_kept = std::min(into, std::max(0.0, tops[top_row + 1] - tops[top_row] - 1));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(tops[top_row] + into_kept)));
    kept = {top_row, into_kept};
  }
  refine_view();
  if (kept) {
    // Rows made exact above the top row moved it, and the view with it, by whole pixels; the
    // point of the row the view is at stays the one asked for.
    const auto [top_row, into] = *kept;
    const double exact = tops[top_row] + std::min(into, tops[top_row + 1] - tops[top_row] - 1);
    verticalScrollBar()->setValue(static_cast<int>(std::lround(exact)));
    anchor_ = Anchor{top_row, into, verticalScrollBar()->value()};
  }
  if (on_laid_out) {
    on_laid_out();
  }
}

void DiffCanvas::swap_shapes(const LayoutKey& shape_key) {
  // How many files' shaped text is kept besides the shown one's.
  constexpr std::size_t kept_files = 4;
  const auto without_file = [](LayoutKey key) {
    key.file = nullptr;
    return key;
  };
  // Kept by both: a file opened again may be laid out at another width first (before its
  // scroll bar shows), which must not cost it the text shaped at the width it is drawn at.
  const auto same = [](const std::string& identity, const LayoutKey& key) {
    return [&identity, key](const KeptShapes& kept) {
      return kept.identity == identity && kept.key == key;
    };
  };
  if (!shaped_identity_.empty()) {
    std::erase_if(kept_shapes_, same(shaped_identity_, without_file(shape_key_)));
    KeptShapes kept{.identity = shaped_identity_, .key = without_file(shape_key_), .shapes = {}};
    kept.shapes.take_shapes(cache_);
    kept_shapes_.push_back(std::move(kept));
    if (kept_shapes_.size() > kept_files) {
      kept_shapes_.erase(kept_shapes_.begin());
    }
  }
  cache_.clear();
  shaped_identity_ = content_.file ? content_.file->facts.identity : std::string();
  if (shaped_identity_.empty()) {
    return;
  }
  // The same rendering's rows, shaped for the same font, width, colours and layout.
  const auto found =
      std::ranges::find_if(kept_shapes_, same(shaped_identity_, without_file(shape_key)));
  if (found != kept_shapes_.end()) {
    cache_.take_shapes(found->shapes);
    kept_shapes_.erase(found);
  }
}

bool DiffCanvas::refine_rows(std::size_t from, std::size_t to) {
  if (!rows_.holds(content_.rows.size())) {
    return false;
  }
  const double value = verticalScrollBar()->value();
  const auto above = rows_.refine(content_, metrics(), cache_, from, to, rows_.row_at(value));
  if (!above) {
    return false;
  }
  update_scroll_ranges();
  if (*above != 0) {
    verticalScrollBar()->setValue(static_cast<int>(std::lround(value + *above)));
  }
  return true;
}

bool DiffCanvas::refine_view() {
  // A few rows either side of the view are made exact too, so that a short scroll finds them.
  constexpr std::size_t margin = 4;
  const std::size_t n = content_.rows.size();
  bool changed = false;
  for (std::size_t pass = 0; pass < n + 1; ++pass) {
    if (!rows_.holds(n) || n == 0) {
      break;
    }
    const double top = verticalScrollBar()->value();
    const auto [first, last] = rows_.visible_rows(top, top + viewport()->height());
    if (!refine_rows(first > margin ? first - margin : 0, last + margin)) {
      break;
    }
    changed = true;
  }
  return changed;
}

void DiffCanvas::laid_out_later() {
  // Not from inside a paint or a query: child widgets are placed again on the next turn.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (on_laid_out) {
          on_laid_out();
        }
      },
      Qt::QueuedConnection);
}

bool DiffCanvas::sides_scroll() const {
  return content_.view == layout::LayoutView::SideBySide && !content_.style.wrap;
}

std::size_t DiffCanvas::side_shift() const {
  if (!sides_scroll()) {
    return 0;
  }
  // By whole columns, so that the glyphs keep their grid under the gutter's edge.
  const double step = metrics().advance();
  return static_cast<std::size_t>(
      std::max(0.0, std::ceil(horizontalScrollBar()->value() / std::max(1.0, step))));
}

void DiffCanvas::update_scroll_ranges() {
  const double height = rows_.tops().empty() ? 0.0 : rows_.height() + rows_.bottom_padding();
  const double wide =
      sides_scroll() ? rows_.side_overflow() : rows_.content_width() - viewport()->width();
  horizontalScrollBar()->setRange(0, std::max(0, static_cast<int>(std::ceil(wide))));
  horizontalScrollBar()->setPageStep(sides_scroll() ? viewport()->width() / 2
                                                    : viewport()->width());
  horizontalScrollBar()->setSingleStep(
      static_cast<int>(std::ceil(metrics().advance() * sideways_wheel_columns)));
  verticalScrollBar()->setRange(
      0, std::max(0, static_cast<int>(std::ceil(height - viewport()->height()))));
  verticalScrollBar()->setPageStep(viewport()->height());
  verticalScrollBar()->setSingleStep(static_cast<int>(std::ceil(row_height())));
}

void DiffCanvas::ensure_layout(bool painting) {
  const LayoutKey key{.file = content_.file.get(),
                      .rows = content_.rows.size(),
                      .width = static_cast<double>(viewport()->width()),
                      .font_size = content_.style.font_size,
                      .wrap = content_.style.wrap,
                      .colours = content_.colour_generation,
                      .view = static_cast<int>(content_.view)};
  if (!dirty_ && key == key_) {
    return;
  }
  // A new width alone waits for the next frame: a drag of the panel's edge lays out once per
  // frame, not once per move. Everything else lays out at once.
  LayoutKey same_but_width = key;
  same_but_width.width = key_.width;
  if (!painting && !dirty_ && same_but_width == key_ && !rows_.tops().empty()) {
    viewport()->update();
    return;
  }
  key_ = key;
  dirty_ = false;
  relayout();
}

QPointF DiffCanvas::offset() const {
  return {sides_scroll() ? 0.0 : static_cast<double>(horizontalScrollBar()->value()),
          static_cast<double>(verticalScrollBar()->value())};
}

bool DiffCanvas::reveal_cursor_match() {
  ensure_layout();
  if (!content_.cursor || !content_.file || content_.style.wrap) {
    return false;
  }
  const auto found = content_.search.matches.find(*content_.cursor);
  if (found == content_.search.matches.end() || found->second.empty()) {
    return false;
  }
  const records::ByteSpan match = found->second.front();
  const layout::LayoutRow* laid = nullptr;
  for (const auto& row : content_.rows) {
    if (canvas::holds_cursor(content_, row)) {
      laid = canvas::line_row(row);
      break;
    }
  }
  if (laid == nullptr) {
    return false;
  }
  const lines::SideText text = canvas::text_of(content_, *laid, content_.cursor->side);
  const double step = metrics().advance();
  const auto prefix = static_cast<double>(text.gutter.size() + 1);
  const auto from = static_cast<double>(lines::column_of_byte(text, match.start));
  const auto to = static_cast<double>(lines::column_of_byte(text, match.end));
  // The room the text has: a side's beside the gutter, or the view's.
  const double room = (sides_scroll() ? viewport()->width() / 2.0 : viewport()->width()) -
                      (sides_scroll() ? prefix + 1 : 1) * step;
  QScrollBar* bar = horizontalScrollBar();
  // In scroll units: columns of text side by side, pixels of content unified.
  const double first = sides_scroll() ? from * step : (prefix + from) * step;
  const double last = sides_scroll() ? to * step : (prefix + to) * step;
  const double shown_from =
      sides_scroll() ? static_cast<double>(side_shift()) * step : static_cast<double>(bar->value());
  const double shown_to = shown_from + room;
  if (first >= shown_from && last <= shown_to) {
    return true;
  }
  // The match a third of the way in, so that what leads to it shows too.
  const double start = sides_scroll() ? first : first - prefix * step;
  const double wanted = std::max(0.0, start - room / 3);
  bar->setValue(static_cast<int>(std::lround(std::ceil(wanted / step) * step)));
  return true;
}

bool DiffCanvas::scroll_sideways(review::effect::SidewaysMotion motion) {
  using Motion = review::effect::SidewaysMotion;
  ensure_layout();
  const bool sides = sides_scroll();
  if (!sides && (content_.view != layout::LayoutView::Unified || content_.style.wrap)) {
    return false;
  }
  QScrollBar* bar = horizontalScrollBar();
  const int before = bar->value();
  const double step = metrics().advance();
  switch (motion) {
    case Motion::Left:
      bar->setValue(before - bar->singleStep());
      break;
    case Motion::Right:
      bar->setValue(before + bar->singleStep());
      break;
    case Motion::LineStart:
      bar->setValue(0);
      break;
    case Motion::LineEnd: {
      // The cursor's line (side by side, the wider side of its row) ends a column before the
      // text's room does, as the widest line does at the scroll bar's end.
      if (!content_.cursor) {
        return false;
      }
      double end = 0;
      double prefix = 0;
      for (const auto& row : content_.rows) {
        const layout::LayoutRow* laid = canvas::line_row(row);
        if (laid == nullptr || laid->index != content_.cursor->row ||
            (!sides && !canvas::holds_cursor(content_, row))) {
          continue;
        }
        for (const Side side : {Side::Old, Side::New}) {
          if (!sides && side != content_.cursor->side) {
            continue;
          }
          const lines::SideText text = canvas::text_of(content_, *laid, side);
          end = std::max(end, static_cast<double>(lines::side_columns(text)));
          prefix = std::max(prefix, static_cast<double>(text.gutter.size() + 1));
        }
        break;
      }
      // In scroll units: columns of text side by side, pixels of content unified.
      const double room =
          sides ? viewport()->width() / 2.0 - (prefix + 1) * step : viewport()->width() - step;
      const double wanted = std::max(0.0, (sides ? end : prefix + end) * step - room);
      bar->setValue(static_cast<int>(
          std::lround(sides ? std::ceil(wanted / step) * step : std::ceil(wanted))));
      break;
    }
  }
  return bar->value() != before;
}

void DiffCanvas::wheelEvent(QWheelEvent* event) {
  // Shift turns the wheel sideways; a wheel that moves sideways does so anyway.
  const QPoint delta = event->angleDelta();
  const bool sideways =
      (event->modifiers() & Qt::ShiftModifier) != 0 || std::abs(delta.x()) > std::abs(delta.y());
  if (!sideways) {
    QAbstractScrollArea::wheelEvent(event);
    return;
  }
  const int notches = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
  QScrollBar* bar = horizontalScrollBar();
  bar->setValue(bar->value() - notches * bar->singleStep() / 120);
  event->accept();
}

QSizeF DiffCanvas::content_size() {
  ensure_layout();
  return {rows_.content_width(), rows_.height() + rows_.bottom_padding()};
}

void DiffCanvas::paintEvent(QPaintEvent* /*event*/) {
  ensure_layout(true);
  // What is about to be painted has its exact height.
  if (refine_view()) {
    laid_out_later();
  }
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
  const auto [first, last] = rows_.visible_rows(visible.top(), visible.bottom());
  // Keep shaped text only for rows in view.
  std::vector<canvas::RowKey> in_view;
  for (std::size_t k = first; k < last; ++k) {
    if (const LayoutRow* laid = canvas::line_row(content_.rows[k])) {
      for (const Side side : canvas::sides_shown(*laid)) {
        in_view.push_back(canvas::key_of(*laid, side));
      }
    }
  }
  std::ranges::sort(in_view);
  cache_.keep_only(in_view);
  canvas::CanvasPainter paint(content_, rows_, metrics(), cache_, side_shift());
  painter.translate(-at);
  for (std::size_t k = first; k < last; ++k) {
    const QRectF rect = rows_.rect(k);
    const remarks::PanelRow& row = content_.rows[k];
    if (const LayoutRow* laid = canvas::line_row(row)) {
      paint.paint_line(painter, *laid, rect.top(), rect.height(), visible);
    } else if (const auto* fold = std::get_if<LayoutRow>(&row)) {
      paint.paint_fold(painter, *fold, rect);
    } else if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
      paint.paint_hunk(painter, *header, rect,
                       style.theme_background ? style.text : look_.palette().background.base.text);
    }
  }
  painter.resetTransform();
  if (pinned_) {
    for (const auto& row : content_.rows) {
      if (const auto* header = std::get_if<layout::HunkHeader>(&row);
          header != nullptr && header->hunk == *pinned_) {
        const QRectF rect(0, 0, viewport()->width(), metrics().hunk_height());
        painter.fillRect(rect.translated(0, 2), QColor(0, 0, 0, 40));
        painter.fillRect(rect, look_.palette().background.weak.color);
        paint.paint_hunk(painter, *header, rect, look_.palette().background.weak.text);
        break;
      }
    }
  }
}

std::optional<CanvasAction> DiffCanvas::action_at(QPointF point) {
  ensure_layout();
  return canvas::action_at(content_, rows_, metrics(), point);
}

void DiffCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const auto action = action_at(event->localPos() + offset());
  if (action && on_action) {
    on_action(*action);
  }
  event->accept();
}

std::optional<QRectF> DiffCanvas::line_here() {
  ensure_layout();
  for (std::size_t k = 0; k < content_.rows.size(); ++k) {
    if (canvas::holds_cursor(content_, content_.rows[k])) {
      // The cursor's row is told with its exact height, wherever it is.
      if (refine_rows(k, k + 1)) {
        laid_out_later();
      }
      return rows_.rect(k);
    }
  }
  return std::nullopt;
}

std::optional<QRectF> DiffCanvas::hunk_rect(std::size_t hunk) {
  ensure_layout();
  for (std::size_t k = 0; k < content_.rows.size(); ++k) {
    if (const auto* header = std::get_if<layout::HunkHeader>(&content_.rows[k]);
        header != nullptr && header->hunk == hunk) {
      return rows_.rect(k);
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
      out.push_back(rows_.rect(k));
    }
  }
  return out;
}

std::vector<DiffCanvas::Target> DiffCanvas::targets() {
  ensure_layout();
  std::vector<Target> out;
  bool cursor = true;
  for (std::size_t k = 0; k < content_.rows.size(); ++k) {
    const remarks::PanelRow& row = content_.rows[k];
    const bool is_cursor = cursor && canvas::holds_cursor(content_, row);
    if (is_cursor) {
      // Only the tops below it move.
      if (refine_rows(k, k + 1)) {
        laid_out_later();
      }
    }
    const QRectF rect = rows_.rect(k);
    if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
      out.push_back({fmt::format("hunk {}", header->hunk), rect, header->hunk});
    } else if (const auto* laid = std::get_if<LayoutRow>(&row)) {
      if (laid->kind == LayoutRow::Kind::Fold) {
        out.push_back({"fold", rect, std::nullopt});
      } else if (is_cursor) {
        out.push_back({"line here", rect, std::nullopt});
        cursor = false;
      }
    }
  }
  if (pinned_) {
    // Over the top edge of the view, wherever it is scrolled to.
    out.push_back({"pinned hunk",
                   QRectF(offset(), QSizeF(viewport()->width(), metrics().hunk_height())),
                   std::nullopt});
  }
  return out;
}

std::optional<QRectF> DiffCanvas::row_rect(std::size_t position) {
  ensure_layout();
  if (position >= content_.rows.size()) {
    return std::nullopt;
  }
  return rows_.rect(position);
}

void DiffCanvas::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  ensure_layout();
  update_scroll_ranges();
}

void DiffCanvas::scrollContentsBy(int /*dx*/, int /*dy*/) {
  viewport()->update();
  if (on_scrolled) {
    on_scrolled();
  }
}

void DiffCanvas::set_child_heights(std::map<std::size_t, double> heights) {
  if (heights == content_.child_heights) {
    return;
  }
  content_.child_heights = std::move(heights);
  const std::size_t n = content_.rows.size();
  if (dirty_ || !rows_.holds(n)) {
    dirty_ = true;
    viewport()->update();
    return;
  }
  // The painted rows keep their heights; the child rows take the new ones.
  rows_.take_child_heights(content_);
  update_scroll_ranges();
  viewport()->update();
  if (on_laid_out) {
    on_laid_out();
  }
}

}  // namespace drevik::window
