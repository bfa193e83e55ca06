#pragma once

// What the diff canvas is given to draw, and the actions a press on it takes.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "layout/layout.hpp"
#include "model/file_diff.hpp"
#include "records/records.hpp"
#include "remarks/remarks.hpp"
#include "window/diff/spans.hpp"

namespace drevik::window {

/// The widest unified width Qt can lay out.
inline constexpr double max_content_width = 16777215.0;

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
  /// The lines that hold a draft kept aside: marked in their gutter.
  std::vector<records::SideLine> kept_drafts;
  /// The search's matches; its generation repaints without reshaping.
  records::SearchState search;
  /// The heights of the rows drawn by child widgets (cards, bar, editors), by row position.
  std::map<std::size_t, double> child_heights;
  /// The columns of each line number in the gutter: set by the canvas from the file.
  std::size_t number_columns = lines::min_number_columns;
  /// The drafts put aside on lines of the file, not filed: read under their last line.
  struct KeptNote {
    records::Side side = records::Side::New;
    std::uint32_t line = 0;
    std::string text;
  };
  std::vector<KeptNote> kept_notes;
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

namespace canvas {

/// The row's line, or none when it is not a line row (a fold row is not).
[[nodiscard]] inline const layout::LayoutRow* line_row(const remarks::PanelRow& row) {
  const auto* laid = std::get_if<layout::LayoutRow>(&row);
  return laid != nullptr && laid->kind != layout::LayoutRow::Kind::Fold ? laid : nullptr;
}

/// The sides a line row shows: one unified, both side by side.
[[nodiscard]] inline std::vector<records::Side> sides_shown(const layout::LayoutRow& laid) {
  if (laid.kind == layout::LayoutRow::Kind::OneSide) {
    return {laid.side};
  }
  return {records::Side::Old, records::Side::New};
}

/// The side's text without the search's cuts: shaped text does not depend on the search.
[[nodiscard]] inline lines::SideText text_of(const CanvasContent& content,
                                             const layout::LayoutRow& laid, records::Side side) {
  return lines::side_text(content.file->rows.at(laid.index), laid, side, {},
                          content.number_columns);
}

}  // namespace canvas

}  // namespace drevik::window
