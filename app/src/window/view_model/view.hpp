#pragma once

// The plain model of the whole window that one view pass builds from the window state: every
// text, style, size and the message each control posts. The binders lay it onto retained widgets.

#include <QColor>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "spelling/checker.hpp"
#include "window/diff/diff_panel.hpp"
#include "window/input/spelling/menu.hpp"
#include "window/kit/palette.hpp"
#include "window/model/message.hpp"
#include "window/model/state.hpp"
#include "window/panels/looks.hpp"
#include "window/settings/settings_view.hpp"

namespace drevik::window::view_model {

/// The messages of a commit row: the row button and the tick (none while unknown).
struct CommitRowMessages {
  Message click;
  std::optional<Message> toggle;
  friend bool operator==(const CommitRowMessages&, const CommitRowMessages&) = default;
};

/// The messages of a row of the files list; a note has none.
struct FileRowMessages {
  std::optional<Message> click;
  std::optional<Message> toggle;
  friend bool operator==(const FileRowMessages&, const FileRowMessages&) = default;
};

/// The messages of a remark card: open, "edit", "remove".
using CardMessages = std::array<Message, 3>;

/// The summary box: the window's document with its caret, the checker that tints it and the
/// spelling menu when it is the summary's.
struct SummaryLook {
  std::shared_ptr<QTextDocument> document;
  int caret = 0;
  int anchor = 0;
  std::shared_ptr<spelling::SpellChecker> checker;
  std::optional<SpellingMenu> menu;
  friend bool operator==(const SummaryLook&, const SummaryLook&) = default;
};

/// The model of one pass.
struct WindowModel {
  bool dark = false;
  float scale = 1.0F;
  /// The ink of commit message bodies, for the diff panel.
  QColor message_ink;

  panels::HeaderLook header;
  Message settings_tab;
  Message vcs_tab;

  bool nav_shown = true;
  bool review_shown = true;
  PanelSizes sizes = start_panel_sizes;
  /// The diff text's size in pixels.
  double diff_font_size = 13;

  /// The commit rows' messages follow from the rows: see `commit_row_messages`.
  panels::LeftColumnLook left;
  std::vector<FileRowMessages> file_messages;
  /// The files-list row that carries "file here", if any.
  std::optional<std::size_t> file_here;
  /// The commits-list row the commits panel's cursor stands on, if any.
  std::optional<std::size_t> commit_here;

  panels::ReviewColumnLook review;
  std::vector<CardMessages> card_messages;
  std::array<Message, 3> decision_messages;
  Message submit;
  SummaryLook summary;

  /// The diff panel's header, find bar, note and commits view (its rows and pictures come from
  /// the state on their own, see `canvas_content`).
  DiffPanelLook diff;

  panels::KeyBarLook keys;

  Overlay overlay = Overlay::Closed;
  /// Built only while the "vcs" sheet is open.
  std::optional<panels::VcsSheetLook> vcs;
  /// "copy" of each run of the sheet.
  std::vector<Message> copy_messages;
  /// Built only while the settings sheet is open.
  std::optional<SettingsSheetLook> settings;

  friend bool operator==(const WindowModel&, const WindowModel&) = default;
};

/// What one pass keeps for the next: the rows' escaped texts with the texts they were made from,
/// so that a pass escapes and converts only what changed since the last one.
struct ViewMemo {
  struct CommitTexts {
    std::string short_id;
    std::string subject;
    std::vector<std::string> refs;
    QString shown_id;
    QString shown_subject;
    std::vector<QString> shown_refs;
  };
  struct FileText {
    std::string path;
    std::optional<std::string> old_path;
    QString shown;
    /// A rename's old path as shown; empty otherwise.
    QString shown_old;
    /// The change is never read: a path of it names another file.
    bool refused = false;
  };
  /// By row of the commits list and of the files list's files.
  std::vector<CommitTexts> commits;
  std::vector<FileText> files;
  /// The commit rows of the model the last pass replaced: the next pass changes them where it
  /// differs, so that a long history's unchanged rows cost no copies and no fresh pages.
  std::vector<panels::CommitRowLook> spare_commit_rows;
};

/// Keeps the commit rows of a model no longer shown for the next pass.
void recycle(ViewMemo& memo, WindowModel&& spent);

/// The messages of commit row `row` of the model: its row button, and its tick once it is known.
[[nodiscard]] CommitRowMessages commit_row_messages(const WindowModel& model, std::size_t row);

/// The palette of the theme in force.
[[nodiscard]] const palette::Palette& palette_of(const ReviewWindow& window);

/// The whole window's model. Pure: reads the state only.
[[nodiscard]] WindowModel view(const ReviewWindow& window);
/// The same, taking the rows' texts that have not changed from `memo` and keeping this pass's.
[[nodiscard]] WindowModel view(const ReviewWindow& window, ViewMemo& memo);

/// The name the key-hint bar gives the layer a pending leader opens: "base" without one.
[[nodiscard]] std::string layer_label(const review::ReviewState& review);

/// A decision button's text: the label and "  ({})" with the chord of the action's first binding.
[[nodiscard]] std::string decision_label(const keymap::KeyMap& keymap, std::string_view label,
                                         keymap::Action action);

/// What the "vcs" sheet tells the person, and its tab marks with "!": the configuration's
/// warnings and what the window reported without ending, then what the session's command runs
/// tell (as `vcs check` does).
[[nodiscard]] std::vector<std::string> sheet_notices(const ReviewWindow& window);

/// The "vcs" sheet from the session's runs and the configuration summary.
[[nodiscard]] panels::VcsSheetLook vcs_sheet(const ReviewWindow& window,
                                             std::vector<Message>* copies = nullptr);

}  // namespace drevik::window::view_model
