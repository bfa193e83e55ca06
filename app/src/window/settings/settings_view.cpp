/*
 * Turns the settings window's state into the plain description that the sheet's widgets are
 * matched to. The raw text is parsed, and each row builder then looks at two sources: the file's
 * own root table, which decides the tick and has first say on the value, and the summary in force,
 * which supplies the rest. The result fills up in stages, so a missing path or a parse error
 * returns early with the later parts left empty. Nothing is written back to the window state.
 */
#include "window/settings/settings_view.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "config/document.hpp"
#include "config/files.hpp"
#include "config/settings_rows.hpp"
#include "render/highlight.hpp"
#include "window/settings/settings_edit.hpp"

namespace drevik::window {
namespace {

// Holds references only, so the document, table and summary must outlive it; the rows built from
// it copy what they keep.
struct Reading {
  const config::TomlDocument& document;
  const toml::table& table;
  const ConfigSummary& summary;

  [[nodiscard]] std::optional<std::string> in_force(const std::string& key) const {
    const auto row = summary.rows.find(key);
    return row != summary.rows.end() ? std::optional(row->second) : std::nullopt;
  }
  // The whole text has to be a number: "13" gives 13, while "13 pt" stops short of the end and
  // gives none, as does a key without a row.
  [[nodiscard]] std::optional<double> in_force_number(const std::string& key) const {
    const auto text = in_force(key);
    double value = 0;
    if (!text) {
      return std::nullopt;
    }
    const char* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, value);
    return error == std::errc() && stop == end ? std::optional(value) : std::nullopt;
  }
};

SettingRowLook row(const Reading& reading, std::string key, std::string label,
                   SettingRowLook::Control control) {
  SettingRowLook look;
  look.ticked = reading.table.contains(key);
  const auto value = reading.in_force(key);
  look.in_force = value ? *value : "unset";
  if (const auto origin = reading.summary.origins.find(key);
      origin != reading.summary.origins.end()) {
    look.in_force = fmt::format("{} — from {}", look.in_force, origin->second);
  }
  // Moved only now, since the lookups above still need the key.
  look.key = std::move(key);
  look.label = std::move(label);
  look.control = control;
  return look;
}

// The choices must not be empty, because the first one is the last resort for both the selected
// word and the tick value.
SettingRowLook pick_row(const Reading& reading, std::string key, std::string label,
                        std::vector<std::string> choices, bool offer_current = false) {
  SettingRowLook look = row(reading, key, std::move(label), SettingRowLook::Control::PickList);
  const auto own = config::root_string(reading.document, key);
  const auto in_force = reading.in_force(key);
  // The file's own word wins even when it is not among the choices; the selection then stays empty
  // instead of falling back to the value in force.
  std::string word = own ? *own : in_force ? *in_force : choices.front();
  // With choices text, strong and weak, another word in use is appended and selected at index 3.
  if (offer_current && std::ranges::find(choices, word) == choices.end()) {
    choices.push_back(word);
  }
  if (const auto at = std::ranges::find(choices, word); at != choices.end()) {
    look.selected = static_cast<std::size_t>(at - choices.begin());
  }
  look.tick_value = TextValue{in_force ? *in_force : choices.front()};
  look.choices = std::move(choices);
  return look;
}

SettingRowLook number_row(const SettingsWindow& settings, const Reading& reading, std::string key,
                          std::string label, double minimum, double maximum, double fallback) {
  SettingRowLook look = row(reading, key, std::move(label), SettingRowLook::Control::Number);
  const auto in_force = reading.in_force_number(key);
  double position = in_force.value_or(fallback);
  if (const auto own = reading.table[key].value<double>()) {
    position = *own;
  }
  look.minimum = minimum;
  look.maximum = maximum;
  // NaN would pass through the clamp unchanged, so it is replaced first. A font_size of 40 in the
  // file shows as 32 here, and the file keeps its 40.
  look.position = std::isnan(position) ? fallback : std::clamp(position, minimum, maximum);
  // Text being typed for this key is shown as it stands, so an unfinished number is not
  // overwritten by the formatted position.
  look.number_text = settings.typed_number && settings.typed_number->key == look.key
                         ? settings.typed_number->text
                         : config::setting_number_text(static_cast<float>(look.position));
  look.tick_value = NumberValue{in_force.value_or(fallback)};
  return look;
}

std::vector<std::string> split_tags(const std::string& text) {
  std::vector<std::string> tags;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further comma the piece runs to the end. For "a,b" the start goes 0, 2, 4, and 4
    // is past the size of 3, which ends the loop; empty text takes one pass and yields no tag.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view piece =
        trim_white_space(std::string_view(text).substr(start, comma - start));
    if (!piece.empty()) {
      tags.emplace_back(piece);
    }
    start = comma + 1;
  }
  return tags;
}

}  // namespace

SettingsSheetLook settings_sheet_look(const SettingsWindow& settings, const ConfigSummary& summary,
                                      const keymap::KeyMap& keymap) {
  SettingsSheetLook look;
  look.open_file = settings.open_file;
  look.status = settings.status;
  look.raw_text = settings.raw_text.document;
  look.caret = settings.raw_text.caret;
  look.anchor = settings.raw_text.anchor;
  look.keymap = keymap;
  if (!settings.file_path) {
    return look;
  }
  look.file_line =
      fmt::format("{}{}", path_text(*settings.file_path),
                  config::is_regular_path(*settings.file_path) ? "" : "  (not created yet)");
  const auto document = parse_raw_config(settings);
  // The empty table only stands in when the document failed; the check below looks at the document
  // first, so the table's error is read only when there is one.
  auto table = document ? config::parse_toml(config::document_text(*document))
                        : Result<toml::table>(toml::table{});
  if (!document || !table) {
    look.parse_error = document ? table.error().one_line() : document.error();
    return look;
  }
  const Reading reading{*document, *table, summary};
  const auto& themes = render::theme_names();
  look.rows = {
      pick_row(reading, "view", "Diff view", {"auto", "unified", "split"}),
      pick_row(reading, "appearance", "Appearance", {"system", "dark", "light"}),
      number_row(settings, reading, "ui_scale", "Zoom", 0.5, 3.0, 1),
      number_row(settings, reading, "font_size", "Diff text", 7, 32, 13),
      pick_row(reading, "theme_dark", "Dark theme", themes),
      pick_row(reading, "theme_light", "Light theme", themes),
      pick_row(reading, "message_color", "Message body", {"text", "strong", "weak"}, true),
      pick_row(reading, "key_style", "Keys", {"vim", "emacs", "arrows"}),
      pick_row(reading, "edit_style", "Text boxes", {"plain", "emacs"}),
  };
  SettingRowLook spell =
      row(reading, "spell_check", "Spell check", SettingRowLook::Control::Dictionaries);
  // Ticking copies the list in force into the file, or an empty list when the key is unset.
  spell.tick_value = ListValue{split_tags(reading.in_force("spell_check").value_or(""))};
  look.rows.push_back(std::move(spell));
  look.installed_dictionaries = settings.installed_dictionaries;
  for (auto& tag : config::root_string_list(*document, "spell_check")) {
    // Worked out before the tag is moved from on the line that stores it.
    const bool missing = std::ranges::find(settings.installed_dictionaries, tag) ==
                         settings.installed_dictionaries.end();
    look.tags.push_back({std::move(tag), missing});
  }
  look.languages = config::table_string_pairs(*document, "languages");
  look.new_language = settings.new_language;
  look.language_picker = !trim_white_space(settings.new_language).empty();
  look.language_names = settings.language_names;
  return look;
}

}  // namespace drevik::window
