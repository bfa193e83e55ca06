#pragma once

#include <optional>
#include <string_view>

#include "keymap/keymap.hpp"
#include "review/state.hpp"

namespace drevik::review {

/// The sideways motion of a press that no binding takes, in the diff panel of a diff drawn
/// without wrap: `l` and Right a step right and `$` to the line's end while a line of the
/// cursor's row is wider than its side (unified, than the panel beside the gutter), `h` and Left
/// a step back and `0` to the line's start while any line of the file is. None otherwise.
[[nodiscard]] std::optional<effect::SidewaysMotion> sideways_motion(const ReviewState& state,
                                                                    const keymap::KeyPress& press);

/// The motion as the key's log line names it.
[[nodiscard]] std::string_view sideways_name(effect::SidewaysMotion motion);

}  // namespace drevik::review
