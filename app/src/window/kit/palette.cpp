/*
 * Builds the window's light and dark colour sets from a few base colours and turns them into
 * container styles, button paints, a QPalette and a style sheet. make_palette mixes each base
 * colour with the page or the text, and text_on picks the ink for each result by contrast_ratio.
 * The two palettes are the only state: built on first use, never changed and handed out by
 * reference. A message colour from the configuration goes through asked_message_ink for both
 * message_ink and message_color_notice, so the ink drawn and the notice given rest on the same
 * ratio.
 */
#include "window/kit/palette.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace drevik::palette {
namespace {

// Undoes the sRGB curve for one channel in 0 to 1: a straight line near black, a power curve
// above. A channel of 0.5 gives about 0.214, not 0.5.
double channel_luminance(double c) {
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white 1. Alpha is not looked at, so a translucent
// colour counts as if it were opaque.
double luminance(const QColor& c) {
  return 0.2126 * channel_luminance(c.redF()) + 0.7152 * channel_luminance(c.greenF()) +
         0.0722 * channel_luminance(c.blueF());
}

// The one of B and T that reads better on the colour.
QColor text_on(const QColor& color, const QColor& background, const QColor& text) {
  // A tie goes to the text colour. On the light palette's primary the white page colour reaches
  // about 4.75 to 1 and the text about 3.3, so white is chosen.
  return contrast_ratio(color, text) >= contrast_ratio(color, background) ? text : background;
}

Pair pair_on(const QColor& color, const QColor& background, const QColor& text) {
  return {color, text_on(color, background, text)};
}

// Weak is the page moved 22% towards the base colour; strong is the base moved 35% towards the
// text, so it darkens on a light page and lightens on a dark one. The ink is chosen anew for each
// strength, so the three may differ.
Family family_of(const QColor& base, const QColor& background, const QColor& text) {
  return {pair_on(base, background, text), pair_on(mix(background, base, 0.22), background, text),
          pair_on(mix(base, text, 0.35), background, text)};
}

// Gives -1 for anything but a hex digit, which asked_message_ink uses to turn a malformed colour
// down.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The #rrggbb form has no place for alpha, so a translucent colour is written as rgba() with its
// alpha from 0 to 255.
QString css(const QColor& c) {
  return c.alpha() == 255 ? c.name(QColor::HexRgb)
                          : QStringLiteral("rgba(%1, %2, %3, %4)")
                                .arg(c.red())
                                .arg(c.green())
                                .arg(c.blue())
                                .arg(c.alpha());
}

QColor with_alpha(QColor c, double factor) {
  c.setAlphaF(c.alphaF() * factor);
  return c;
}

}  // namespace

QColor mix(const QColor& a, const QColor& b, double t) {
  // Rounded to whole 8-bit channels: what a painted pixel holds.
  const auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  // With t = 0.06, a red of 255 mixed towards 31 is 255 - 13.44 = 241.56, so 242. Nothing clamps
  // the result: t must stay within 0 to 1 to keep each channel within 0 to 255.
  return {channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue())};
}

// The order of the arguments does not matter, as the lighter one is always on top. The 0.05 keeps
// the divisor above zero for black and sets the upper bound: 1.05 / 0.05 = 21 for white on black.
double contrast_ratio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Palette make_palette(const QColor& background, const QColor& text, const QColor& primary,
                     const QColor& secondary, const QColor& success, const QColor& warning,
                     const QColor& danger, bool is_dark) {
  Palette p;
  // The page's own family does not go through family_of: weak and strong step 6% and 18% towards
  // the text, and all three keep the text colour without a contrast check.
  p.background = {
      {background, text}, {mix(background, text, 0.06), text}, {mix(background, text, 0.18), text}};
  p.primary = family_of(primary, background, text);
  p.secondary = family_of(secondary, background, text);
  p.success = family_of(success, background, text);
  p.warning = family_of(warning, background, text);
  p.danger = family_of(danger, background, text);
  p.is_dark = is_dark;
  return p;
}

const Palette& light_palette() {
  // A function-local static is built once, on the first call, even when threads race for it; the
  // reference stays good until the program exits.
  static const Palette p =
      make_palette(QColor(0xFF, 0xFF, 0xFF), QColor(0x1F, 0x23, 0x28), QColor(0x2F, 0x6F, 0xDB),
                   QColor(0x5F, 0x6B, 0x7A), QColor(0x2E, 0x85, 0x40), QColor(0xB2, 0x6B, 0x00),
                   QColor(0xC9, 0x30, 0x2C), false);
  return p;
}

