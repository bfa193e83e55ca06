#pragma once

// The settings sheet's state and messages: one configuration file edited in place, its whole
// text the single source of truth, each control changing one key of it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "window/input/text_box.hpp"

namespace drevik::window {

/// The file a tab of the settings sheet edits.
enum class SettingsFile : std::uint8_t {
  /// "yours": the person's own file.
  Yours,
  /// "this repo, shared": the repository's shared file.
  RepoShared,
  /// "this repo, yours": the repository's local file.
  RepoYours,
};

/// The line beside "Save".
struct SettingsStatus {
  enum class Kind : std::uint8_t { Written, Failed, None };
  Kind kind = Kind::None;
  std::string text;

  [[nodiscard]] static SettingsStatus written(std::string text) {
    return {Kind::Written, std::move(text)};
  }
  [[nodiscard]] static SettingsStatus failed(std::string text) {
    return {Kind::Failed, std::move(text)};
  }
  friend bool operator==(const SettingsStatus&, const SettingsStatus&) = default;
};

/// What a setting row's checkbox writes when ticked.
struct TextValue {
  std::string text;
  friend bool operator==(const TextValue&, const TextValue&) = default;
};
struct NumberValue {
  double value = 0;
  friend bool operator==(const NumberValue&, const NumberValue&) = default;
};
struct ListValue {
  std::vector<std::string> items;
  friend bool operator==(const ListValue&, const ListValue&) = default;
};
using SettingValue = std::variant<TextValue, NumberValue, ListValue>;

/// The key whose number box was typed in last, and the text as typed.
struct TypedNumber {
  std::string key;
  std::string text;
  friend bool operator==(const TypedNumber&, const TypedNumber&) = default;
};

/// The bytes of the edited file as last read or written: none when there was no file.
struct FileOnDisk {
  std::optional<std::string> bytes;
  friend bool operator==(const FileOnDisk&, const FileOnDisk&) = default;
};

/// The state of the settings sheet; kept for the life of the window.
struct SettingsWindow {
  SettingsStatus status;
  /// What is typed in the "name or extension" box.
  std::string new_language;
  /// The syntaxes the "pick a language" box offers, sorted.
  std::vector<std::string> language_names;
  /// The dictionary tags installed on this machine, offered by "add a dictionary".
  std::vector<std::string> installed_dictionaries;
  /// The file being edited; none when there is nowhere to put it.
  std::optional<std::filesystem::path> file_path;
  std::optional<TypedNumber> typed_number;
  /// The whole text of the file being edited.
  TextContent raw_text = TextContent::empty();
  /// The selected tab.
  SettingsFile open_file = SettingsFile::Yours;
  /// Whose text `raw_text` holds; none until a file is opened.
  std::optional<SettingsFile> loaded_file;
  /// The file as it was last read or written, so that a change made outside is not written over.
  FileOnDisk on_disk;
  /// Why the file could not be read: while set, nothing is saved.
  std::optional<std::string> unreadable;
};

namespace settings_message {
struct ChooseFile {
  SettingsFile file = SettingsFile::Yours;
  friend bool operator==(const ChooseFile&, const ChooseFile&) = default;
};
/// A row's checkbox: the value to write, none to take the key out.
struct Toggle {
  std::string key;
  std::optional<SettingValue> value;
  friend bool operator==(const Toggle&, const Toggle&) = default;
};
struct Pick {
  std::string key;
  std::string word;
  friend bool operator==(const Pick&, const Pick&) = default;
};
/// A slider while it moves.
struct Slide {
  std::string key;
  double value = 0;
  friend bool operator==(const Slide&, const Slide&) = default;
};
/// A number box on every keystroke: the typed text as it stands and what it reads as.
struct TypeNumber {
  bool valid = false;
  double value = 0;
  std::string text;
  std::string key;
  friend bool operator==(const TypeNumber&, const TypeNumber&) = default;
};
/// "add a dictionary" (add) and a tag's "take out".
struct SpellCheck {
  std::string tag;
  bool add = false;
  friend bool operator==(const SpellCheck&, const SpellCheck&) = default;
};
struct SetLanguage {
  std::string name;
  std::string language;
  friend bool operator==(const SetLanguage&, const SetLanguage&) = default;
};
struct RemoveLanguage {
  std::string name;
  friend bool operator==(const RemoveLanguage&, const RemoveLanguage&) = default;
};
struct LanguageNameTyped {
  std::string text;
  friend bool operator==(const LanguageNameTyped&, const LanguageNameTyped&) = default;
};
/// A slider released.
struct Commit {
  friend bool operator==(const Commit&, const Commit&) = default;
};
/// An action of the raw-text editor, which has already edited `raw_text` in place.
struct RawAction {
  EditorAction action;
  friend bool operator==(const RawAction&, const RawAction&) = default;
};
struct Save {
  friend bool operator==(const Save&, const Save&) = default;
};
}  // namespace settings_message

/// A control of the settings sheet that was used.
struct SettingsMessage
    : std::variant<settings_message::ChooseFile, settings_message::Toggle, settings_message::Pick,
                   settings_message::Slide, settings_message::TypeNumber,
                   settings_message::SpellCheck, settings_message::SetLanguage,
                   settings_message::RemoveLanguage, settings_message::LanguageNameTyped,
                   settings_message::Commit, settings_message::RawAction, settings_message::Save> {
  using ChooseFile = settings_message::ChooseFile;
  using Toggle = settings_message::Toggle;
  using Pick = settings_message::Pick;
  using Slide = settings_message::Slide;
  using TypeNumber = settings_message::TypeNumber;
  using SpellCheck = settings_message::SpellCheck;
  using SetLanguage = settings_message::SetLanguage;
  using RemoveLanguage = settings_message::RemoveLanguage;
  using LanguageNameTyped = settings_message::LanguageNameTyped;
  using Commit = settings_message::Commit;
  using RawAction = settings_message::RawAction;
  using Save = settings_message::Save;
  using variant::variant;
};

}  // namespace drevik::window
