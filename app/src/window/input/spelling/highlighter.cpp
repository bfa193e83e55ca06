/*
 * Colours misspelled words one block at a time, carrying the fence state from block to block. Each
 * line is scanned as UTF-8, and the byte ranges found are mapped back to Qt positions. A new
 * checker or colour runs the whole document again.
 */
#include "window/input/spelling/highlighter.hpp"

#include "spelling/scanner.hpp"
#include "window/input/spelling/utf16.hpp"

namespace drevik::window {

QTextCharFormat misspelling_format(const QColor& danger) {
  QTextCharFormat format;
  format.setForeground(danger);
  return format;
}

SpellHighlighter::SpellHighlighter(QTextDocument* document,
                                   std::shared_ptr<spelling::SpellChecker> checker,
                                   const QColor& danger)
    : QSyntaxHighlighter(document),
      checker_(std::move(checker)),
      format_(misspelling_format(danger)) {
  // Attaching to a document with text already in it colours it through a queued call; do it now.
  rehighlight();
}

void SpellHighlighter::set_checker(std::shared_ptr<spelling::SpellChecker> checker) {
  if (checker == checker_) return;
  checker_ = std::move(checker);
  rehighlight();
}

void SpellHighlighter::set_danger(const QColor& danger) {
  format_ = misspelling_format(danger);
  rehighlight();
}

void SpellHighlighter::highlightBlock(const QString& text) {
  const bool fence = previousBlockState() == 1;
  const Utf8Text line(text);
  // A fence line flips the state and other lines keep it: an opening fence gives 1, the closing
  // one 0. It is set before the checker test, so it holds without a checker too.
  setCurrentBlockState(spelling::is_fence_line(line.bytes) != fence ? 1 : 0);
  if (checker_ == nullptr) return;
  for (const auto& range : spelling::scan_words(*checker_, line.bytes, fence)) {
    const int start = line.position(range.start);
    const int end = line.position(range.end);
    if (start >= 0 && end > start) setFormat(start, end - start, format_);
  }
}

}  // namespace drevik::window
