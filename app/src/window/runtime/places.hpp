#pragma once

// Where the view's named widgets stand in the window, written out for the tests that drive the
// real program under an X server: they click and look at the places the program reports.

#include <filesystem>
#include <optional>

#include <QWidget>

#include "window/model/registry.hpp"

namespace drevik::window {

/// The file named by DREVIK_PLACES, when the environment names one.
[[nodiscard]] std::optional<std::filesystem::path> places_file();

/// Replaces the file with one line per shown entry of the registry, in view order: the id, a
/// tab, then its left, top, width and height in the window's logical pixels, blank-separated.
void write_places(const std::filesystem::path& file, const WidgetRegistry& registry,
                  const QWidget& top);

}  // namespace drevik::window
