#pragma once

// The whole state of the review window: the review model and, beside it, what only the window
// needs. Built once when the window opens; changed only by update; read by the view.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "document/review.hpp"
#include "model/file_diff.hpp"
#include "render/theme.hpp"
#include "review/state.hpp"
#include "spelling/checker.hpp"
#include "window/input/spelling/menu.hpp"
#include "window/input/text_box.hpp"
#include "window/input/text_box_id.hpp"
#include "window/model/decoded.hpp"
#include "window/model/settings_window.hpp"
#include "window/model/start.hpp"

namespace drevik::session {
struct DiffSession;
}

namespace drevik::window {

/// What the review came to, for `run_window` to read once the event loop has ended.
struct WindowOutcome {
  /// The review handed over by a submission, with the scopes of its kept texts.
  std::optional<Submission> submitted;
  /// Why the review could not go on.
  std::optional<std::string> ended;
};

/// The outcome behind its lock, shared by the window and `run_window`.
struct OutcomeCell {
  std::mutex mutex;
  WindowOutcome outcome;
};

/// What covers the main view.
enum class Overlay : std::uint8_t { Vcs, Settings, Closed };

/// The divider being dragged, if any.
struct DividerDrag {
  enum class State : std::uint8_t {
    /// Pressed; the cursor has not moved since.
    Pressed,
    /// The cursor has moved since the press.
    Dragging,
    /// No divider is held.
    Idle,
  };
  State state = State::Idle;
  /// The cursor coordinate at the first move after the press.
  float origin = 0.0F;
  /// The size the divider moves, as it was at the press.
  float start = 0.0F;
  /// The divider, 0 to 3.
  std::uint8_t index = 0;

  friend bool operator==(const DividerDrag&, const DividerDrag&) = default;
};

/// The sizes moved by the four dividers, in logical units: the left column's width, the review
/// column's width, the commits panel's height, the height of the block under the remarks.
using PanelSizes = std::array<float, 4>;

inline constexpr PanelSizes start_panel_sizes{340.0F, 360.0F, 260.0F, 190.0F};

/// The smallest and the largest size of divider `index`'s panel.
[[nodiscard]] constexpr std::array<float, 2> panel_size_bounds(std::size_t index) {
  return index < 2 ? std::array<float, 2>{180.0F, 760.0F} : std::array<float, 2>{60.0F, 900.0F};
}

/// The whole state of the review window.
struct ReviewWindow {
  review::ReviewState review;
  /// A submit or a close has begun: keys that arrive now are dropped, not run.
  bool ending = false;
  /// A close was asked for while nothing written is kept, and held once: the next goes on.
  bool close_asked = false;
  /// The hunk whose header has scrolled off above the diff and is drawn pinned at its top.
  std::optional<std::size_t> sticky_hunk;
  SettingsWindow settings_window;
  /// The decoded pictures of the selected picture file.
  std::shared_ptr<const pictures::DecodedPictures> pictures;
  ToolkitTheme theme = ToolkitTheme::Dark;
  WindowSettings settings;
  /// The selectable syntaxes, sorted.
  std::vector<std::string> language_names;
  std::optional<SpellingMenu> spelling_menu;
  DividerDrag drag;
  /// The current syntax theme's background, foreground, inserted and deleted colours.
  render::ThemeColours colours;
  std::shared_ptr<session::DiffSession> session;
  std::shared_ptr<spelling::SpellChecker> speller;
  std::shared_ptr<OutcomeCell> outcome;
  PanelSizes panel_sizes = start_panel_sizes;
  /// The remark draft box (the draft's text itself lives in `review`).
  TextContent draft = TextContent::empty();
  /// The summary box (the summary itself lives in `review`).
  TextContent summary = TextContent::empty();
  /// Raised on every action of either box and when the draft box is refilled; a spelling timer
  /// that comes back with an older value is ignored.
  std::uint64_t edit_generation = 0;
  /// The diff whose pictures are being decoded, so that it is not decoded twice.
  std::shared_ptr<const model::FileDiff> decoding;
  /// Whether Shift was held at the last keyboard event.
  bool shift = false;
  Overlay overlay = Overlay::Closed;
  /// Why a colour of the configuration is not used, as last said; empty when every one is.
  std::string colour_notice;
};

/// What both titles name after the program: the last component of the repository root, the VCS
/// profile, and the revset the commits were read with, else the one asked for, else "…".
struct TitleParts {
  std::string folder;
  std::string profile;
  std::string revset;
  friend bool operator==(const TitleParts&, const TitleParts&) = default;
};
[[nodiscard]] TitleParts title_parts(const ReviewWindow& window);

/// A press on divider `index`: the drag starts from that panel's size.
void press_divider(DividerDrag& drag, const PanelSizes& sizes, std::uint8_t index);

/// A cursor move while a divider may be held: the first move sets the origin, every move sets
/// the size, clamped to the divider's bounds. Dividers 1 and 3 grow against the cursor.
void move_divider(DividerDrag& drag, PanelSizes& sizes, float x, float y);

/// The left button released: no divider is held.
void release_divider(DividerDrag& drag);

}  // namespace drevik::window
