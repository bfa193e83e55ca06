/*
 * Decides whether a key press scrolls the diff sideways. The press is first mapped to a motion,
 * which is then dropped unless the diff panel has the focus, wrap is off and some text is wider
 * than the room a side has for it. The widths come from the diff's stored facts where these cover
 * its rows, and are measured otherwise.
 */
#include "review/sideways.hpp"

#include <algorithm>

#include "render/columns.hpp"
#include "review/access.hpp"

namespace drevik::review {

namespace {

using effect::SidewaysMotion;

std::optional<SidewaysMotion> motion_of(const keymap::KeyPress& press) {
  if (press.ctrl || press.alt) {
    return std::nullopt;
  }
  if (const auto* named = std::get_if<keymap::NamedKey>(&press.key); named != nullptr) {
    if (press.shift) {
      return std::nullopt;
    }
    if (*named == keymap::NamedKey::Right) return SidewaysMotion::Right;
    if (*named == keymap::NamedKey::Left) return SidewaysMotion::Left;
    return std::nullopt;
  }
  const auto* letter = std::get_if<char32_t>(&press.key);
  if (letter == nullptr) {
    return std::nullopt;
  }
  // "$" takes Shift on most layouts; the letters and "0" are taken without it.
  if (*letter == U'$') return SidewaysMotion::LineEnd;
  if (press.shift) return std::nullopt;
  if (*letter == U'l') return SidewaysMotion::Right;
  if (*letter == U'h') return SidewaysMotion::Left;
  if (*letter == U'0') return SidewaysMotion::LineStart;
  return std::nullopt;
}

// A side that does not exist is 0 columns wide, so callers can take the larger of both sides
// without testing for it. The row must lie within the diff.
std::size_t side_columns(const model::FileDiff& diff, std::size_t row, records::Side side) {
  const auto& shown =
      side == records::Side::Old ? diff.rows[row].old_side : diff.rows[row].new_side;
  if (!shown) {
    return 0;
  }
  // Stored widths are used if they fit the number of rows; measuring is the fallback, and the scan
  // over the whole file below may call this for every row.
  if (diff.facts.holds(diff.rows.size())) {
    return diff.facts.columns[row][side == records::Side::Old ? 0 : 1];
  }
  return render::line_columns(*shown);
}

}  // namespace

std::optional<SidewaysMotion> sideways_motion(const ReviewState& state,
                                              const keymap::KeyPress& press) {
  const auto motion = motion_of(press);
  const model::FileDiff* diff = ready_diff(state);
  if (!motion || diff == nullptr || state.focus != Panel::DiffPanel || state.wrap ||
      !state.panel_columns || state.diff_cursor >= state.diff_rows.size()) {
    return std::nullopt;
  }
  // What a side holds of a line's text: the panel's columns as auto's split counts them; unified,
  // the panel's beside the gutter of two line numbers.
  const bool unified = layout_in_force(state) == layout::LayoutView::Unified;
  const std::size_t side = unified ? *state.panel_columns : *state.panel_columns / 2;
  const std::size_t gutter = (unified ? 2 : 1) * layout::split_side_extra_columns;
  // A panel narrower than its gutter gives 0 instead of wrapping around to a huge unsigned width.
  // With 101 columns side by side, each side counts 50, less one gutter.
  const std::size_t room = side > gutter ? side - gutter : 0;
  const layout::CursorRow& at = state.diff_rows[state.diff_cursor];
  if (at.row >= diff->rows.size()) {
    return std::nullopt;
  }
  const bool back = *motion == SidewaysMotion::Left || *motion == SidewaysMotion::LineStart;
  const bool cut = std::max(side_columns(*diff, at.row, records::Side::Old),
                            side_columns(*diff, at.row, records::Side::New)) > room;
  // One cut side of the cursor's row is enough, and then every motion passes.
  if (cut) {
    return motion;
  }
  if (!back) {
    return std::nullopt;
  }
  // A motion back is also taken on a row that fits, provided some row of the file is cut. The scan
  // stops at the first such row, and goes through the whole file when there is none.
  for (std::size_t row = 0; row < diff->rows.size(); ++row) {
    if (std::max(side_columns(*diff, row, records::Side::Old),
                 side_columns(*diff, row, records::Side::New)) > room) {
      return motion;
    }
  }
  return std::nullopt;
}

std::string_view sideways_name(SidewaysMotion motion) {
  switch (motion) {
    case SidewaysMotion::Left:
      return "sideways left";
    case SidewaysMotion::Right:
      return "sideways right";
    case SidewaysMotion::LineStart:
      return "sideways to the line's start";
    case SidewaysMotion::LineEnd:
      // Leaves the switch so that the last return serves both this case and a value outside the
      // enumeration.
      break;
  }
  return "sideways to the line's end";
}

}  // namespace drevik::review
