#pragma once

// The tasks the window's update returns: the steps that reach outside the window state (log
// lines, job starts, store writes, configuration reads and saves) and the widget steps, as data.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/records.hpp"
#include "config/saving.hpp"
#include "model/file_diff.hpp"
#include "review/state.hpp"
#include "window/model/message.hpp"

namespace drevik::window {

namespace task {
/// Scroll the scrollable so that the target shows: a reveal with `factor` heights of margin, or
/// a jump that puts it `factor` heights below the top.
struct Scroll {
  std::string scrollable;
  std::string target;
  float factor = 1.0F;
  bool jump = false;
  friend bool operator==(const Scroll&, const Scroll&) = default;
};
/// Give the keyboard to the widget; select all its text when asked. No id: a text box that has
/// the keyboard gives it back to the window's panels.
struct Focus {
  std::string id;
  bool select_all = false;
  friend bool operator==(const Focus&, const Focus&) = default;
};
/// Put the text on the standard clipboard.
struct Clipboard {
  std::string text;
  friend bool operator==(const Clipboard&, const Clipboard&) = default;
};
/// End the event loop and close the window.
struct Exit {
  friend bool operator==(const Exit&, const Exit&) = default;
};
/// Restart the spelling timer: `Message::SpellTimer` with the generation and box follows after
/// the debounce time unless another restart comes first.
struct SpellTimer {
  std::uint64_t generation = 0;
  TextBoxName box = TextBoxName::DraftBox;
  friend bool operator==(const SpellTimer&, const SpellTimer&) = default;
};
/// Scroll the text of the diff's two sides sideways.
struct Sideways {
  review::effect::SidewaysMotion motion = review::effect::SidewaysMotion::Right;
  friend bool operator==(const Sideways&, const Sideways&) = default;
};
/// Measure the diff's hunk headers; the answer is `Message::StickyHunk`.
struct Probe {
  std::size_t hunks = 0;
  friend bool operator==(const Probe&, const Probe&) = default;
};
/// Write the line to the run log.
struct Log {
  std::string line;
  friend bool operator==(const Log&, const Log&) = default;
};
/// Start the query's background job; its answer is `Message::QueryDone`.
struct StartJob {
  review::Query query;
  friend bool operator==(const StartJob&, const StartJob&) = default;
};
/// Decode the pictures of the diff on a thread; the answer is `Message::PicturesReady`.
struct DecodePictures {
  std::shared_ptr<const model::FileDiff> file;
  friend bool operator==(const DecodePictures&, const DecodePictures&) = default;
};
/// Ask the desktop for its colour mode; the answer is `Message::SetTheme`.
struct ReadAppearance {
  friend bool operator==(const ReadAppearance&, const ReadAppearance&) = default;
};
/// Queue the message for a later drain.
struct Post {
  Message message;
  friend bool operator==(const Post&, const Post&) = default;
};
/// Read a configuration file; the answer, `Message::ConfigRead`, goes through update at once.
struct ReadConfig {
  std::filesystem::path path;
  ConfigPurpose purpose;
  friend bool operator==(const ReadConfig&, const ReadConfig&) = default;
};
/// Write a configuration file under the notebook's lock; the answer, `Message::ConfigSaved`,
/// goes through update at once.
struct SaveConfig {
  std::filesystem::path path;
  std::string text;
  config::ConfigFileKind kind = config::ConfigFileKind::User;
  ConfigPurpose purpose;
  friend bool operator==(const SaveConfig&, const SaveConfig&) = default;
};
/// Write to the progress store after the writes before it, off the window's thread; the answer
/// is `Message::StoreDone`.
struct Store {
  progress::StoreWrite write;
  friend bool operator==(const Store&, const Store&) = default;
};
/// Fill the text box with the text anew, its caret at the end.
struct FillBox {
  TextBoxName box = TextBoxName::DraftBox;
  std::string text;
  friend bool operator==(const FillBox&, const FillBox&) = default;
};
/// Append the text to the draft box's, on a line of its own, the caret after it; the answer,
/// `Message::BoxEdited`, goes through update at once.
struct AppendToDraft {
  std::string text;
  friend bool operator==(const AppendToDraft&, const AppendToDraft&) = default;
};
/// Put the replacement over the menu's word when that word still stands where the menu says; the
/// answer, `Message::BoxEdited` (none when the word has gone), goes through update at once.
struct ReplaceWord {
  SpellingMenu menu;
  std::string replacement;
  friend bool operator==(const ReplaceWord&, const ReplaceWord&) = default;
};
/// Ask the spell checker for the menu of the word at the box's caret (`previous` is kept when it
/// is that word's); the answer, `Message::SpellingMenuFound`, goes through update at once.
struct FindSpellingMenu {
  TextBoxName box = TextBoxName::DraftBox;
  std::optional<SpellingMenu> previous;
  friend bool operator==(const FindSpellingMenu&, const FindSpellingMenu&) = default;
};
/// Point the highlighter at the syntax theme and, when given, the `[languages]` table; the
/// answer, `Message::HighlightingSet` with its colours, goes through update at once.
struct SetHighlighting {
  std::string theme;
  std::optional<config::LanguageMap> languages;
  friend bool operator==(const SetHighlighting&, const SetHighlighting&) = default;
};
/// Load the configuration stack again under the notebook's lock; the answer,
/// `Message::ConfigLoaded`, goes through update at once.
struct LoadConfig {
  friend bool operator==(const LoadConfig&, const LoadConfig&) = default;
};
}  // namespace task

/// One step of a task: a widget step, or one that reaches outside the window state.
using TaskStep =
    std::variant<task::Scroll, task::Focus, task::Clipboard, task::Exit, task::Probe,
                 task::SpellTimer, task::Log, task::StartJob, task::DecodePictures,
                 task::ReadAppearance, task::Post, task::ReadConfig, task::SaveConfig,
                 task::LoadConfig, task::Store, task::FillBox, task::AppendToDraft,
                 task::ReplaceWord, task::FindSpellingMenu, task::SetHighlighting, task::Sideways>;

/// The steps that follow a message, in order.
using Tasks = std::vector<TaskStep>;

}  // namespace drevik::window
