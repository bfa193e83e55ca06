/*
 * Turns the rows of a diff canvas into a flat list of items for a screen reader, and reports ticks
 * and folds that changed. A canvas has one item per hunk header or fold and one per side shown of
 * a line, and nearly every query goes through `spots()`, which rebuilds that list when the canvas
 * holds other rows. Item numbers therefore differ from row positions, and a `Spot` leads from one
 * to the other. To report a change, a caller takes `canvas_marks` before it and passes them to
 * `tell_canvas_change` after it. Widgets laid over the canvas take part once `mark_row_widget` has
 * given them a row.
 */
#include "window/diff/diff_access.hpp"

#include <QScrollBar>

#include <fmt/format.h>

#include <algorithm>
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

// Written by `mark_row_widget` and read back in `item_children`, which finds a widget's place by
// this property alone.
const char* const row_property = "drevik.row";

// One item of the canvas: a panel row, and for a line row the side it reads.
struct Spot {
  // An index into `content.rows`, not into the file's rows: a line's place in the file is
  // `LayoutRow::index`.
  std::size_t position = 0;
  // None for headers and folds, which is how the queries below tell them from lines.
  std::optional<Side> side;
  friend bool operator==(const Spot&, const Spot&) = default;
};

// The canvas's rows as items: each hunk header and fold row, and each side of a line row shown.
class CanvasFace : public kit::PaintedItems {
 public:
  explicit CanvasFace(DiffCanvas* canvas)
      : PaintedItems(canvas, QAccessible::List), canvas_(canvas) {}

  // Goes through `spots()`, so the count already fits the present rows even if they changed since
  // the last query.
  std::size_t item_count() const override { return spots().size(); }
  /// The panel row item `index` reads.
  [[nodiscard]] std::size_t position_of(std::size_t index) const {
    // `at` throws on an index past the end, so callers stay below `item_count()`.
    return spots().at(index).position;
  }

