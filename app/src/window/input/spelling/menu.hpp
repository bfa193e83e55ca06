#pragma once

// The spelling menu of a text box: the misspelled word at the caret and its suggestions.

#include <QTextCursor>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spelling/checker.hpp"

namespace drevik::window {

/// One of the window's two text boxes: the remark draft or the summary.
enum class TextBoxName { DraftBox, SummaryBox };

/// At most this many suggestions are offered for a word.
inline constexpr std::size_t max_suggestions = 6;

/// The suggestions for the misspelled word at the caret of one box.
struct SpellingMenu {
  /// The word as it stands in the line.
  std::string word;
  std::vector<std::string> suggestions;
  /// The caret's line, from 0, and the word's byte range in it.
  std::size_t line = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  TextBoxName box = TextBoxName::DraftBox;

  friend bool operator==(const SpellingMenu&, const SpellingMenu&) = default;
};

/// What the menu needs of an editor: its whole text (lines joined by line feeds), the caret's
/// line and byte column, and whether a selection is spread out from the caret.
struct CaretSnapshot {
  std::string text;
  std::size_t line = 0;
  std::size_t column = 0;
  bool selection = false;
};

/// Reads the snapshot from an editor's cursor (`QPlainTextEdit::textCursor()` or a text box's).
[[nodiscard]] CaretSnapshot caret_snapshot(const QTextCursor& cursor);

/// The menu for the misspelled word at the caret, or none. The previous menu is given back
/// unchanged, without asking for suggestions again, when it is of the same box, line and word.
[[nodiscard]] std::optional<SpellingMenu> spelling_menu_at_caret(
    const spelling::SpellChecker& checker, TextBoxName box, const CaretSnapshot& snapshot,
    std::optional<SpellingMenu> previous);

/// Puts the replacement in place of the menu's word when that word still stands at the menu's
/// range of the cursor's document; the cursor ends after the replacement. False when it did
/// nothing.
bool replace_menu_word(QTextCursor& cursor, const SpellingMenu& menu, std::string_view replacement);

}  // namespace drevik::window