const Palette& dark_palette() {
  static const Palette p =
      make_palette(QColor(0x1D, 0x1F, 0x23), QColor(0xE2, 0xE4, 0xE8), QColor(0x5C, 0x94, 0xF5),
                   QColor(0x88, 0x92, 0xA0), QColor(0x4D, 0xB0, 0x6A), QColor(0xE0, 0xA0, 0x40),
                   QColor(0xEF, 0x6A, 0x64), true);
  return p;
}

const Palette& palette_for(bool dark) { return dark ? dark_palette() : light_palette(); }

QColor dim_ink(const Palette& palette) {
  return mix(palette.background.base.text, palette.background.base.color, 0.4);
}

namespace {

// The ink `message_color` asks for, before it is weighed against the page.
QColor asked_message_ink(std::string_view message_color, const Palette& palette) {
  const QColor& text = palette.background.base.text;
  if (message_color == "weak") {
    return dim_ink(palette);
  }
  if (message_color == "strong") {
    // Half way to pure white or black, away from the page: a dark-palette red of 226 becomes
    // 240.5, rounded to 241.
    return mix(text, palette.is_dark ? QColor(255, 255, 255) : QColor(0, 0, 0), 0.5);
  }
  // The length is checked first, so the reads below, which go up to index 6, stay inside the
  // string.
  if (message_color.size() == 7 && message_color[0] == '#') {
    int value[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
      const int high = hex_digit(message_color[1 + 2 * i]);
      const int low = hex_digit(message_color[2 + 2 * i]);
      // One bad digit drops the whole colour, so a half-read value is never used.
      if (high < 0 || low < 0) {
        return text;
      }
      // For example "B2" gives 11 * 16 + 2 = 178.
      value[i] = high * 16 + low;
    }
    return {value[0], value[1], value[2]};
  }
  // "text", an empty setting and any unknown word end here.
  return text;
}

}  // namespace

// A colour that is too faint is replaced outright, not adjusted; a ratio of exactly least_contrast
// still passes. Yellow #ffff00 on the white page reaches only about 1.07 to 1, so the text colour
// is drawn instead. The same setting may pass on one palette and fail on the other.
QColor message_ink(std::string_view message_color, const Palette& palette) {
  const QColor asked = asked_message_ink(message_color, palette);
  return contrast_ratio(asked, palette.background.base.color) < least_contrast
             ? palette.background.base.text
             : asked;
}

std::optional<std::string> message_color_notice(std::string_view message_color,
                                                const Palette& palette) {
  // Weighs the ink asked for, not the result of message_ink, where a faint colour has already been
  // replaced. The ratio is cut down to a tenth for the notice, so 2.97 is shown as 2.9 and not as
  // a puzzling "3.0, less than 3".
  const double ratio =
      contrast_ratio(asked_message_ink(message_color, palette), palette.background.base.color);
  if (ratio >= least_contrast) {
    return std::nullopt;
  }
  // Only a "#rrggbb" value can get here: seven letters and digits, safe to quote.
  return fmt::format(
      "message_color \"{}\" is not used on the {} page: it stands out from it {:.1f} to 1, less "
      "than {:.0f} to 1; commit messages are drawn in the text colour",
      message_color, palette.is_dark ? "dark" : "light", std::floor(ratio * 10) / 10,
      least_contrast);
}

QColor color_of(Role role, const Palette& p) {
  switch (role) {
    case Role::Text:
      return p.background.base.text;
    case Role::Dim:
      return dim_ink(p);
    case Role::BackgroundBase:
      return p.background.base.color;
    case Role::BackgroundWeak:
      return p.background.weak.color;
    case Role::BackgroundStrong:
      return p.background.strong.color;
    case Role::BackgroundStrongText:
      return p.background.strong.text;
    case Role::PrimaryBase:
      return p.primary.base.color;
    case Role::PrimaryStrong:
      return p.primary.strong.color;
    case Role::SuccessBase:
      return p.success.base.color;
    case Role::SuccessWeak:
      return p.success.weak.color;
    case Role::SuccessWeakText:
      return p.success.weak.text;
    case Role::WarningBase:
      return p.warning.base.color;
    case Role::DangerBase:
      return p.danger.base.color;
  }
  // Every named role returns above; this covers a value outside the enumeration.
  return p.background.base.text;
}

ContainerStyle framed_style(const QColor& fill, const QColor& edge) {
  return {fill, edge, 4, std::nullopt};
}
ContainerStyle chip_style(const QColor& fill) { return {fill, std::nullopt, 4, std::nullopt}; }
// An alpha of 179 out of 255 is about 0.7. The fill must stay set, because Sheet::paintEvent
// dereferences it without a check.
ContainerStyle backdrop_style() { return {QColor(0, 0, 0, 179), std::nullopt, 0, std::nullopt}; }

MeterStyle read_meter_style(const QColor& track, const QColor& bar) { return {track, bar}; }