  kit::ItemAccess item(std::size_t index) const override {
    const auto& all = spots();
    const CanvasContent& content = canvas_->content();
    // A reader may ask with an index from before the rows changed; it gets an empty item.
    if (index >= all.size() || !content.file || all[index].position >= content.rows.size()) {
      return {};
    }
    const Spot& spot = all[index];
    const remarks::PanelRow& row = content.rows[spot.position];
    if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
      // A hunk past the end of `hunks_read` counts as not read.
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
    // `tell_canvas_change` builds a fold's former name with this same wording, so the two texts
    // must be changed together.
    if (laid->kind == LayoutRow::Kind::Fold) {
      return {.role = QAccessible::StaticText,
              .name = QString::fromStdString(fmt::format("{} unchanged line(s)", laid->hidden)),
              .collapsed = true};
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
    // The cursor sits on one side of a file row. With two items for that row only the one reading
    // the cursor's side is selected, unless the row is paired, where one reading stands for both.
    // `find_current` applies the same test, so the two must agree on which item is current.
    item.selected = content.cursor && own && content.cursor->row == laid->index &&
                    content.cursor->side == *own && (*own == *spot.side || laid->paired);
    return item;
  }

  std::optional<std::size_t> current_item() const override {
    const CanvasContent& content = canvas_->content();
    if (!content.cursor || !content.file) {
      return std::nullopt;
    }
    // Must come before the look at `generation_`: this call may rebuild the items and raise the
    // number, which is what makes a remembered answer stale.
    const auto& all = spots();
    // A reader asks each item's state, which names the current one: it is looked for once per
    // cursor and rows.
    if (current_for_ && current_for_->first == *content.cursor && current_rows_ == generation_) {
      return current_for_->second;
    }
    current_rows_ = generation_;
    // "No item" is remembered too, so a cursor on a line that is not shown does not cost a search
    // per query.
    current_for_ = {*content.cursor, find_current(all, content)};
    return current_for_->second;
  }

  std::optional<std::size_t> find_current(const std::vector<Spot>& all,
                                          const CanvasContent& content) const {
    // The positions need no bounds check here, as `spots()` has just matched them to these rows.
    for (std::size_t i = 0; i < all.size(); ++i) {
      const auto* laid = canvas::line_row(content.rows[all[i].position]);
      if (laid == nullptr || !all[i].side || laid->index != content.cursor->row ||
          laid->index >= content.file->rows.size()) {
        continue;
      }
      const auto own = lines::row_side(content.file->rows[laid->index], *laid);
      if (own && content.cursor->side == *own && (*own == *all[i].side || laid->paired)) {
        return i;
      }
    }
    return std::nullopt;
  }

  // The widgets over the rows after a line, up to the next line or header: its remark cards and
  // editor, under its new side when it shows both.
  std::vector<QAccessibleInterface*> item_children(std::size_t index) const override {
    const auto& all = spots();
    const CanvasContent& content = canvas_->content();
    const auto* laid =
        index < all.size() ? canvas::line_row(content.rows[all[index].position]) : nullptr;
    if (laid == nullptr || !all[index].side || !content.file ||
        laid->index >= content.file->rows.size()) {
      return {};
    }
    std::vector<QAccessibleInterface*> out;
    // The drafts put aside that end on this side's line.
    const model::DiffRow& row = content.file->rows[laid->index];
    const auto& line = *all[index].side == Side::Old ? row.old_side : row.new_side;
    for (std::size_t k = 0; line && k < content.kept_notes.size(); ++k) {
      const CanvasContent::KeptNote& note = content.kept_notes[k];
      const auto& own = note.side == Side::Old ? row.old_side : row.new_side;
      // A paired line takes the drafts of both sides: with old number 12 and new number 14, a
      // draft on old 12 and one on new 14 both end up under its one item.
      if (own && own->line_number == note.line && (note.side == *all[index].side || laid->paired)) {
        out.push_back(note_child(
            index, k,
            QStringLiteral("draft, not filed: %1").arg(QString::fromStdString(note.text))));
      }
    }
    // The next item reads the same row, so this is the old side of a row showing two. It keeps its
    // drafts, but the widgets below are left to the new side, or they would be listed twice.
    if (index + 1 < all.size() && all[index + 1].position == all[index].position) {
      return out;
    }
    const std::size_t first = all[index].position + 1;
    // The widgets belong to the rows strictly between this item and the next. With this item at
    // row 5 and the next at row 8, those marked 6 or 7 are taken; the last item takes all up to
    // the end.
    const std::size_t end = index + 1 < all.size() ? all[index + 1].position : content.rows.size();
    if (first >= end) {
      return out;
    }
    std::vector<std::pair<std::size_t, QWidget*>> over;
    for (QObject* object : canvas_->viewport()->children()) {
      auto* widget = qobject_cast<QWidget*>(object);
      bool ok = false;
      // `ok` stays false for a widget with no row set, which keeps it from passing as one over row
      // 0.
      const auto at = widget != nullptr ? widget->property(row_property).toULongLong(&ok) : 0;
      if (ok && at >= first && at < end) {
        over.emplace_back(static_cast<std::size_t>(at), widget);
      }
    }
    // The viewport's children come in no row order, while a reader should meet the cards from top
    // to bottom.
    std::ranges::sort(over, {}, &std::pair<std::size_t, QWidget*>::first);
    for (const auto& [at, frame] : over) {
      // The card or editor the frame holds, which names itself.
      QWidget* inner = frame->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
      if (QAccessibleInterface* face =
              QAccessible::queryAccessibleInterface(inner != nullptr ? inner : frame)) {
        out.push_back(face);
      }
    }
    return out;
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
    // `row_rect` is asked before `offset()` because it may lay the canvas out and so move the
    // scroll bars. Its answer is in content coordinates; taking the offset away gives the
    // viewport's, and the viewport's own position is added at the end to give the canvas's.
    QRectF at = rect->translated(-canvas_->offset());
    const auto* laid = std::get_if<LayoutRow>(&canvas_->content().rows[all[index].position]);
    if (laid != nullptr && laid->kind == LayoutRow::Kind::Whole && all[index].side) {
      // Side by side: the old side on the left half, the new on the right.
      at.setWidth(at.width() / 2);
      // The width is already halved: in a row 800 wide the new side moves right by 400.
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
    // Compares addresses and a count, not the rows themselves, since this runs on almost every
    // query.
    const Key key{content.file.get(), content.rows.data(), content.rows.size()};
    if (key == key_) {
      return spots_;
    }
    const bool same_file = key.file == key_.file;
    key_ = key;
    // The old items are held back for the comparison below, and `spots_` is left empty to be
    // filled.
    std::vector<Spot> before = std::exchange(spots_, {});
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
          // Old before new, next to each other and at the same position: `item_children` relies on
          // this to recognise the two sides of a row.
          if (diff_row.old_side) {
            spots_.push_back({k, Side::Old});
          }
          if (diff_row.new_side) {
            spots_.push_back({k, Side::New});
          }
        }
      }
    }
    // Rows that moved (another file, a fold opened, a card put in) read as other lines: the
    // items handed out for the old ones go, so that a reader asks them anew.
    if (!same_file || before != spots_) {
      forget_items();
    }
    // Raised even when the items came out equal: the rows behind them are new, so the current item
    // has to be looked for again.
    ++generation_;
    return spots_;
  }

  struct Key {
    const model::FileDiff* file = nullptr;
    const remarks::PanelRow* rows = nullptr;
    std::size_t count = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  DiffCanvas* canvas_;
  // No canvas has this many rows, so the first call builds the items even for an empty canvas
  // without a file.
  mutable Key key_{nullptr, nullptr, static_cast<std::size_t>(-1)};
  mutable std::vector<Spot> spots_;
  /// Counts the rebuilds of `spots_`.
  mutable std::uint64_t generation_ = 0;
  // The outer optional is empty until the first search; the inner one is that search's answer,
  // which may be none.
  mutable std::optional<std::pair<records::RowLine, std::optional<std::size_t>>> current_for_;
  mutable std::uint64_t current_rows_ = 0;
};

