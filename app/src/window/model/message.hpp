#pragma once

// The one message type of the review window: every widget event, listener event, answer of
// another thread and answer of the runtime to a read or a save reaches update as one of these.
// Widgets hold a message and post a copy of it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/error.hpp"
#include "config/loaded.hpp"
#include "document/review.hpp"
#include "keymap/keymap.hpp"
#include "review/state.hpp"
#include "window/input/text_box.hpp"
#include "window/input/text_box_id.hpp"
#include "window/model/decoded.hpp"
#include "window/model/settings_window.hpp"
#include "window/model/start.hpp"
#include "window/model/state.hpp"

namespace drevik::window {

/// A keyboard event as the window's key listener hands it over.
struct KeyboardEvent {
  enum class Kind : std::uint8_t { Pressed, Released };
  Kind kind = Kind::Pressed;
  /// Shift as the event leaves it.
  bool shift = false;
  /// A pressed key's chord; none for a key that makes no chord.
  std::optional<keymap::KeyPress> chord;

  friend bool operator==(const KeyboardEvent&, const KeyboardEvent&) = default;
};

namespace config_purpose {
/// The settings sheet's tab was opened: the file goes into its editor.
struct OpenSheet {
  friend bool operator==(const OpenSheet&, const OpenSheet&) = default;
};
/// The settings sheet's "Save": the file is checked for changes made outside, then written.
struct SaveSheet {
  friend bool operator==(const SaveSheet&, const SaveSheet&) = default;
};
/// A file header's language picker: the `[languages]` key set to the language, or removed.
struct PickLanguage {
  std::string key;
  std::optional<std::string> language;
  friend bool operator==(const PickLanguage&, const PickLanguage&) = default;
};
}  // namespace config_purpose

/// What a configuration file is read or saved for, so that its answer goes on from there.
struct ConfigPurpose : std::variant<config_purpose::OpenSheet, config_purpose::SaveSheet,
                                    config_purpose::PickLanguage> {
  using OpenSheet = config_purpose::OpenSheet;
  using SaveSheet = config_purpose::SaveSheet;
  using PickLanguage = config_purpose::PickLanguage;
  using variant::variant;
};

namespace message {
struct Keyboard {
  KeyboardEvent event;
  /// One of the window's text inputs had the focus.
  bool captured = false;
  /// Which of the review's text boxes that was, when it was one.
  std::optional<review::TextBox> box;
  friend bool operator==(const Keyboard&, const Keyboard&) = default;
};
/// A left click on a diff row (with the side clicked) or on a commit row (no side).
struct RowClicked {
  std::size_t row = 0;
  std::optional<review::Side> side;
  friend bool operator==(const RowClicked&, const RowClicked&) = default;
};
struct DraftAction {
  EditorAction action;
  friend bool operator==(const DraftAction&, const DraftAction&) = default;
};
struct SummaryAction {
  EditorAction action;
  friend bool operator==(const SummaryAction&, const SummaryAction&) = default;
};
/// The remark editor's "Suggest" button.
struct Suggest {
  friend bool operator==(const Suggest&, const Suggest&) = default;
};
struct SpellingPicked {
  std::string replacement;
  TextBoxName box = TextBoxName::DraftBox;
  friend bool operator==(const SpellingPicked&, const SpellingPicked&) = default;
};
/// The spelling timer of an edit has run out.
struct SpellTimer {
  std::uint64_t generation = 0;
  TextBoxName box = TextBoxName::DraftBox;
  friend bool operator==(const SpellTimer&, const SpellTimer&) = default;
};
/// Enter in the find box.
struct SearchSubmit {
  friend bool operator==(const SearchSubmit&, const SearchSubmit&) = default;
};
/// A control of the view that changes the review.
struct Apply {
  review::ReviewChange change;
  friend bool operator==(const Apply&, const Apply&) = default;
};
/// A background job's answer.
struct QueryDone {
  review::QueryResult result;
  friend bool operator==(const QueryDone&, const QueryDone&) = default;
};
struct PicturesReady {
  std::shared_ptr<const pictures::DecodedPictures> pictures;
  friend bool operator==(const PicturesReady&, const PicturesReady&) = default;
};
/// The desktop's colour mode: none when it has no preference.
struct SystemMode {
  std::optional<ToolkitTheme> mode;
  friend bool operator==(const SystemMode&, const SystemMode&) = default;
};
/// The desktop appearance reader's answer.
struct SetTheme {
  std::optional<ToolkitTheme> theme;
  friend bool operator==(const SetTheme&, const SetTheme&) = default;
};
struct DividerPressed {
  std::uint8_t index = 0;
  friend bool operator==(const DividerPressed&, const DividerPressed&) = default;
};
/// The cursor, in the window's logical units, while a divider is held.
struct DividerMoved {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const DividerMoved&, const DividerMoved&) = default;
};
struct DividerReleased {
  friend bool operator==(const DividerReleased&, const DividerReleased&) = default;
};
struct ToggleOverlay {
  Overlay overlay = Overlay::Closed;
  friend bool operator==(const ToggleOverlay&, const ToggleOverlay&) = default;
};
struct Settings {
  SettingsMessage message;
  friend bool operator==(const Settings&, const Settings&) = default;
};
/// A file header's language picker: the `[languages]` key and the language, none to guess.
struct PickLanguage {
  std::string key;
  std::optional<std::string> language;
  friend bool operator==(const PickLanguage&, const PickLanguage&) = default;
};
struct Copy {
  std::string text;
  friend bool operator==(const Copy&, const Copy&) = default;
};
struct DiffScrolled {
  friend bool operator==(const DiffScrolled&, const DiffScrolled&) = default;
};
/// The hunk probe's answer.
struct StickyHunk {
  std::optional<std::size_t> hunk;
  friend bool operator==(const StickyHunk&, const StickyHunk&) = default;
};
/// A configuration file as the runtime read it: no bytes when there was no file.
struct ConfigRead {
  std::filesystem::path path;
  ConfigPurpose purpose;
  Result<FileOnDisk> read;
  friend bool operator==(const ConfigRead&, const ConfigRead&) = default;
};
/// The runtime's save of a configuration file: the text it was to write, and why it was not.
struct ConfigSaved {
  std::filesystem::path path;
  ConfigPurpose purpose;
  std::string text;
  std::optional<std::string> error;
  friend bool operator==(const ConfigSaved&, const ConfigSaved&) = default;
};
/// The configuration stack as the runtime loaded it again.
struct ConfigLoaded {
  std::shared_ptr<const Result<config::LoadedConfig>> loaded;
  friend bool operator==(const ConfigLoaded&, const ConfigLoaded&) = default;
};
/// The answer of a write of the progress store, from the store's writer.
struct StoreDone {
  progress::StoreAnswer answer;
  friend bool operator==(const StoreDone&, const StoreDone&) = default;
};
/// The runtime edited the box's text (a suggestion block, a spelling replacement): the caret
/// after the edit, and whether the box takes the keyboard back.
struct BoxEdited {
  TextBoxName box = TextBoxName::DraftBox;
  int caret = 0;
  bool focus = false;
  friend bool operator==(const BoxEdited&, const BoxEdited&) = default;
};
/// The spell checker's menu for the word at a box's caret, or none.
struct SpellingMenuFound {
  std::optional<SpellingMenu> menu;
  friend bool operator==(const SpellingMenuFound&, const SpellingMenuFound&) = default;
};
/// The highlighter took the theme; its diff colours.
struct HighlightingSet {
  render::ThemeColours colours;
  friend bool operator==(const HighlightingSet&, const HighlightingSet&) = default;
};
struct Nothing {
  friend bool operator==(const Nothing&, const Nothing&) = default;
};
/// The window was asked to close and held: nothing written is kept.
struct CloseAsked {
  friend bool operator==(const CloseAsked&, const CloseAsked&) = default;
};
}  // namespace message

