#pragma once

#include <string>
#include <vector>

#include "config/records.hpp"

namespace drevik::config {

/// One row of effective settings beside the settings editor: a fixed key and its value as text.
struct SettingRow {
  std::string key;
  std::string value;

  friend bool operator==(const SettingRow&, const SettingRow&) = default;
};

/// The ten rows of effective settings, from `view` to `spell_check`.
[[nodiscard]] std::vector<SettingRow> settings_rows(const Config& config);

/// A 32-bit number in its shortest decimal form that reads back to the same value, never with an
/// exponent, without a fraction part when whole (1.0 gives "1", 1.25 gives "1.25").
[[nodiscard]] std::string setting_number_text(float number);

}  // namespace drevik::config