QAccessibleInterface* canvas_face(const QString&, QObject* object) {
  if (auto* canvas = qobject_cast<DiffCanvas*>(object)) {
    return new CanvasFace(canvas);
  }
  // Null lets Qt go on to the other factories for objects that are not a diff canvas.
  return nullptr;
}

}  // namespace

CanvasMarks canvas_marks(const DiffCanvas& canvas) {
  const CanvasContent& content = canvas.content();
  // The file is kept as an address to compare and is never read through, so the marks may outlive
  // it.
  CanvasMarks marks{.file = content.file.get(), .hunks_read = content.hunks_read, .folds = {}};
  for (const remarks::PanelRow& row : content.rows) {
    const auto* laid = std::get_if<LayoutRow>(&row);
    if (laid != nullptr && laid->kind == LayoutRow::Kind::Fold) {
      marks.folds.emplace_back(laid->index, laid->hidden);
    }
  }
  return marks;
}

void tell_canvas_change(DiffCanvas& canvas, const CanvasMarks& before) {
  auto* face = dynamic_cast<CanvasFace*>(QAccessible::queryAccessibleInterface(&canvas));
  const CanvasContent& content = canvas.content();
  // Hunk and fold numbers mean something only within one file, so marks from another are not
  // compared.
  if (face == nullptr || before.file != content.file.get()) {
    return;
  }
  // Only the headers and folds are read: the lines' readings are not made for this.
  for (std::size_t i = 0; i < face->item_count(); ++i) {
    const remarks::PanelRow& row = content.rows[face->position_of(i)];
    if (const auto* header = std::get_if<layout::HunkHeader>(&row)) {
      // A hunk known to only one of the two lists has no earlier state to compare with and is
      // passed over.
      if (header->hunk < before.hunks_read.size() && header->hunk < content.hunks_read.size() &&
          before.hunks_read[header->hunk] != content.hunks_read[header->hunk]) {
        const kit::ItemAccess now = face->item(i);
        kit::ItemAccess was = now;
        // Only the tick is put back in the copy, so it is the sole difference reported.
        was.checked = before.hunks_read[header->hunk];
        kit::tell_item_change(&canvas, i, was, now);
      }
    } else if (const auto* laid = std::get_if<LayoutRow>(&row);
               laid != nullptr && laid->kind == LayoutRow::Kind::Fold) {
      // Looked up by the fold's own number, as its row position shifts when rows open above it. A
      // fold opened completely has no row left and is not reported here.
      const auto found =
          std::ranges::find(before.folds, laid->index, &std::pair<std::size_t, std::size_t>::first);
      if (found != before.folds.end() && found->second != laid->hidden) {
        const kit::ItemAccess now = face->item(i);
        kit::ItemAccess was = now;
        // Opened by some rows: it is told as unfolded, and by the lines it still hides.
        was.name = QString::fromStdString(fmt::format("{} unchanged line(s)", found->second));
        was.collapsed = false;
        kit::tell_item_change(&canvas, i, was, now);
      }
    }
  }
}

// The number is stored as given and does not follow the rows, so it has to be set again when they
// shift. The widget must be a direct child of the viewport to be found. With no position an
// invalid variant is set, which removes the property.
void mark_row_widget(QWidget* widget, std::optional<std::size_t> position) {
  widget->setProperty(row_property,
                      position ? QVariant(static_cast<qulonglong>(*position)) : QVariant());
}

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

// To be called before a canvas is first asked for its accessible interface: Qt keeps the interface
// it made for an object, so a factory installed later would not be asked about it.
void expose_diff_lines() {
  static std::once_flag once;
  std::call_once(once, [] { QAccessible::installFactory(canvas_face); });
}

}  // namespace drevik::window