/// The window's one message type, its 31 variants in order.
struct Message
    : std::variant<message::Keyboard, message::RowClicked, message::DraftAction,
                   message::SummaryAction, message::Suggest, message::SpellingPicked,
                   message::SpellTimer, message::SearchSubmit, message::Apply, message::QueryDone,
                   message::PicturesReady, message::SystemMode, message::SetTheme,
                   message::DividerPressed, message::DividerMoved, message::DividerReleased,
                   message::ToggleOverlay, message::Settings, message::PickLanguage, message::Copy,
                   message::DiffScrolled, message::StickyHunk, message::ConfigRead,
                   message::ConfigSaved, message::ConfigLoaded, message::StoreDone,
                   message::BoxEdited, message::SpellingMenuFound, message::HighlightingSet,
                   message::Nothing, message::CloseAsked> {
  using Keyboard = message::Keyboard;
  using RowClicked = message::RowClicked;
  using DraftAction = message::DraftAction;
  using SummaryAction = message::SummaryAction;
  using Suggest = message::Suggest;
  using SpellingPicked = message::SpellingPicked;
  using SpellTimer = message::SpellTimer;
  using SearchSubmit = message::SearchSubmit;
  using Apply = message::Apply;
  using QueryDone = message::QueryDone;
  using PicturesReady = message::PicturesReady;
  using SystemMode = message::SystemMode;
  using SetTheme = message::SetTheme;
  using DividerPressed = message::DividerPressed;
  using DividerMoved = message::DividerMoved;
  using DividerReleased = message::DividerReleased;
  using ToggleOverlay = message::ToggleOverlay;
  using Settings = message::Settings;
  using PickLanguage = message::PickLanguage;
  using Copy = message::Copy;
  using DiffScrolled = message::DiffScrolled;
  using StickyHunk = message::StickyHunk;
  using ConfigRead = message::ConfigRead;
  using ConfigSaved = message::ConfigSaved;
  using ConfigLoaded = message::ConfigLoaded;
  using StoreDone = message::StoreDone;
  using BoxEdited = message::BoxEdited;
  using SpellingMenuFound = message::SpellingMenuFound;
  using HighlightingSet = message::HighlightingSet;
  using Nothing = message::Nothing;
  using CloseAsked = message::CloseAsked;
  using variant::variant;
};

/// Something that posts a message to the window's runtime (a widget's or a listener's handle).
using Post = std::function<void(Message)>;

}  // namespace drevik::window
