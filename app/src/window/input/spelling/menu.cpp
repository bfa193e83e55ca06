/*
 * Finds the misspelled word at the caret and later swaps it for a chosen suggestion.
 * caret_snapshot copies the text and caret out of Qt in UTF-8 terms, spelling_menu_at_caret builds
 * the menu from that copy, and replace_menu_word maps the menu's byte range back onto the live
 * document. The text may change between the last two, so the word is compared again before it is
 * replaced.
 */
#include "window/input/spelling/menu.hpp"

#include <QTextBlock>
#include <QTextDocument>

#include "spelling/scanner.hpp"
#include "window/input/spelling/utf16.hpp"

namespace drevik::window {

CaretSnapshot caret_snapshot(const QTextCursor& cursor) {
  CaretSnapshot snapshot;
  const QTextDocument* document = cursor.document();
  if (document == nullptr) return snapshot;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block != document->begin()) snapshot.text += '\n';
    snapshot.text += Utf8Text(block.text()).bytes;
  }
  snapshot.line = static_cast<std::size_t>(cursor.blockNumber());
  // The column is counted in bytes to match the scanner's ranges: after "é" Qt's position is 1 and
  // the column is 2.
  snapshot.column = utf8_length(cursor.block().text(), cursor.positionInBlock());
  snapshot.selection = cursor.hasSelection();
  return snapshot;
}

std::optional<SpellingMenu> spelling_menu_at_caret(const spelling::SpellChecker& checker,
                                                   TextBoxName box, const CaretSnapshot& snapshot,
                                                   std::optional<SpellingMenu> previous) {
  if (snapshot.selection) return std::nullopt;
  const auto range =
      spelling::misspelling_at(checker, snapshot.text, snapshot.line, snapshot.column);
  if (!range) return std::nullopt;
  const auto lines = spelling::text_lines(snapshot.text);
  // The range is checked against the line before substr cuts the word from it.
  if (snapshot.line >= lines.size() || range->end > lines[snapshot.line].size())
    return std::nullopt;
  std::string word(lines[snapshot.line].substr(range->start, range->end - range->start));
  if (previous && previous->box == box && previous->line == snapshot.line &&
      previous->start == range->start && previous->end == range->end && previous->word == word) {
    return previous;
  }
  std::vector<std::string> suggestions = spelling::suggestions_for(checker, word);
  // Keeps the first suggestions in the order the checker gave them.
  if (suggestions.size() > max_suggestions) suggestions.resize(max_suggestions);
  return SpellingMenu{.word = std::move(word),
                      .suggestions = std::move(suggestions),
                      .line = snapshot.line,
                      .start = range->start,
                      .end = range->end,
                      .box = box};
}

bool replace_menu_word(QTextCursor& cursor, const SpellingMenu& menu,
                       std::string_view replacement) {
  const QTextDocument* document = cursor.document();
  if (document == nullptr || menu.line > static_cast<std::size_t>(document->blockCount()))
    return false;
  const QTextBlock block = document->findBlockByNumber(static_cast<int>(menu.line));
  if (!block.isValid()) return false;
  const Utf8Text line(block.text());
  // In "é teh" the word's bytes 3 to 6 become positions 2 to 5.
  const int start = line.position(menu.start);
  const int end = line.position(menu.end);
  // position gives -1 past the end of the line, so this test must come before compare, which
  // throws for a start beyond the text.
  if (start < 0 || end < start ||
      line.bytes.compare(menu.start, menu.end - menu.start, menu.word) != 0)
    return false;
  cursor.setPosition(block.position() + start);
  // Moving with KeepAnchor selects the old word, and insertText replaces the selection.
  cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
  cursor.insertText(QString::fromUtf8(replacement.data(), static_cast<int>(replacement.size())));
  return true;
}

}  // namespace drevik::window
