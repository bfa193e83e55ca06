#include "window/diff/diff_access.hpp"

#include <QScrollBar>

#include <fmt/format.h>

#include <mutex>
#include <vector>

#include "window/diff/diff_canvas.hpp"
#include "window/diff/spans.hpp"
#include "window/kit/access.hpp"
#include "window/kit/paint.hpp"

namespace drevik::window {
namespace {

using layout::LayoutRow;
using records::Side;

// One item of the canvas: a panel row, and for a line row the side it reads.
struct Spot {
  std::size_t position = 0;
  std::optional<Side> side;
};

// The canvas's rows as items: each hunk header and fold row, and each side of a line row shown.
class CanvasFace : public kit::PaintedItems {
 public:
  explicit CanvasFace(DiffCanvas* canvas)
      : PaintedItems(canvas, QAccessible::List), canvas_(canvas) {}

  std::size_t item_count() const override { return spots().size(); }

  kit::ItemAccess item(std::size_t index) const override {
    const auto& all = spots();
    const CanvasContent& content = canvas_->content();
    if (index >= all.size() || !content.file || all[index].position >= content.rows.size()) {
      return {};
    }
    const Spot& spot = all[index];
    const remarks::PanelRow& row = content.rows[spot.position];
    if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
      const bool read =
          header->hunk < content.hunks_read.size() && content.hunks_read[header->hunk];
      return {.role = QAccessible::Heading,
              .name = kit::qt_text(layout::hunk_caption({.hunk = header->hunk,
                                                         .first = header->first,
                                                         .last = header->last,
                                                         .side = header->side},
                                                        content.file->hunks.size())),
              .checkable = true,
              .checked = read};
    }
    const auto* laid = std::get_if<LayoutRow>(&row);
    if (laid == nullptr) {
      return {};
    }
    if (laid->kind == LayoutRow::Kind::Fold) {
      return {.role = QAccessible::StaticText,
              .name = QString::fromStdString(fmt::format("{} unchanged line(s)", laid->hidden))};
    }
    if (!spot.side || laid->index >= content.file->rows.size()) {
      return {};
    }
    const model::DiffRow& diff_row = content.file->rows[laid->index];
    const auto& line = *spot.side == Side::Old ? diff_row.old_side : diff_row.new_side;
    if (!line) {
      return {};
    }
    kit::ItemAccess item{.name = line_reading(*line, *spot.side)};
    if (laid->paired && diff_row.old_side) {
      // One row for an unchanged line on both sides: both numbers.
      item.name =
          QString::fromStdString(fmt::format("old line {}, ", diff_row.old_side->line_number)) +
          item.name;
    }
    const auto own = lines::row_side(diff_row, *laid);
    item.selected = content.cursor && own && content.cursor->row == laid->index &&
                    content.cursor->side == *own && (*own == *spot.side || laid->paired);
    return item;
  }

  QRect item_rect(std::size_t index) const override {
    const auto& all = spots();
    if (index >= all.size()) {
      return {};
    }
    const auto rect = canvas_->row_rect(all[index].position);
    if (!rect) {
      return {};
    }
    QRectF at = rect->translated(-canvas_->offset());
    const auto* laid = std::get_if<LayoutRow>(&canvas_->content().rows[all[index].position]);
    if (laid != nullptr && laid->kind == LayoutRow::Kind::Whole && all[index].side) {
      // Side by side: the old side on the left half, the new on the right.
      at.setWidth(at.width() / 2);
      if (*all[index].side == Side::New) {
        at.translate(at.width(), 0);
      }
    }
    return at.toAlignedRect().translated(canvas_->viewport()->pos());
  }

 private:
  // The items, made again when the rows are others than they were.
  const std::vector<Spot>& spots() const {
    const CanvasContent& content = canvas_->content();
    const Key key{content.file.get(), content.rows.data(), content.rows.size()};
    if (key == key_) {
      return spots_;
    }
    key_ = key;
    spots_.clear();
    for (std::size_t k = 0; k < content.rows.size(); ++k) {
      const remarks::PanelRow& row = content.rows[k];
      if (std::holds_alternative<layout::HunkHeader>(row)) {
        spots_.push_back({k, std::nullopt});
      } else if (const auto* laid = std::get_if<LayoutRow>(&row)) {
        if (laid->kind == LayoutRow::Kind::Fold) {
          spots_.push_back({k, std::nullopt});
        } else if (laid->kind == LayoutRow::Kind::OneSide) {
          spots_.push_back({k, laid->side});
        } else if (content.file && laid->index < content.file->rows.size()) {
          const model::DiffRow& diff_row = content.file->rows[laid->index];
          if (diff_row.old_side) {
            spots_.push_back({k, Side::Old});
          }
          if (diff_row.new_side) {
            spots_.push_back({k, Side::New});
          }
        }
      }
    }
    return spots_;
  }

  struct Key {
    const model::FileDiff* file = nullptr;
    const remarks::PanelRow* rows = nullptr;
    std::size_t count = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  DiffCanvas* canvas_;
  mutable Key key_{nullptr, nullptr, static_cast<std::size_t>(-1)};
  mutable std::vector<Spot> spots_;
};

QAccessibleInterface* canvas_face(const QString&, QObject* object) {
  if (auto* canvas = qobject_cast<DiffCanvas*>(object)) {
    return new CanvasFace(canvas);
  }
  return nullptr;
}

}  // namespace

QString line_reading(const model::RowSide& line, Side side) {
  std::string text;
  for (const model::StyledRun& run : line.runs) {
    text += run.text;
  }
  const char* change = !line.changed ? "unchanged" : side == Side::Old ? "removed" : "added";
  // As it is drawn: invisible and control characters as their markers.
  return QString::fromStdString(fmt::format("{} line {}, {}: ", side == Side::Old ? "old" : "new",
                                            line.line_number, change)) +
         kit::shown_text(kit::qt_text(text)).text;
}

void expose_diff_lines() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(canvas_face); });
}

}  // namespace drevik::window
