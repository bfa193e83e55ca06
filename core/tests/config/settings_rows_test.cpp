/*
 * Checks how a Config becomes rows of a key and its text. setting_number_text is tried on its own
 * first, with fixed pairs and then a sweep of floats read back again. settings_rows is then
 * compared whole, so the order, the wording and the number of rows are pinned together. One Config
 * is filled by hand and the other comes from the built-in text by way of toml::parse and
 * read_config.
 */
#include "config/settings_rows.hpp"

#include <bit>
#include <charconv>
#include <cmath>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "config/builtin.hpp"
#include "config/reader.hpp"

namespace drevik::config {
namespace {

TEST(SettingsRows, NumbersInTheirShortestDecimalForm) {
  const std::pair<float, const char*> cases[] = {
      {1.0F, "1"},
      {1.25F, "1.25"},
      {13.0F, "13"},
      {0.1F, "0.1"},
      {1.1F, "1.1"},
      {0.0F, "0"},
      {-2.5F, "-2.5"},
      {1e-7F, "0.0000001"},
      {16777216.0F, "16777216"},
      {3e10F, "30000000000"},
      {0.75F, "0.75"},
      {1.3333334F, "1.3333334"},
      {-0.0F, "-0"},
      {123.456F, "123.456"},
      {3.4028235e38F, "340282350000000000000000000000000000000"},
      {1e-45F, "0.000000000000000000000000000000000000000000001"},
  };
  for (const auto& [number, text] : cases) EXPECT_EQ(setting_number_text(number), text) << text;
  // Over a spread of bit patterns: never an exponent, always the same float when read back.
  for (std::uint32_t bits = 0x00000001; bits < 0x7F000000; bits += 0x00123457) {
    const float number = std::bit_cast<float>(bits);
    const std::string text = setting_number_text(number);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    // from_chars leaves its target alone when it fails, and no number in this sweep is zero, so
    // text that cannot be read shows up as a mismatch.
    float back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, number) << text;
    // From 2^23 upwards a float has no fractional part, so a large share of the sweep comes
    // through here.
    if (number == std::floor(number)) {
      EXPECT_EQ(text.find('.'), std::string::npos) << text;
    }
  }
}

TEST(SettingsRows, TenRowsInOrderWithTheirWords) {
  Config config;
  config.view = View::Split;
  config.appearance = Appearance::Light;
  config.ui_scale = 1.5F;
  config.font_size = 12.25F;
  config.theme_dark = "Dark \"one\"";
  config.theme_light = "Light";
  config.message_color = "#aabbcc";
  // This setting and languages below are filled in but have no row in the expected list.
  config.highlight_max_lines = 99;
  config.key_style = KeyStyle::Arrows;
  config.edit_style = EditStyle::Emacs;
  config.spell_check = {"en_US", "de_DE"};
  config.languages = {{"rs", "Rust"}};
  const std::vector<SettingRow> expected = {
      {"view", "split"},
      {"appearance", "light"},
      {"ui_scale", "1.5"},
      {"font_size", "12.25"},
      {"theme_dark", "Dark \"one\""},
      {"theme_light", "Light"},
      {"message_color", "#aabbcc"},
      {"key_style", "arrows"},
      {"edit_style", "emacs"},
      {"spell_check", "en_US, de_DE"},
  };
  EXPECT_EQ(settings_rows(config), expected);
  config.spell_check = {"nl"};
  EXPECT_EQ(settings_rows(config).back().value, "nl");
}

TEST(SettingsRows, OfTheBuiltInConfiguration) {
  const auto config = read_config(toml::parse(builtin_config_text()));
  ASSERT_TRUE(config.has_value()) << config.error().text();
  const std::vector<SettingRow> expected = {
      {"view", "auto"},
      {"appearance", "system"},
      {"ui_scale", "1"},
      {"font_size", "13"},
      {"theme_dark", std::string(builtin_theme_dark)},
      {"theme_light", std::string(builtin_theme_light)},
      {"message_color", "text"},
      {"key_style", "vim"},
      {"edit_style", "plain"},
      {"spell_check", ""},
  };
  EXPECT_EQ(settings_rows(*config), expected);
}

}  // namespace
}  // namespace drevik::config
