#pragma once

// What the diff canvas tells a screen reader: its hunk headers, folds and lines as children, a
// line with its number, side, change and text ("new line 41, added: return 0;").

#include <QString>

#include <optional>

#include "model/file_diff.hpp"
#include "records/records.hpp"

namespace drevik::window {

/// How one side of a diff line reads: "old line 12, removed: …", "new line 7, unchanged: …".
[[nodiscard]] QString line_reading(const model::RowSide& line, records::Side side);

/// Makes the diff canvases known to the accessibility layer; the first call in a process does it.
void expose_diff_lines();

}  // namespace drevik::window
