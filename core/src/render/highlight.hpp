#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/file_diff.hpp"
#include "render/highlight_threads.hpp"
#include "render/theme.hpp"

namespace drevik::render {

/// One highlighted piece of a line: its text (without line ending), its colour and bold flag.
struct StyledPiece {
  std::string text;
  model::Rgb colour;
  bool bold = false;
  friend bool operator==(const StyledPiece&, const StyledPiece&) = default;
};

/// The highlighted pieces of one line, in order.
using StyledLine = std::vector<StyledPiece>;

/// The bytes of a line that are highlighted; the rest of a longer line is drawn in plain ink. The
/// engine's patterns cost more than the length of a line on long ones.
inline constexpr std::size_t highlight_line_bytes = 2048;

/// The bytes of a side that are highlighted, each line counted up to `highlight_line_bytes`; the
/// lines past them are drawn in plain ink. Together the two bounds keep the slowest side under
/// the diff session's size limit to a fraction of a second.
inline constexpr std::size_t highlight_side_bytes = 256 * 1024;

/// Asked between lines whether anybody still waits for a rendering; true stops it.
using StopAsked = std::function<bool()>;

/// Where a side within the line limit stops being highlighted.
enum class HighlightCut {
  /// Nowhere: every line is highlighted whole.
  None,
  /// Some line is longer than `highlight_line_bytes`.
  LongLine,
  /// The side is longer than `highlight_side_bytes` (and no line too long before that).
  LongSide,
};

/// Where the bounds cut a side's text.
[[nodiscard]] HighlightCut highlight_cut(std::string_view text);

/// A `[languages]` table: file name or extension to a syntax name (or, unresolved, any value).
using LanguageTable = std::unordered_map<std::string, std::string>;

/// What one rendering uses from start to end: the theme (with its name as requested) and the
/// resolved `[languages]` table, taken together so a rendering never mixes two of either.
struct HighlightSnapshot {
  std::string theme_name;
  std::shared_ptr<const Theme> theme;
  std::shared_ptr<const LanguageTable> languages;
};

/// The syntaxes, the `highlight_max_lines` limit, the current theme and `[languages]` table.
/// Shared by the window's thread and its workers; the theme and table are swapped as snapshots.
class Highlighter {
 public:
  /// Build with a theme name, the line limit and the configuration's `[languages]` table.
  Highlighter(std::string_view theme_name, std::uint64_t highlight_max_lines,
              const LanguageTable& languages);
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  /// The line count above which a side is drawn in plain ink.
  [[nodiscard]] std::uint64_t highlight_max_lines() const { return highlight_max_lines_; }

  /// The current theme and `[languages]` table, taken as one consistent snapshot.
  [[nodiscard]] HighlightSnapshot snapshot() const;

  /// The current theme's name, exactly as it was asked for.
  [[nodiscard]] std::string theme_name() const;

  /// Replace the current theme; the theme is loaded before the swap.
  void set_theme(std::string_view name);

  /// Resolve the table (reporting unknown values on standard error) and replace the current one.
  void set_languages(const LanguageTable& languages);

  /// The current theme's default and diff colours.
  [[nodiscard]] ThemeColours diff_colours() const;

  /// What the current `[languages]` table says about a path.
  [[nodiscard]] std::optional<std::string> language_override(
      const std::filesystem::path& path) const;

  /// The name of the syntax a side with this path and text is highlighted as.
  [[nodiscard]] std::string syntax_for(const HighlightSnapshot& snapshot,
                                       const std::filesystem::path& path,
                                       std::string_view text) const;

  /// The styled pieces of each line of one side, with the snapshot's theme and table; past the
  /// line and side bounds, and over the line limit, in plain ink. When `stop` says so between two
  /// lines, the rest of the work is dropped and every line comes back plain.
  [[nodiscard]] std::vector<StyledLine> highlight_side(const HighlightSnapshot& snapshot,
                                                       const std::filesystem::path& path,
                                                       std::string_view text,
                                                       const StopAsked& stop = {}) const;

  /// The names of all syntaxes that are not hidden, sorted by byte value, for the language picker.
  [[nodiscard]] std::vector<std::string> syntax_names() const;

  /// Have the highlighting threads load, while they have nothing else to do, the syntaxes that
  /// the current `[languages]` table and the file names give the first of these paths; returns
  /// at once.
  void warm_up(std::span<const std::filesystem::path> paths) const;

 private:
  std::uint64_t highlight_max_lines_;
  mutable std::mutex mutex_;
  std::string theme_name_;
  std::shared_ptr<const Theme> theme_;
  std::shared_ptr<const LanguageTable> languages_;
};

/// What the highlighting threads have done so far.
[[nodiscard]] HighlightingWarmth highlighting_warmth();

/// Waits until every highlighting thread has made its repository and loaded the syntaxes it was
/// asked to, and is idle.
void wait_until_warm();

/// Build the highlighter of a diff session.
[[nodiscard]] std::unique_ptr<Highlighter> load_syntaxes(std::string_view theme_name,
                                                         std::uint64_t highlight_max_lines,
                                                         const LanguageTable& languages);

/// Map each key (lower-cased) to the syntax its value names; unknown values are reported on
/// standard error and left out.
[[nodiscard]] LanguageTable resolve_languages(const LanguageTable& languages);

/// What a resolved table says about a path: its file name, then its extension, then ".ext".
[[nodiscard]] std::optional<std::string> language_override(const LanguageTable& resolved,
                                                           const std::filesystem::path& path);

/// The `[languages]` key the language picker writes for a file.
[[nodiscard]] std::string language_key(const std::filesystem::path& path);

}  // namespace drevik::render
