#pragma once

// Painting helpers of the kit: padding, plain texts and their measures, ticks and inks.

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "window/kit/look.hpp"
#include "window/kit/palette.hpp"
#include "window/kit/text_sizes.hpp"

class QPainter;

namespace drevik::window::kit {

/// Padding in logical units: `v` above and below, `h` left and right.
struct Padding {
  double v = 0;
  double h = 0;
  friend bool operator==(const Padding&, const Padding&) = default;
};

/// A plain text and how it is set: always plain, never markup or mnemonics.
struct Wording {
  QString text;
  double size = sizes::body;
  bool mono = false;
  friend bool operator==(const Wording&, const Wording&) = default;
};

/// A UTF-8 text as Qt text.
[[nodiscard]] QString qt_text(std::string_view utf8);

/// A text as it is drawn: each invisible character as its marker ("<U+202E>") and each control
/// character but the tab and the line feed as its escape, and where the markers stand (start and
/// length in UTF-16 units), to be drawn in an ink of their own.
struct ShownText {
  QString text;
  std::vector<std::pair<int, int>> markers;
  friend bool operator==(const ShownText&, const ShownText&) = default;
};
[[nodiscard]] ShownText shown_text(const QString& text);

/// The height of one line of a text of that logical size: 1.3 times the size its font is set in.
[[nodiscard]] double line_height(double size, const Look& look);

/// The size a text takes: on one line per paragraph, or wrapped (word, then glyph) within `width`.
[[nodiscard]] QSizeF text_size(const Wording& wording, const Look& look,
                               std::optional<double> width = std::nullopt);

/// A text's size set on one line per paragraph, which holds whatever width it is later wrapped to.
struct TextExtent {
  double width = 0;   ///< the widest paragraph, rounded up
  double height = 0;  ///< one line per paragraph
};
[[nodiscard]] TextExtent text_extent(const Wording& wording, const Look& look);

/// The height `text_size` gives the text wrapped within `width`, from its extent where that tells
/// (a paragraph that fits stays one line), else by laying it out.
[[nodiscard]] double text_height(const Wording& wording, const Look& look, double width,
                                 const TextExtent& extent);

/// Paints the text from the rectangle's top left, wrapped within its width when `wrap`, else cut
/// at its right edge.
void paint_text(QPainter& painter, const QRectF& rect, const Wording& wording, const QColor& color,
                const Look& look, bool wrap);

/// The wording's text on one line within `width`: whole when it fits, else its start and its end
/// with "…" between, as much of both as fits (a path keeps its top folder and its file name).
[[nodiscard]] QString cut_in_middle(const Wording& wording, double width, const Look& look);

/// How two texts `first` and `second` wide share `room`: each whole while both fit; else each
/// gets half, and one narrower than its half leaves the rest to the other.
[[nodiscard]] std::pair<double, double> share_room(double first, double second, double room);

/// The words between a rename's old path and its path.
inline constexpr char16_t rename_arrow[] = u" \u2192 ";

/// The two paths of a rename with what they share at their start and at their end cut to
/// `context` characters behind "…", so that the parts that differ stay whole; a shared part of at
/// most 8 characters more than that (a short folder, an extension) stays.
[[nodiscard]] std::pair<QString, QString> around_difference(const QString& old_path,
                                                            const QString& path, int context = 6);

/// A rename, "{old} → {path}", on one line within `width`: whole when it fits, else cut around
/// what differs (`around_difference`) and then, still too wide, each path in its own middle as
/// `cut_in_middle` cuts one, sharing the room as `share_room` says, so that both names and the
/// arrow between them show and no cut reads as a path of its own.
[[nodiscard]] QString cut_rename(const Wording& old_path, const QString& path, double width,
                                 const Look& look);

/// Paints a container's fill, edge and shadow over the rectangle.
void paint_container(QPainter& painter, const QRectF& rect, const palette::ContainerStyle& style,
                     const Look& look);

/// Paints a button's background; returns the rectangle a press lands in (all of it) and the text
/// colour.
QColor paint_button(QPainter& painter, const QRectF& rect, palette::ButtonKind kind,
                    palette::ButtonStatus status, const Look& look);

/// Ticked, not ticked, or not known yet (drawn not ticked, takes no press).
enum class TickState { Unticked, Ticked, Unknown };

/// The side of a tick box, logical.
inline constexpr double tick_box = 13;

/// Paints a tick box of `tick_box` at the top left; returns where a press toggles it, none when
/// unknown.
std::optional<QRectF> paint_tick(QPainter& painter, QPointF top_left, TickState state,
                                 const Look& look);

/// Paints a progress bar with the fraction read ÷ total (at most 1) filled.
void paint_meter(QPainter& painter, const QRectF& rect, double fraction, const Look& look);

/// Paints a rule: a 1-unit line in background.strong.color filling the rectangle.
void paint_rule(QPainter& painter, const QRectF& rect, const Look& look);

}  // namespace drevik::window::kit
