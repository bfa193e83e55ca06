#pragma once

// The settings sheet's handlers over its state and the editable document of its text: each
// control parses the text, changes one key and writes the text back. No file is touched here;
// the caller opens or saves as the answer says.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "config/document.hpp"
#include "window/model/settings_window.hpp"

namespace drevik::window {

/// What a number box's text reads as: trimmed, every "," read as ".", a float with an optional
/// leading "+", valid when it lies in [minimum, maximum]. The text and the key are carried as
/// given.
[[nodiscard]] SettingsMessage::TypeNumber parse_number_field(std::string_view key, double minimum,
                                                             double maximum, std::string_view text);

/// The raw text as a document, or the one line of why it is not TOML.
[[nodiscard]] std::expected<config::TomlDocument, std::string> parse_raw_config(
    const SettingsWindow& settings);

/// Replaces the raw text with the document's, the caret at the start, and clears the status.
void store_raw_config(SettingsWindow& settings, const config::TomlDocument& document);

/// A tick's edit: a text as a string, a number as a float, a list as an array of strings; none
/// takes the key out of the root table.
void set_config_value(config::TomlDocument& document, std::string_view key,
                      const std::optional<SettingValue>& value);

/// The `spell_check` list with every entry equal to the tag taken out and, when adding, the tag
/// once at its end; an emptied list stays as an empty array.
void edit_spell_check_tags(config::TomlDocument& document, std::string_view tag, bool add);

/// What must follow a handled message.
enum class SettingsFollowUp { Nothing, OpenFile, SaveFile };

/// Handles one message of the sheet on its state. The caller opens the chosen file or saves the
/// text when the answer says so.
[[nodiscard]] SettingsFollowUp handle_settings_message(SettingsWindow& settings,
                                                       const SettingsMessage& message);

}  // namespace drevik::window
