#pragma once

// The plain model of the whole window that one view pass builds from the window state: every
// text, style, size and the message each control posts. The binders lay it onto retained widgets.

#include <QColor>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "progress/progress.hpp"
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
  /// The commits-list rows of the selected run, first and last, if any.
  std::optional<std::pair<std::size_t, std::size_t>> commit_run;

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

/// What one pass keeps for the next: what the commit rows were made from, and the files' escaped
/// texts with the texts they were made from, so that a pass remakes only what changed since the
/// last one.
struct ViewMemo {
  /// What the commit rows handed back in `spare_commit_rows` were made from.
  struct CommitRows {
    /// The `list_generation` the rows' texts were made for; none before the first pass.
    std::optional<std::uint64_t> list;
    /// The rows with a commit key, and how many of the progress's `keyed_positions` they hold.
    std::vector<std::size_t> keyed;
    std::size_t positions_seen = 0;
    /// The read-key set the ticks were read from, and its `read_changes` then.
    std::weak_ptr<const progress::KeySet> read_set;
    std::uint64_t read_changes = 0;
    std::size_t run_first = 0;
    std::size_t run_last = 0;
    /// The commit ids the remarks name, each remark's followed by an empty one.
    std::vector<std::string> badge_ids;
    /// How many rows are ticked read.
    std::size_t read = 0;
    /// The rows of the last pass that differ from those of the pass before; none when any may.
    std::optional<std::vector<std::size_t>> changed;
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
  CommitRows commits;
  /// By row of the files list's files.
  std::vector<FileText> files;
  /// The commit rows of the last pass, handed back by `recycle`: the next pass changes the rows
  /// whose inputs changed and keeps the rest, so that a long history costs what changed.
  std::vector<panels::CommitRowLook> spare_commit_rows;
};

/// Hands the next pass the commit rows the last pass made with the memo, as they are shown.
void recycle(ViewMemo& memo, std::vector<panels::CommitRowLook>&& shown);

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
