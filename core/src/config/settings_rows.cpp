/*
 * Flattens a merged configuration into key and value texts for display, with enumerations as their
 * configuration words, numbers through `setting_number_text` and the tag list joined into one
 * string.
 */
#include "config/settings_rows.hpp"

#include <charconv>
#include <cmath>

#include "config/decimal.hpp"

namespace drevik::config {

std::string setting_number_text(float number) {
  // Infinities and NaN have no decimal digits, so `to_chars` spells them, as in "inf" or "-inf",
  // which fit the 16 characters.
  if (!std::isfinite(number)) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
  }
  return shortest_decimal(number);
}

std::vector<SettingRow> settings_rows(const Config& config) {
  std::string tags;
  // The separator precedes a tag once `tags` holds text: "en" and "de" give "en, de", and an empty
  // list gives an empty value.
  for (const auto& tag : config.spell_check) {
    if (!tags.empty()) tags += ", ";
    tags += tag;
  }
  return {
      {"view", std::string(view_word(config.view))},
      {"appearance", std::string(appearance_word(config.appearance))},
      {"ui_scale", setting_number_text(config.ui_scale)},
      {"font_size", setting_number_text(config.font_size)},
      {"theme_dark", config.theme_dark},
      {"theme_light", config.theme_light},
      {"message_color", config.message_color},
      {"key_style", std::string(key_style_word(config.key_style))},
      {"edit_style", std::string(edit_style_word(config.edit_style))},
      {"spell_check", std::move(tags)},
  };
}

}  // namespace drevik::config
