#pragma once

// The texts of the diff panel's find bar: the counter beside the box and the hint after it.

#include <QLineEdit>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "keymap/keymap.hpp"
#include "records/records.hpp"
#include "window/kit/widgets.hpp"
#include "window/model/message.hpp"

namespace drevik::window {

/// The counter and whether it is the pattern's error (shown in the danger colour).
struct FindCounter {
  std::string text;
  bool error = false;
  friend bool operator==(const FindCounter&, const FindCounter&) = default;
};

/// "1/3" on a match, "–/3" off them, "no match", the pattern's error, or empty for no text;
/// `position` is the cursor's match from 1 (0 on none) and the number of matches.
[[nodiscard]] FindCounter find_counter(const records::SearchState& search,
                                       std::pair<std::size_t, std::size_t> position);

/// "Enter, {} next" with the first chord of `search_next`, or "Enter next" when it is unbound.
[[nodiscard]] std::string find_hint(const std::optional<keymap::Chord>& next);

/// What the bar shows while the search is open.
struct FindBarLook {
  QString text;
  bool expression = false;
  bool match_case = false;
  FindCounter counter;
  QString hint;
  friend bool operator==(const FindBarLook&, const FindBarLook&) = default;
};

/// The bar of the open search, from the review's search state, cursor and key map.
[[nodiscard]] FindBarLook find_bar_look(const review::ReviewState& review);

/// The find box (id "search"), its toggles ".*" and "Aa", the counter, the hint and "Close".
/// Typing posts the text, Enter posts `SearchSubmit`.
class FindBar : public kit::Box {
 public:
  FindBar(const kit::Look& look, Post post, QWidget* parent = nullptr);
  void set(const FindBarLook& look);

  QLineEdit* box;
  kit::Button* expression;
  kit::Button* match_case;
  kit::Text* counter;
  kit::Text* hint;
  kit::Button* close;

 private:
  void send(Message message) const;

  const kit::Look& look_;
  Post post_;
};

}  // namespace drevik::window
