/*
 * Turns the settings sheet's messages into edits of the raw configuration text held in
 * `SettingsWindow`. That text is the working copy of the settings: a control's edit parses it into
 * a document, changes a key there and prints the document back, so the controls change nothing
 * while the text is not TOML. `handle_settings_message` picks the edit and answers whether the
 * caller must now open or save a file. Number boxes run through `parse_number_field` before their
 * message is sent, so the handler receives a value with its verdict already made.
 */
#include "window/settings/settings_edit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <QTextDocument>

#include "base/overloaded.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "config/saving.hpp"

namespace drevik::window {
namespace {

// Parses the text and, when it is TOML, applies the edit and writes the text back.
template <class Edit>
bool edit_document(SettingsWindow& settings, Edit&& edit) {
  // A failed parse leaves the text and the status as they were. The false returned here becomes
  // `Nothing` in the handlers, so no save follows an edit that did not happen.
  auto document = parse_raw_config(settings);
  if (!document) {
    return false;
  }
  edit(*document);
  store_raw_config(settings, *document);
  return true;
}

}  // namespace

SettingsMessage::TypeNumber parse_number_field(std::string_view key, double minimum, double maximum,
                                               std::string_view text) {
  // Starts out invalid, so that the early returns below can hand back the typed text unchanged
  // with its refusal.
  SettingsMessage::TypeNumber typed{
      .valid = false, .value = 0, .text = std::string(text), .key = std::string(key)};
  std::string number(trim_white_space(text));
  // The comma is a decimal sign, not a thousands mark: "1,5" reads as 1.5 and "1,000" as 1.
  std::ranges::replace(number, ',', '.');
  std::string_view digits = number;
  // `std::from_chars` takes a leading "-" but no "+", so the plus is cut off by hand. A second
  // sign is refused, or "+-3" would read as -3.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
    if (digits.starts_with('-') || digits.starts_with('+')) {
      return typed;
    }
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, std::chars_format::general);
  // Requiring the parse to stop at the end refuses trailing characters: "12px" stops after "12"
  // and is not a number here.
  if (digits.empty() || error != std::errc() || stop != end) {
    return typed;
  }
  typed.value = value;
  // `from_chars` also accepts "nan" and "inf". NaN fails both comparisons and infinity fails a
  // finite maximum, so neither comes out valid. An out-of-range number still leaves its value in
  // the answer.
  typed.valid = minimum <= value && value <= maximum;
  return typed;
}

std::expected<config::TomlDocument, std::string> parse_raw_config(const SettingsWindow& settings) {
  auto document = config::TomlDocument::parse(settings.raw_text.text());
  if (!document) {
    return std::unexpected(config::invalid_toml_error(document.error()).one_line());
  }
  return std::move(*document);
}

void store_raw_config(SettingsWindow& settings, const config::TomlDocument& document) {
  settings.raw_text.set_text(config::document_text(document));
  // The old offsets belong to the replaced text and may lie beyond the end of the new one, so the
  // selection is dropped with it.
  settings.raw_text.caret = settings.raw_text.anchor = 0;
  settings.status = {};
}

void set_config_value(config::TomlDocument& document, std::string_view key,
                      const std::optional<SettingValue>& value) {
  // An unset value means that the key should not be in the file at all, which differs from writing
  // an empty text or list.
  if (!value) {
    config::remove_root_key(document, key);
    return;
  }
  std::visit(
      Overloaded{
          [&](const TextValue& text) {
            config::edit_config_value(document, key, config::TomlValue(text.text));
          },
          [&](const NumberValue& number) {
            config::edit_config_value(document, key, config::TomlValue(number.value));
          },
          [&](const ListValue& list) { config::set_root_string_list(document, key, list.items); },
      },
      *value);
}

