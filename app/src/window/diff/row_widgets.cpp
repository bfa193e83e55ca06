#include "window/diff/row_widgets.hpp"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <set>
#include <variant>

#include "window/diff/diff_access.hpp"

namespace drevik::window {

RowWidgets::RowWidgets(DiffCanvas& canvas, const kit::Look& look, Post post)
    : canvas_(canvas), look_(look), post_(std::move(post)) {
  canvas_.on_laid_out = [this] {
    if (!measuring_ && rows_ == canvas_.content().rows.data()) {
      measure();
    }
    place();
  };
  connect(canvas_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
  connect(canvas_.horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
}

RowWidgets::~RowWidgets() { canvas_.on_laid_out = nullptr; }

kit::Box* RowWidgets::framed(QWidget* inner) {
  // A row's frame: the view's width, or the content's where that is narrower; padding [5, 12].
  auto* frame = new kit::Box(look_, {}, {5, 12}, canvas_.viewport());
  frame->line()->addWidget(inner);
  frame->hide();
  return frame;
}

kit::Box* RowWidgets::frame_of(QWidget* inner) {
  return inner != nullptr ? dynamic_cast<kit::Box*>(inner->parentWidget()) : nullptr;
}

void RowWidgets::apply(const ReviewWindow& window) {
  const review::ReviewState& review = window.review;
  const std::vector<remarks::PanelRow>& rows = canvas_.content().rows;
  std::vector<Placed> placed;
  std::set<std::string> kept;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const remarks::PanelRow& row = rows[k];
    if (const auto* card = std::get_if<remarks::RemarkCard>(&row)) {
      const auto look = remark_card(review, card->remark);
      if (!look) {
        continue;
      }
      const std::string& ident = review.remarks[card->remark].ident;
      RemarkCardBox*& box = cards_[ident];
      if (box == nullptr) {
        box = new RemarkCardBox(look_, post_);
        (void)framed(box);
      }
      box->set(*look, card->remark);
      kept.insert(ident);
      placed.push_back({k, frame_of(box)});
    } else if (const auto* bar = std::get_if<remarks::SelectionBar>(&row)) {
      if (bar_ == nullptr) {
        bar_ = new SelectionBarBox(look_, post_);
        (void)framed(bar_);
      }
      bar_->set(selection_bar(review.keymap, bar->selection, review.selection,
                              review.focus == review::Panel::DiffPanel));
      placed.push_back({k, frame_of(bar_)});
    } else if (std::holds_alternative<remarks::LineEditor>(row) ||
               std::holds_alternative<remarks::FileEditor>(row)) {
      const auto look = remark_editor(review);
      if (!look) {
        continue;
      }
      if (editor_ == nullptr) {
        editor_ = new RemarkEditorBox(look_, post_);
        (void)framed(editor_);
        // The draft box grew or shrank, or its strip came or went: the row follows.
        editor_->box->on_resized = [this] {
          if (!measuring_ && rows_ == canvas_.content().rows.data()) {
            measure();
            place();
          }
        };
      }
      editor_->set(*look, window);
      placed.push_back({k, frame_of(editor_)});
    }
  }
  for (auto it = cards_.begin(); it != cards_.end();) {
    if (kept.contains(it->first)) {
      ++it;
      continue;
    }
    kit::Box* frame = frame_of(it->second);
    frame->hide();
    frame->deleteLater();
    it = cards_.erase(it);
  }
  const auto shown = [&](QWidget* inner) {
    return std::ranges::any_of(placed, [&](const Placed& p) { return p.frame == frame_of(inner); });
  };
  for (QWidget* inner : {static_cast<QWidget*>(bar_), static_cast<QWidget*>(editor_)}) {
    if (inner != nullptr && !shown(inner)) {
      frame_of(inner)->hide();
    }
  }
  // A screen reader reads the cards and the editor under the line their row follows.
  for (const auto& [ident, card] : cards_) {
    mark_row_widget(frame_of(card), std::nullopt);
  }
  if (editor_ != nullptr) {
    mark_row_widget(frame_of(editor_), std::nullopt);
  }
  for (const Placed& p : placed) {
    if (bar_ == nullptr || p.frame != frame_of(bar_)) {
      mark_row_widget(p.frame, p.position);
    }
  }
  placed_ = std::move(placed);
  rows_ = rows.data();
  measure();
  place();
}

int RowWidgets::frame_width() const {
  // A long line makes the content wider than the view: a frame as wide would put its buttons and
  // the end of its text out of sight, so it takes the view's width and stays in view when the
  // lines are scrolled sideways.
  return static_cast<int>(
      std::floor(std::min<double>(canvas_.content_size().width(), canvas_.viewport()->width())));
}

void RowWidgets::measure() {
  const int width = frame_width();
  measured_width_ = width;
  std::map<std::size_t, double> heights;
  for (const Placed& p : placed_) {
    // Layouts keep the sizes their children had; the texts may have changed since.
    for (QWidget* child : p.frame->findChildren<QWidget*>()) {
      child->updateGeometry();
    }
    p.frame->setFixedWidth(width);
    heights[p.position] = p.frame->hasHeightForWidth() ? p.frame->heightForWidth(width)
                                                       : p.frame->sizeHint().height();
  }
  measuring_ = true;
  canvas_.set_child_heights(std::move(heights));
  measuring_ = false;
}

void RowWidgets::place() {
  if (rows_ != canvas_.content().rows.data()) {
    return;
  }
  // The view changed width under content wider than it: the frames' heights follow their width.
  if (!measuring_ && frame_width() != measured_width_) {
    measure();
  }
  const QPointF offset = canvas_.offset();
  // What the pinned header leaves of the view.
  const QRect view = canvas_.viewport()->rect().adjusted(0, pinned_height_, 0, 0);
  QWidget* focus = QApplication::focusWidget();
  for (const Placed& p : placed_) {
    const auto rect = canvas_.row_rect(p.position);
    if (!rect) {
      p.frame->hide();
      continue;
    }
    // Scrolled down with the rows, but not sideways with the lines.
    const QRectF at = rect->translated(0, -offset.y());
    const QRect geometry(static_cast<int>(std::lround(at.x())),
                         static_cast<int>(std::lround(at.y())), frame_width(),
                         static_cast<int>(std::lround(at.height())));
    // Out of view a row's widget is hidden, unless it holds the keyboard (the draft box).
    const bool keep =
        geometry.intersects(view) || (focus != nullptr && p.frame->isAncestorOf(focus));
    if (p.frame->geometry() != geometry) {
      p.frame->setGeometry(geometry);
    }
    if (p.frame->isHidden() == keep) {
      p.frame->setVisible(keep);
    }
    // Drawn under the pinned header, never over it: only the part below it shows (a frame wholly
    // under it and kept for the keyboard shows nothing).
    if (geometry.top() < view.top()) {
      const QRect below = QRect(QPoint(0, view.top() - geometry.top()), geometry.size())
                              .intersected(QRect(QPoint(0, 0), geometry.size()));
      p.frame->setMask(below.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(below));
    } else if (!p.frame->mask().isEmpty()) {
      p.frame->clearMask();
    }
  }
}

void RowWidgets::set_pinned_height(double height) {
  const int whole = static_cast<int>(std::ceil(height));
  if (whole != pinned_height_) {
    pinned_height_ = whole;
    place();
  }
}

void RowWidgets::register_ids(WidgetRegistry& registry) const {
  if (editor_ == nullptr) {
    return;
  }
  kit::Box* frame = frame_of(editor_);
  if (std::ranges::any_of(placed_, [&](const Placed& p) { return p.frame == frame; })) {
    registry.add("draft card", editor_);
    registry.add("draft", editor_->box->editor());
    registry.add("draft file", editor_->file);
  }
}

}  // namespace drevik::window