ButtonPaint button_paint(ButtonKind kind, ButtonStatus status, const Palette& palette) {
  if (kind == ButtonKind::Text) {
    const QColor& text = palette.background.base.text;
    // Text buttons have no fill in any status, and each of the four statuses returns here, so the
    // family colours below serve the other two kinds only.
    switch (status) {
      case ButtonStatus::Hovered:
        return {std::nullopt, with_alpha(text, 0.8), 0};
      case ButtonStatus::Disabled:
        return {std::nullopt, with_alpha(text, 0.5), 0};
      case ButtonStatus::Active:
      case ButtonStatus::Pressed:
        return {std::nullopt, text, 0};
    }
  }
  const Family& family = kind == ButtonKind::Primary ? palette.primary : palette.secondary;
  switch (status) {
    case ButtonStatus::Hovered:
      // Hovering changes the fill alone; the label keeps the ink of the base pair.
      return {family.strong.color, family.base.text, 2};
    case ButtonStatus::Disabled:
      return {with_alpha(family.base.color, 0.5), with_alpha(family.base.text, 0.5), 2};
    case ButtonStatus::Active:
    case ButtonStatus::Pressed:
      break;
  }
  return {family.base.color, family.base.text, 2};
}

QPalette qt_palette(const Palette& p) {
  QPalette q;
  const QColor& b = p.background.base.color;
  const QColor& t = p.background.base.text;
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // Only the three text inks below fade in the disabled group; fills and highlights are the same
    // in all groups.
    const double fade = group == QPalette::Disabled ? 0.5 : 1.0;
    q.setColor(group, QPalette::Window, b);
    // Stock boxes (a check box's square, a combo box's list) a step off the page.
    q.setColor(group, QPalette::Base, p.background.weak.color);
    q.setColor(group, QPalette::AlternateBase, p.background.weak.color);
    q.setColor(group, QPalette::WindowText, with_alpha(t, fade));
    q.setColor(group, QPalette::Text, with_alpha(t, fade));
    q.setColor(group, QPalette::ButtonText, with_alpha(t, fade));
    q.setColor(group, QPalette::Button, p.background.weak.color);
    q.setColor(group, QPalette::PlaceholderText, dim_ink(p));
    q.setColor(group, QPalette::Highlight, p.primary.base.color);
    q.setColor(group, QPalette::HighlightedText, p.primary.base.text);
    q.setColor(group, QPalette::ToolTipBase, p.background.weak.color);
    q.setColor(group, QPalette::ToolTipText, t);
    q.setColor(group, QPalette::Link, p.primary.base.color);
    q.setColor(group, QPalette::Mid, p.background.strong.color);
    q.setColor(group, QPalette::Dark, p.background.strong.color);
    q.setColor(group, QPalette::Light, b);
    q.setColor(group, QPalette::Midlight, p.background.weak.color);
  }
  return q;
}

QString style_sheet(const Palette& p, double scale) {
  const auto px = [scale](double v) {
    // Rounds to whole pixels but never below 1, so a size does not vanish at a small scale: 2 at
    // 0.2 is 0.4, which would round to 0.
    return QString::number(std::max(1L, std::lround(v * scale)));
  };
  const QString strong = css(p.background.strong.color);
  // The nine-argument arg() fills the nine lowest placeholders in one pass and leaves %10 to the
  // second call. Arguments go by the rank of the numbers present, so dropping one placeholder from
  // the text shifts every later argument. Borders are a fixed 1px and do not follow the scale.
  return QStringLiteral(
             "QScrollArea { border: none; background: transparent; }\n"
             "QScrollBar:vertical { width: %1px; background: transparent; margin: 0; border: none; "
             "}\n"
             "QScrollBar:horizontal { height: %1px; background: transparent; margin: 0; border: "
             "none; }\n"
             "QScrollBar::handle { background: %2; border-radius: %3px; min-height: %4px; "
             "min-width: %4px; }\n"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }\n"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }\n"
             // No `color`: the palette's text and placeholder inks apply, where a style sheet's
             // colour would draw a placeholder like typed text.
             "QTextEdit, QPlainTextEdit, QLineEdit { background: %5; border: 1px solid %2;"
             " border-radius: %7px; selection-background-color: %8; selection-color: %9; }\n"
             // The input with the keyboard is ringed in the primary ink; the ring takes the
             // edge's place, so nothing inside moves when the keyboard comes and goes.
             "QTextEdit:focus, QPlainTextEdit:focus, QLineEdit:focus { border-color: %8; }\n"
             "QToolTip { background: %10; color: %6; border: 1px solid %2; }\n")
      .arg(px(10), strong, px(5), px(20), css(p.background.base.color), css(p.background.base.text),
           px(2), css(p.primary.base.color), css(p.primary.base.text))
      .arg(css(p.background.weak.color));
}

}  // namespace drevik::palette
