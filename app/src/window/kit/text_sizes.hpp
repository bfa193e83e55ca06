#pragma once

// The sizes the window's texts are set in, in one table.

namespace drevik::window::kit::sizes {

/// Logical sizes of the window's texts; every text is set in one of these (the diff's own text
/// takes the size the settings give it).
/// Rows, titles, notes, bodies, the sheets' controls and the key-hint bar.
inline constexpr double body = 13;
/// The buttons of cards and bars, the header's tabs and the review column's captions.
inline constexpr double label = 12;
/// Chips, badges, small toggles, hints, status lines, ids and command lines.
inline constexpr double fine = 11;

}  // namespace drevik::window::kit::sizes
