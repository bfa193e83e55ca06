#include "config/settings_rows.hpp"

#include <charconv>

namespace drevik::config {

std::string setting_number_text(float number) {
  // The shortest digits that read back to the same float come in scientific form ("3e+10",
  // "-1.25e-07"); they are then written out in positional form.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // inf and nan
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  std::string_view mantissa = text.substr(0, e);
  std::string sign;
  if (mantissa.starts_with('-')) {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The point stands after `point` digits.
  const int point = exponent + 1;
  std::string out;
  if (point <= 0) {
    out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out = digits.substr(0, static_cast<std::size_t>(point)) + "." +
          digits.substr(static_cast<std::size_t>(point));
  }
  return sign + out;
}

std::vector<SettingRow> settings_rows(const Config& config) {
  std::string tags;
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