void edit_spell_check_tags(config::TomlDocument& document, std::string_view tag, bool add) {
  auto tags = config::root_string_list(document, "spell_check");
  // Erasing before appending keeps the tag from appearing twice and moves a known one to the end:
  // adding "en" to ["en", "de"] gives ["de", "en"].
  std::erase(tags, tag);
  if (add) {
    tags.emplace_back(tag);
  }
  config::set_root_string_list(document, "spell_check", tags);
}

SettingsFollowUp handle_settings_message(SettingsWindow& settings, const SettingsMessage& message) {
  using enum SettingsFollowUp;
  // Half-typed number text lasts until a message of another kind arrives, be it a tick, a slider
  // release or a caret move in the raw editor.
  if (!std::holds_alternative<SettingsMessage::TypeNumber>(message)) {
    settings.typed_number.reset();
  }
  const auto saved_if = [](bool edited) { return edited ? SaveFile : Nothing; };
  return std::visit(
      Overloaded{
          [&](const SettingsMessage::ChooseFile& choose) {
            settings.open_file = choose.file;
            return OpenFile;
          },
          [&](const SettingsMessage::Toggle& toggle) {
            return saved_if(edit_document(settings, [&](config::TomlDocument& document) {
              set_config_value(document, toggle.key, toggle.value);
            }));
          },
          [&](const SettingsMessage::Pick& pick) {
            return saved_if(edit_document(settings, [&](config::TomlDocument& document) {
              config::set_root_string(document, pick.key, pick.word);
            }));
          },
          [&](const SettingsMessage::Slide& slide) {
            (void)edit_document(settings, [&](config::TomlDocument& document) {
              // A drag sends many of these, so they change the text without asking for a save. The
              // `Commit` sent on release does that once.
              config::edit_config_value(document, slide.key, config::TomlValue(slide.value));
            });
            return Nothing;
          },
          [&](const SettingsMessage::TypeNumber& typed) {
            // Text that is not a valid number changes no key, but it is remembered below either
            // way, so an unfinished entry such as "-" is not lost.
            if (typed.valid) {
              (void)edit_document(settings, [&](config::TomlDocument& document) {
                config::edit_config_value(document, typed.key, config::TomlValue(typed.value));
              });
            }
            settings.typed_number = TypedNumber{.key = typed.key, .text = typed.text};
            return Nothing;
          },
          [&](const SettingsMessage::SpellCheck& spell) {
            return saved_if(edit_document(settings, [&](config::TomlDocument& document) {
              edit_spell_check_tags(document, spell.tag, spell.add);
            }));
          },
          [&](const SettingsMessage::SetLanguage& set) {
            const std::string name(trim_white_space(set.name));
            const bool edited =
                !name.empty() && edit_document(settings, [&](config::TomlDocument& document) {
                  config::set_table_string(document, "languages", name, set.language);
                });
            // The entry is cleared even when the name was blank or the text did not parse; the
            // save depends on `edited` alone.
            settings.new_language.clear();
            return saved_if(edited);
          },
          [&](const SettingsMessage::RemoveLanguage& remove) {
            return saved_if(edit_document(settings, [&](config::TomlDocument& document) {
              config::remove_table_key(document, "languages", remove.name);
            }));
          },
          [&](const SettingsMessage::LanguageNameTyped& typed) {
            settings.new_language = typed.text;
            return Nothing;
          },
          [&](const SettingsMessage::Commit&) { return SaveFile; },
          [&](const SettingsMessage::RawAction& raw) {
            // Just the caret and the anchor are copied from the action. Moving them without an
            // edit leaves a failed status standing.
            settings.raw_text.caret = raw.action.caret;
            settings.raw_text.anchor = raw.action.anchor;
            // A refusal is about a text that no longer stands once the text would be read.
            if (raw.action.edit && settings.status.kind == SettingsStatus::Kind::Failed &&
                config::check_config_text(settings.raw_text.text())) {
              settings.status = {};
            }
            return Nothing;
          },
          [&](const SettingsMessage::Save&) { return SaveFile; },
      },
      static_cast<const SettingsMessage::variant&>(message));
}

}  // namespace drevik::window
