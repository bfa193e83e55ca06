#pragma once

// What the diff canvas tells a screen reader: its hunk headers, folds and lines as children, a
// line with its number, side, change and text ("new line 41, added: return 0;").

#include <QString>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "model/file_diff.hpp"
#include "records/records.hpp"

class QWidget;

namespace drevik::window {

/// How one side of a diff line reads: "old line 12, removed: …", "new line 7, unchanged: …".
[[nodiscard]] QString line_reading(const model::RowSide& line, records::Side side);

class DiffCanvas;

/// What of a canvas a screen reader is told when it changes: the hunks' ticks and the folds.
struct CanvasMarks {
  const void* file = nullptr;
  std::vector<bool> hunks_read;
  /// Each fold shown, by its number: how many rows it still hides.
  std::vector<std::pair<std::size_t, std::size_t>> folds;
};

/// The marks of the canvas as it shows now.
[[nodiscard]] CanvasMarks canvas_marks(const DiffCanvas& canvas);
/// Tells a screen reader of the hunk headers whose tick and the folds whose rows changed since
/// `before`, the same file still shown.
void tell_canvas_change(DiffCanvas& canvas, const CanvasMarks& before);

/// A widget over the canvas's row `position` (a remark card, the remark editor), read as a
/// child of the line above it; none: over no row.
void mark_row_widget(QWidget* widget, std::optional<std::size_t> position);

/// Makes the diff canvases known to the accessibility layer; the first call in a process does it.
void expose_diff_lines();

}  // namespace drevik::window
