// The configuration: the built-in text, the user's and the repository's files as layers,
// read strictly into records, edited keeping comments, and saved.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace drevik::config {

/// How a diff is laid out.
enum class View { Auto, Unified, Split };

/// Dark, light, or the desktop's choice.
enum class Appearance { System, Dark, Light };

/// Whose habits the keyboard starts from.
enum class KeyStyle { Vim, Emacs, Arrows };

/// Whose habits a text box answers to.
enum class EditStyle { Plain, Emacs };

/// The events at which a hook runs, and the event named in a hook's document.
enum class HookEvent { Opened, Submitted, Cancelled, Check };

/// The configuration's words for each enumeration, in the order of its values.
inline constexpr std::array<std::string_view, 3> view_words{"auto", "unified", "split"};
inline constexpr std::array<std::string_view, 3> appearance_words{"system", "dark", "light"};
inline constexpr std::array<std::string_view, 3> key_style_words{"vim", "emacs", "arrows"};
inline constexpr std::array<std::string_view, 2> edit_style_words{"plain", "emacs"};
inline constexpr std::array<std::string_view, 4> hook_event_words{"opened", "submitted",
                                                                  "cancelled", "check"};

/// The configuration word of each value ("auto", "system", "vim", "plain", "opened"...).
[[nodiscard]] std::string_view view_word(View view);
[[nodiscard]] std::string_view appearance_word(Appearance appearance);
[[nodiscard]] std::string_view key_style_word(KeyStyle style);
[[nodiscard]] std::string_view edit_style_word(EditStyle style);
[[nodiscard]] std::string_view hook_event_word(HookEvent event);

/// The display name of an edit style: its word with a capital first letter ("Plain", "Emacs").
[[nodiscard]] std::string_view edit_style_display_name(EditStyle style);

/// The value a word names, exactly and with case; none for any other text.
[[nodiscard]] std::optional<View> view_from_word(std::string_view word);
[[nodiscard]] std::optional<Appearance> appearance_from_word(std::string_view word);
[[nodiscard]] std::optional<KeyStyle> key_style_from_word(std::string_view word);
[[nodiscard]] std::optional<EditStyle> edit_style_from_word(std::string_view word);
[[nodiscard]] std::optional<HookEvent> hook_event_from_word(std::string_view word);

/// A map of text to text (`languages`, `keys`); its iteration order is not defined.
using StringMap = std::unordered_map<std::string, std::string>;

/// The `[languages]` table: a file name or extension to a syntax name.
using LanguageMap = StringMap;

/// The reader of a capture inside a record (the `files` of a log command).
struct SubReader {
  std::string record_separator = "\n";
  std::vector<std::string> patterns;

  friend bool operator==(const SubReader&, const SubReader&) = default;
};

/// One command of a VCS profile: its argument vector and how its output is cut and read.
struct CommandSpec {
  std::vector<std::string> command;
  std::string record_separator = "\n";
  std::vector<std::string> patterns;
  std::optional<SubReader> files;

  friend bool operator==(const CommandSpec&, const CommandSpec&) = default;
};

/// One named VCS profile.
struct VcsProfile {
  std::string marker;
  std::int64_t rank = 0;
  std::string default_revset;
  std::vector<std::string> default_revset_fallbacks;
  std::string parent;
  std::optional<std::string> branch_revset;
  CommandSpec log;
  CommandSpec files;
  CommandSpec files_between;
  CommandSpec show;

  friend bool operator==(const VcsProfile&, const VcsProfile&) = default;
};

/// Profile name to profile; its iteration order is not defined.
using VcsProfiles = std::unordered_map<std::string, VcsProfile>;

/// A configured hook, tagged by its kind.
struct Hook {
  /// A program run with an argument vector, no shell.
  struct Command {
    std::vector<HookEvent> on{HookEvent::Submitted};
    std::vector<std::string> command;
    std::uint64_t timeout = 10;

    friend bool operator==(const Command&, const Command&) = default;
  };

  std::variant<Command> kind;

  friend bool operator==(const Hook&, const Hook&) = default;
};

/// Hook name to hook, ordered by name.
using Hooks = std::map<std::string, Hook>;

/// The merged configuration.
struct Config {
  View view = View::Auto;
  Appearance appearance = Appearance::System;
  float ui_scale = 1.0F;
  float font_size = 13.0F;
  std::string theme_dark;
  std::string theme_light;
  std::string message_color;
  std::uint64_t highlight_max_lines = 0;
  KeyStyle key_style = KeyStyle::Vim;
  EditStyle edit_style = EditStyle::Plain;
  std::vector<std::string> spell_check;
  LanguageMap languages;
  StringMap keys;
  VcsProfiles vcs;
  Hooks hooks;

  friend bool operator==(const Config&, const Config&) = default;
};

/// The error of the configuration readers: one message line and the path of keys to the fault.
struct ReaderError {
  std::string message;
  std::vector<std::string> path;

  /// The message and a line feed, then "in `a.b.c`" and a line feed when the path is not empty.
  [[nodiscard]] std::string text() const;

  friend bool operator==(const ReaderError&, const ReaderError&) = default;
};

}  // namespace drevik::config
