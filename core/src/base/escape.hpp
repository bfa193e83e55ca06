#pragma once

// Making text from outside (a repository, a configuration file) safe to show on one line.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace drevik {

/// One character made visible: "\t", "\n", "\xNN" for other control characters (below 32 and
/// 127 to 159), else itself.
[[nodiscard]] std::string escape_char(char32_t c);

/// The text with every character passed through `escape_char`.
[[nodiscard]] std::string escape_control(std::string_view text);

/// `escape_control`, cut to 90 characters and "…".
[[nodiscard]] std::string preview_text(std::string_view text);

/// The first `count` characters of the text, followed by "…" when anything was cut.
[[nodiscard]] std::string cut_chars(std::string_view text, std::size_t count);

/// The most bytes of a commit's subject or body that are shown.
inline constexpr std::size_t max_description_bytes = 64 * 1024;

/// The first `max_description_bytes` of the text (cut at a character's start), then `between`
/// and "… {} more bytes" with the number of bytes left out; the text itself when it is shorter.
[[nodiscard]] std::string cut_description(std::string_view text, std::string_view between);

/// Whether the character changes how text around it is laid out while showing nothing itself:
/// the bidirectional controls (U+200E, U+200F, U+061C, U+202A to U+202E, U+2066 to U+2069),
/// the zero-width characters (U+200B to U+200D, U+2060, U+FEFF), and the other invisible
/// formatting characters and fillers that can hide a difference (line and paragraph separators,
/// the soft hyphen, invisible operators, tag characters and the like).
[[nodiscard]] bool is_invisible_char(char32_t c);

/// The marker an invisible character is drawn as: "<U+202E>".
[[nodiscard]] std::string invisible_marker(char32_t c);

/// Whether the text holds a character that is drawn as a marker: an invisible one, or a control
/// character other than a tab and a line feed.
[[nodiscard]] bool holds_hidden_chars(std::string_view text);

/// Whether the character is drawn like a plain space though it is none: the no-break spaces
/// (U+00A0, U+202F), the typographic spaces U+2000 to U+200A, U+205F and U+3000.
[[nodiscard]] bool is_space_like(char32_t c);

/// The characters of the text that can pass for others and are drawn as markers: the space-like
/// ones, and the Cyrillic and Greek letters of a word that also holds Latin letters ("is_аdmin").
/// A word wholly in one script is no look-alike. Each character once, in the order first met.
[[nodiscard]] std::vector<char32_t> lookalike_chars(std::string_view text);

/// "U+0430 Cyrillic, U+00A0 space-like": the first few of `chars`, "…" after them when there
/// are more.
[[nodiscard]] std::string describe_lookalikes(const std::vector<char32_t>& chars);

/// A piece of a text as it is drawn: the characters themselves, or one marker.
struct ShownPart {
  std::string text;
  /// The bytes of the original text the part stands for.
  std::size_t source = 0;
  bool marker = false;

  friend bool operator==(const ShownPart&, const ShownPart&) = default;
};

/// The text cut into what is drawn as it is and the markers in between: every invisible
/// character becomes its `invisible_marker`, every control character but the tab and the line
/// feed its `escape_char`, and every look-alike (see `lookalike_chars`) its `invisible_marker`.
/// Drawn left to right, the parts show every character the bytes hold, in the order they hold
/// them. A text without such characters is one part (none when empty).
[[nodiscard]] std::vector<ShownPart> shown_parts(std::string_view text);

/// The parts of `line`'s bytes from `from` to `to`, its words read whole in the line: a piece cut
/// out of a word by a style or a match marks what the whole word would.
[[nodiscard]] std::vector<ShownPart> shown_parts(std::string_view line, std::size_t from,
                                                 std::size_t to);

/// Whether a character of the text may be drawn as a marker of `shown_parts`; false for printable
/// ASCII, tabs and line feeds, cheap to ask of every character.
[[nodiscard]] bool may_be_marked(char32_t c);

}  // namespace drevik
