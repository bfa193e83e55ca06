#pragma once

// What the settings sheet shows, built from its state and the configuration in force: plain data
// the sheet's widgets are brought in line with. Pure: reads the state only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keymap/keymap.hpp"
#include "window/model/settings_window.hpp"
#include "window/model/start.hpp"

class QTextDocument;

namespace drevik::window {

/// One setting row: a checkbox, a pick list or a slider with a number box (or, for
/// `spell_check`, the dictionary picker), and the value in force.
struct SettingRowLook {
  enum class Control : std::uint8_t { PickList, Number, Dictionaries };
  std::string key;
  std::string label;
  Control control = Control::PickList;
  /// The key is in the file's root table.
  bool ticked = false;
  /// What ticking writes.
  SettingValue tick_value;
  /// A pick list's words, and the one selected (none when it is not among them).
  std::vector<std::string> choices;
  std::optional<std::size_t> selected;
  /// A number's range and position, and the number box's text.
  double minimum = 0;
  double maximum = 0;
  double position = 0;
  std::string number_text;
  /// "{value}", "{value} — from {layer}" or "unset".
  std::string in_force;

  friend bool operator==(const SettingRowLook&, const SettingRowLook&) = default;
};

/// A tag of the file's `spell_check` list.
struct TagRowLook {
  std::string tag;
  /// Not among the installed dictionaries.
  bool missing = false;
  friend bool operator==(const TagRowLook&, const TagRowLook&) = default;
};

/// The whole sheet.
struct SettingsSheetLook {
  SettingsFile open_file = SettingsFile::Yours;
  /// None: "no repository, so there is nowhere to put this" below the tabs and nothing else.
  std::optional<std::string> file_line;
  /// Why the text does not parse; the controls wait for it.
  std::optional<std::string> parse_error;
  /// The nine setting rows, then the `spell_check` row.
  std::vector<SettingRowLook> rows;
  std::vector<std::string> installed_dictionaries;
  std::vector<TagRowLook> tags;
  /// The file's `[languages]` pairs in document order.
  std::vector<std::pair<std::string, std::string>> languages;
  std::string new_language;
  /// Shown when the trimmed name is not empty.
  bool language_picker = false;
  std::vector<std::string> language_names;
  SettingsStatus status;
  /// The raw text, edited in place by the editor.
  std::shared_ptr<QTextDocument> raw_text;
  int caret = 0;
  int anchor = 0;
  /// The key map whose edit style the raw editor answers to.
  keymap::KeyMap keymap;

  friend bool operator==(const SettingsSheetLook&, const SettingsSheetLook&) = default;
};

/// The sheet for the settings window's state, the configuration in force and the key map.
[[nodiscard]] SettingsSheetLook settings_sheet_look(const SettingsWindow& settings,
                                                    const ConfigSummary& summary,
                                                    const keymap::KeyMap& keymap);

}  // namespace drevik::window
