#pragma once

// The tint of misspelled words in a text box's document.

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <memory>

#include "spelling/checker.hpp"

class QTextDocument;

namespace drevik::window {

/// The format of a misspelled word: only its text colour, the theme's danger colour.
[[nodiscard]] QTextCharFormat misspelling_format(const QColor& danger);

/// Tints the misspelled words of a text box's document, block by block. A block's state is the
/// fence state after it (1 inside a fenced block, 0 or -1 outside), so typing a fence line
/// recolours the blocks below it and nothing inside a fenced block is tinted.
class SpellHighlighter : public QSyntaxHighlighter {
 public:
  SpellHighlighter(QTextDocument* document, std::shared_ptr<spelling::SpellChecker> checker,
                   const QColor& danger);

  /// Adopts another checker and recolours everything; the same checker changes nothing.
  void set_checker(std::shared_ptr<spelling::SpellChecker> checker);
  /// The theme's danger colour changed: recolours everything.
  void set_danger(const QColor& danger);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  std::shared_ptr<spelling::SpellChecker> checker_;
  QTextCharFormat format_;
};

}  // namespace drevik::window
