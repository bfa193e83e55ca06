/*
 * Builds a row holding a label and a button for each suggestion, or just a label when there are
 * none. The caller owns the returned widget, and a press comes back through the picked callback
 * with the word and its box.
 */
#include "window/input/spelling/strip.hpp"

#include <fmt/format.h>

#include "window/kit/text_sizes.hpp"
#include "window/kit/widgets.hpp"

namespace drevik::window {

std::unique_ptr<QWidget> suggestion_strip(const kit::Look& look,
                                          const std::optional<SpellingMenu>& menu,
                                          SuggestionPicked picked) {
  if (!menu) return nullptr;
  auto strip = std::make_unique<QWidget>();
  strip->setFocusPolicy(Qt::NoFocus);
  auto* row = new kit::FlowRow(look, 8, 8, {}, strip.get());
  const auto label = [&](const std::string& text) {
    return new kit::Text(look, kit::Wording{kit::qt_text(text), kit::sizes::fine, false},
                         palette::Role::Dim);
  };
  if (menu->suggestions.empty()) {
    row->addWidget(label(fmt::format("nothing to offer for {}", menu->word)));
    return strip;
  }
  row->addWidget(label(fmt::format("{} \u2192", menu->word)));
  for (const auto& suggestion : menu->suggestions) {
    auto* button =
        new kit::Button(look, palette::ButtonKind::Secondary, kit::Padding{0, 5},
                        kit::Wording{kit::qt_text(suggestion), kit::sizes::label, false});
    // The handler copies the callback, the word and the box, because a press comes long after this
    // function's arguments are gone.
    button->on_click = [picked, suggestion, box = menu->box] {
      if (picked) picked(suggestion, box);
    };
    row->addWidget(button);
  }
  return strip;
}

}  // namespace drevik::window
