#pragma once

// The looks of the panels as plain data: titles, buttons and rows.

#include <QString>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "window/kit/palette.hpp"
#include "window/panels/list_rows.hpp"

namespace drevik::window::panels {

/// A button's text and stock style.
struct ButtonLook {
  QString label;
  palette::ButtonKind kind = palette::ButtonKind::Secondary;
  friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

/// The title line of a side panel: the text (with " •" when focused) and a meter (read, total).
struct TitleLook {
  QString text;
  bool focused = false;
  std::optional<std::pair<std::size_t, std::size_t>> meter;
  friend bool operator==(const TitleLook&, const TitleLook&) = default;
};

/// The header row.
struct HeaderLook {
  QString title;
  QString status;
  ButtonLook settings_tab;
  ButtonLook vcs_tab;
  friend bool operator==(const HeaderLook&, const HeaderLook&) = default;
};

/// The left column: the commits and files panels.
struct LeftColumnLook {
  TitleLook commits_title;
  std::vector<CommitRowLook> commits;
  TitleLook files_title;
  std::vector<FileRowLook> files;
  friend bool operator==(const LeftColumnLook&, const LeftColumnLook&) = default;
};

/// One remark card.
struct CardLook {
  QString label;
  QString body;
  bool marked = false;
  /// "sent 2026-03-01" for a remark sent in an earlier review; empty otherwise.
  QString sent;
  /// A remove of this remark asked first: the next one takes it back.
  bool remove_asked = false;
  friend bool operator==(const CardLook&, const CardLook&) = default;
};

/// The label of a remark card's "remove" button: a question once a remove of its remark asked
/// first.
[[nodiscard]] inline QString remove_label(bool asked) {
  return asked ? QStringLiteral("really remove?") : QStringLiteral("remove");
}

/// The review column.
struct ReviewColumnLook {
  TitleLook title;
  std::vector<CardLook> cards;
  std::array<ButtonLook, 3> decisions;
  /// What a press of Submit asked, beside the button; empty when nothing is asked.
  QString submit_note;
  /// Why the summary and the decision are not kept, beside them; empty while they are.
  QString kept_note;
  friend bool operator==(const ReviewColumnLook&, const ReviewColumnLook&) = default;
};

/// One hint of the key-hint bar: the keys and the caption.
struct HintLook {
  QString keys;
  QString caption;
  friend bool operator==(const HintLook&, const HintLook&) = default;
};

/// The key-hint bar.
struct KeyBarLook {
  QString layer;  ///< "{} ·"
  std::vector<HintLook> hints;
  /// What the person must know now (a draft that was not filed, a store that fails); or empty.
  QString notice;
  friend bool operator==(const KeyBarLook&, const KeyBarLook&) = default;
};

/// The last run of one command in the "vcs" sheet.
struct RunLook {
  QString name;
  QString command_line;
  QString status;                  ///< "exit {}, {} bytes in {}ms, {} records, {} unrecognised"
  QString stderr_text;             ///< escaped; empty when the run wrote none
  QString output;                  ///< escaped
  std::vector<QString> records;    ///< at most 8
  QString more;                    ///< "… {} more", or empty
  std::vector<QString> unmatched;  ///< "nothing matched: {}"
  friend bool operator==(const RunLook&, const RunLook&) = default;
};

/// The "vcs" sheet.
struct VcsSheetLook {
  QString version;
  std::vector<QString> layers;
  std::vector<QString> notices;
  QString vcs_line;
  std::vector<RunLook> runs;
  /// How files are diffed, with the session's note (a missing difft) when it has one; shown under
  /// the VCS line.
  QString engine_line;
  friend bool operator==(const VcsSheetLook&, const VcsSheetLook&) = default;
};

}  // namespace drevik::window::panels
