#pragma once

// The strip of spelling suggestions shown under a text box.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "window/input/spelling/menu.hpp"
#include "window/kit/look.hpp"

namespace drevik::window {

/// What a press on a suggestion sends: the suggestion and the menu's box.
using SuggestionPicked = std::function<void(const std::string& suggestion, TextBoxName box)>;

/// The strip under a box: "{word} →" and one button per suggestion, wrapping onto further lines,
/// or "nothing to offer for {word}"; nothing without a menu.
[[nodiscard]] std::unique_ptr<QWidget> suggestion_strip(const kit::Look& look,
                                                        const std::optional<SpellingMenu>& menu,
                                                        SuggestionPicked picked);

}  // namespace drevik::window
