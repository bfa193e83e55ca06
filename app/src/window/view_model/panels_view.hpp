#pragma once

// The view of the window's panels, as the runtime drives it pass by pass.

#include <functional>
#include <memory>

#include "keymap/keymap.hpp"
#include "window/input/text_box.hpp"
#include "window/runtime/runtime.hpp"

namespace drevik::window::view_model {

/// How the summary box answers a key under the key map in force.
using SummaryKeys = std::function<KeyAnswer(const keymap::KeyMap& keymap, const QKeyEvent& event)>;

/// The window's panels as the runtime drives them: each pass builds the model, lays it onto the
/// retained widgets and registers the ids, the summary box among them.
[[nodiscard]] std::unique_ptr<window::WindowView> make_panels_view(const Post& post,
                                                                   const ReviewWindow& window,
                                                                   SummaryKeys summary_keys = {});

}  // namespace drevik::window::view_model
