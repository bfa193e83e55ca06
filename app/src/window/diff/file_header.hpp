#pragma once

// The top of the diff panel: what it shows (the file and its change letter, the commit
// descriptions, or "diff"), whether it has the keyboard, the file's buttons and, for a ready
// diff, the hunks read, the layout and wrap buttons, the language picker and the diff's note.

#include <QComboBox>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "keymap/keymap.hpp"
#include "model/commit.hpp"
#include "window/kit/widgets.hpp"
#include "window/model/message.hpp"
#include "window/model/state.hpp"

namespace drevik::window {

/// The one-letter mark beside a changed file: A, D, M or R.
[[nodiscard]] char status_letter(model::ChangeStatus status);

/// The label and "  ({})" with the chord of the action's first binding, or the label alone.
[[nodiscard]] std::string label_with_chord(const keymap::KeyMap& keymap, std::string_view label,
                                           keymap::Action action);

/// What the header shows, built afresh on every pass.
struct FileHeaderLook {
  /// The path, or "commit description(s)" / "diff" with the focus mark.
  QString title;
  /// A rename's old path, shown before the path with " → " between; empty otherwise.
  QString old_path;
  /// The title is a path, in Liberation Mono.
  bool title_is_path = false;
  /// The change letter and the focus mark; empty unless a file is shown.
  QString letter;
  bool focused = false;
  /// "copy path" (with its chord) and "comment on this file", while a file is shown.
  bool file_buttons = false;
  QString copy_path;

  /// The second row: a ready text diff, or a ready diff with a note.
  bool second_row = false;
  bool text_diff = false;
  std::size_t hunks_read = 0;
  std::size_t hunks = 0;
  QString layout_label;
  QString wrap_label;
  bool wrap = false;
  /// The language picker, for a text diff of a picked file.
  bool picker = false;
  std::vector<QString> languages;
  std::optional<QString> language;
  /// The `[languages]` key of the file.
  std::string language_key;
  QString note;
  /// What the diff says of the content (not UTF-8, characters drawn as markers), " · " between.
  QString notices;
  /// Why the picked file could not be shown: the failed render's message.
  QString failure;

  friend bool operator==(const FileHeaderLook&, const FileHeaderLook&) = default;
};

[[nodiscard]] FileHeaderLook file_header_look(const ReviewWindow& window);

class TitleRow;

/// The header's widgets; the controls post the messages of the look in force.
class FileHeader : public kit::Box {
 public:
  FileHeader(const kit::Look& look, Post post, QWidget* parent = nullptr);
  void set(const FileHeaderLook& look);
  [[nodiscard]] const FileHeaderLook& shown() const { return shown_; }

  kit::Text* old_title;  ///< a rename's old path, before `arrow` and `title`
  kit::Text* arrow;
  kit::Text* title;
  kit::Text* letter;
  kit::Button* copy_path;
  kit::Button* comment;
  QWidget* buttons;  ///< holds copy_path and comment
  QWidget* second;
  kit::Text* read;
  kit::Meter* meter;
  kit::Button* layout;
  kit::Button* wrap;
  QComboBox* picker;
  kit::Button* guess;
  kit::Text* note;
  kit::Text* notices;
  kit::Text* failure;

 private:
  void send(Message message) const;

  Post post_;
  TitleRow* named_ = nullptr;
  FileHeaderLook shown_;
  bool built_ = false;
};

}  // namespace drevik::window
