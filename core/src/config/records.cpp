/*
 * Converts settings between enum values and their configuration words, and formats a reading error
 * for display. Both directions use the same word arrays, where a word's position is its
 * enumerator's value, so an enum and its array must change together.
 */
#include "config/records.hpp"

#include <array>
#include <utility>

#include "base/escape.hpp"

namespace drevik::config {

namespace {

template <class T, std::size_t N>
std::string_view word_in(const std::array<std::string_view, N>& words, T value) {
  // There is no range check: the value must be an enumerator that has a word in the array.
  return words[static_cast<std::size_t>(value)];
}

template <class T, std::size_t N>
std::optional<T> value_in(const std::array<std::string_view, N>& words, std::string_view word) {
  for (std::size_t i = 0; i < N; ++i) {
    // The match is exact, so a different letter case finds nothing.
    if (words[i] == word) {
      return static_cast<T>(i);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view view_word(View view) { return word_in(view_words, view); }
std::string_view appearance_word(Appearance appearance) {
  return word_in(appearance_words, appearance);
}
std::string_view key_style_word(KeyStyle style) { return word_in(key_style_words, style); }
std::string_view edit_style_word(EditStyle style) { return word_in(edit_style_words, style); }
std::string_view hook_event_word(HookEvent event) { return word_in(hook_event_words, event); }

std::string_view edit_style_display_name(EditStyle style) {
  // Any style other than `Plain` gets the second name, so a new style needs its own case here.
  return style == EditStyle::Plain ? "Plain" : "Emacs";
}

std::optional<View> view_from_word(std::string_view word) {
  return value_in<View>(view_words, word);
}
std::optional<Appearance> appearance_from_word(std::string_view word) {
  return value_in<Appearance>(appearance_words, word);
}
std::optional<KeyStyle> key_style_from_word(std::string_view word) {
  return value_in<KeyStyle>(key_style_words, word);
}
std::optional<EditStyle> edit_style_from_word(std::string_view word) {
  return value_in<EditStyle>(edit_style_words, word);
}
std::optional<HookEvent> hook_event_from_word(std::string_view word) {
  return value_in<HookEvent>(hook_event_words, word);
}

// A profile `git` without `rank` gives "missing field `rank`", then "in `vcs.git`" on the next
// line. A fault at the top level has an empty path and gives the message line alone.
std::string ReaderError::text() const {
  std::string out = message;
  out += '\n';
  if (!path.empty()) {
    out += "in `";
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (i > 0) {
        out += '.';
      }
      out += preview_text(path[i]);  // keys come from the file: one line, cut
    }
    out += "`\n";
  }
  return out;
}

}  // namespace drevik::config
