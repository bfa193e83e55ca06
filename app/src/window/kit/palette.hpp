#pragma once

// The window's palettes, light and dark, the colours of their roles and the styles made of them.

#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace drevik::palette {

/// A colour and the text colour to use on it.
struct Pair {
  QColor color;
  QColor text;
  friend bool operator==(const Pair&, const Pair&) = default;
};

/// One family of the palette in three strengths.
struct Family {
  Pair base;
  Pair weak;
  Pair strong;
  friend bool operator==(const Family&, const Family&) = default;
};

/// The window's colours: six families and whether the palette is dark.
struct Palette {
  Family background;
  Family primary;
  Family secondary;
  Family success;
  Family warning;
  Family danger;
  bool is_dark = false;
  friend bool operator==(const Palette&, const Palette&) = default;
};

/// a + (b − a) × t on red, green and blue, alpha 1.
[[nodiscard]] QColor mix(const QColor& a, const QColor& b, double t);

/// The contrast ratio of two colours by their relative luminance, 1 to 21.
[[nodiscard]] double contrast_ratio(const QColor& a, const QColor& b);

/// The palette built from a background B, its text T and the five base colours.
[[nodiscard]] Palette make_palette(const QColor& background, const QColor& text,
                                   const QColor& primary, const QColor& secondary,
                                   const QColor& success, const QColor& warning,
                                   const QColor& danger, bool is_dark);

[[nodiscard]] const Palette& light_palette();
[[nodiscard]] const Palette& dark_palette();
[[nodiscard]] const Palette& palette_for(bool dark);

/// The ink of secondary texts: mix(background.base.text, background.base.color, 0.4).
[[nodiscard]] QColor dim_ink(const Palette& palette);

/// The least contrast against its page that a colour from the configuration must have to be
/// used: below it, text in that colour is hard to read or not seen at all.
inline constexpr double least_contrast = 3.0;

/// The ink of commit message bodies from the `message_color` setting ("text", "strong", "weak",
/// "#rrggbb"); anything else, and a colour that does not stand out from the page
/// (`least_contrast`), is the default text colour.
[[nodiscard]] QColor message_ink(std::string_view message_color, const Palette& palette);

/// Why `message_color` is not used on the palette's page, or none when it is.
[[nodiscard]] std::optional<std::string> message_color_notice(std::string_view message_color,
                                                              const Palette& palette);

/// The colours a view names by role.
enum class Role {
  Text,              ///< background.base.text
  Dim,               ///< the dim ink
  BackgroundBase,    ///< background.base.color
  BackgroundWeak,    ///< background.weak.color
  BackgroundStrong,  ///< background.strong.color
  BackgroundStrongText,
  PrimaryBase,
  PrimaryStrong,
  SuccessBase,
  SuccessWeak,
  SuccessWeakText,
  WarningBase,
  DangerBase,
};

[[nodiscard]] QColor color_of(Role role, const Palette& palette);

/// Where a container is drawn: fill, edge, corners and shadow.
struct ContainerStyle {
  std::optional<QColor> background;
  std::optional<QColor> edge;  ///< 1 wide
  double radius = 0;
  std::optional<QColor> shadow;  ///< offset 0 across and 2 down, blur radius 6
  friend bool operator==(const ContainerStyle&, const ContainerStyle&) = default;
};

[[nodiscard]] ContainerStyle framed_style(const QColor& fill, const QColor& edge);
[[nodiscard]] ContainerStyle chip_style(const QColor& fill);
[[nodiscard]] ContainerStyle backdrop_style();

/// A progress bar's track and bar, corner radius 2.
struct MeterStyle {
  QColor track;
  QColor bar;
  friend bool operator==(const MeterStyle&, const MeterStyle&) = default;
};

[[nodiscard]] MeterStyle read_meter_style(const QColor& track, const QColor& bar);

/// The three stock button styles.
enum class ButtonKind { Primary, Secondary, Text };

/// A button's status as the pointer and the owner leave it.
enum class ButtonStatus { Active, Hovered, Pressed, Disabled };

/// What a button of a kind draws in a status.
struct ButtonPaint {
  std::optional<QColor> background;
  QColor text;
  double radius = 0;
  friend bool operator==(const ButtonPaint&, const ButtonPaint&) = default;
};

[[nodiscard]] ButtonPaint button_paint(ButtonKind kind, ButtonStatus status,
                                       const Palette& palette);

/// The palette of stock Qt widgets.
[[nodiscard]] QPalette qt_palette(const Palette& palette);

/// The one style sheet of stock Qt widgets (scroll bars, text boxes), sizes scaled by `scale`.
[[nodiscard]] QString style_sheet(const Palette& palette, double scale);

}  // namespace drevik::palette
