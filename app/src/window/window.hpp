#pragma once

// The review window as the rest of the program opens it: boot, run and outcome.

#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "config/loaded.hpp"
#include "document/review.hpp"
#include "review/state.hpp"
#include "session/session.hpp"
#include "window/model/start.hpp"
#include "window/model/state.hpp"
#include "window/runtime/runtime.hpp"

namespace drevik::window {

/// The review window: runs until it closes and gives its outcome (see `RunWindow`).
[[nodiscard]] Result<std::optional<Submission>> run_window(
    std::shared_ptr<session::DiffSession> session, const WindowStart& start);

/// The same on a view of the caller's making (the window's panels, or a test's).
[[nodiscard]] Result<std::optional<Submission>> run_window_with(
    std::shared_ptr<session::DiffSession> session, const WindowStart& start,
    const ViewFactory& view);

/// With no session bus to reach, points this process's own D-Bus library at an address that
/// starts none: the screen-reader bridge, which asks for the session bus, would otherwise have
/// the library start a bus daemon that outlives the run. Children still get the caller's
/// environment. Called in `main` before any thread starts; a running bus changes nothing.
void keep_session_bus_from_starting();

/// Asks the desktop for its appearance on a thread of the executor; exactly one answer arrives.
[[nodiscard]] std::future<AppearanceAnswer> read_desktop_appearance();

/// What the window keeps of a loaded configuration: the layers described, the warnings as
/// notices, the origins and the effective settings rows.
[[nodiscard]] ConfigSummary summarise_config(const config::LoadedConfig& loaded);

/// The window state at start and its first effects: the review state from the start record,
/// copies of the theme and settings (scale and font size brought into range), the session's
/// syntaxes and colours, the handles, and the panel sizes of a first start.
struct WindowBoot {
  ReviewWindow window;
  std::vector<review::Effect> effects;
};
[[nodiscard]] WindowBoot boot_window(std::shared_ptr<session::DiffSession> session,
                                     const WindowStart& start,
                                     std::shared_ptr<OutcomeCell> outcome);

}  // namespace drevik::window
