#include "window/kit/palette.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include <string>

#include "window/qt_app.hpp"

namespace drevik::palette {
namespace {

void expect_color(const QColor& got, const QColor& want, const std::string& what) {
  EXPECT_NEAR(got.redF(), want.redF(), 0.5 / 255) << what;
  EXPECT_NEAR(got.greenF(), want.greenF(), 0.5 / 255) << what;
  EXPECT_NEAR(got.blueF(), want.blueF(), 0.5 / 255) << what;
  EXPECT_NEAR(got.alphaF(), want.alphaF(), 0.5 / 255) << what;
}

TEST(Palette, FamiliesAreMixedFromTheTable) {
  const Palette& light = light_palette();
  const QColor b(0xFF, 0xFF, 0xFF);
  const QColor t(0x1F, 0x23, 0x28);
  EXPECT_FALSE(light.is_dark);
  EXPECT_TRUE(dark_palette().is_dark);
  expect_color(light.background.base.color, b, "B");
  expect_color(light.background.base.text, t, "T");
  expect_color(light.background.weak.color, mix(b, t, 0.06), "background.weak");
  expect_color(light.background.strong.color, mix(b, t, 0.18), "background.strong");
  expect_color(light.background.strong.text, t, "background.strong.text");
  const QColor primary(0x2F, 0x6F, 0xDB);
  expect_color(light.primary.base.color, primary, "primary.base");
  expect_color(light.primary.weak.color, mix(b, primary, 0.22), "primary.weak");
  expect_color(light.primary.strong.color, mix(primary, t, 0.35), "primary.strong");
  expect_color(dark_palette().danger.base.color, QColor(0xEF, 0x6A, 0x64), "dark danger");
  expect_color(mix(QColor(0, 0, 0), QColor(255, 255, 255), 0.5), QColor(128, 128, 128), "mix");
  EXPECT_NEAR(contrast_ratio(QColor(0, 0, 0), QColor(255, 255, 255)), 21.0, 1e-6);
}

TEST(Palette, EveryTextIsTheBetterOfBackgroundAndText) {
  for (const Palette* p : {&light_palette(), &dark_palette()}) {
    const QColor& b = p->background.base.color;
    const QColor& t = p->background.base.text;
    for (const Family* f : {&p->primary, &p->secondary, &p->success, &p->warning, &p->danger}) {
      for (const Pair* pair : {&f->base, &f->weak, &f->strong}) {
        ASSERT_TRUE(pair->text == b || pair->text == t) << pair->color.name().toStdString();
        const QColor& other = pair->text == b ? t : b;
        EXPECT_GE(contrast_ratio(pair->color, pair->text), contrast_ratio(pair->color, other))
            << pair->color.name().toStdString();
      }
    }
  }
  // The weak strengths are pale on white: dark text; the light primary is dark enough for white.
  EXPECT_EQ(light_palette().success.weak.text, light_palette().background.base.text);
  EXPECT_EQ(light_palette().primary.base.text, light_palette().background.base.color);
}

TEST(Palette, MessageInk) {
  // A burnt orange that stands out from both pages.
  const QColor orange = QColor::fromRgbF(192.0 / 255.0, 96.0 / 255.0, 0.0, 1.0);
  for (const Palette* p : {&light_palette(), &dark_palette()}) {
    const QColor& text = p->background.base.text;
    struct Case {
      const char* value;
      QColor want;
    };
    const Case cases[] = {
        {"#c06000", orange}, {"#C06000", orange},   {"#c06000", orange},
        {"c06000", text},    // no "#"
        {"#c0600", text},    // six bytes
        {"#c060000", text},  // eight bytes
        {"#gg6000", text},   // not hexadecimal
        {"#+06000", text},   {"text", text},        {"Weak", text},
        {"", text},          {"weak", dim_ink(*p)},
    };
    for (const auto& c : cases) {
      expect_color(message_ink(c.value, *p), c.want,
                   std::string(c.value) + (p->is_dark ? " dark" : " light"));
    }
    expect_color(dim_ink(*p), mix(text, p->background.base.color, 0.4), "dim");
  }
  // "strong" goes past the text colour: lighter on dark, darker on light.
  EXPECT_GT(message_ink("strong", dark_palette()).lightnessF(),
            dark_palette().background.base.text.lightnessF());
  EXPECT_LT(message_ink("strong", light_palette()).lightnessF(),
            light_palette().background.base.text.lightnessF());
}

// A colour from the configuration is only used where it can be read: on its page, at 3:1 at the
// least. Below that the text ink draws it, and the notice says which colour and why.
TEST(Palette, AMessageColourThatDoesNotStandOutFromThePageIsNotUsed) {
  struct Case {
    const char* value;
    bool dark;
    bool used;
  };
  const Case cases[] = {
      {"#ffffff", false, false},  // the light page itself
      {"#FEFEFE", false, false},  // one step off it
      {"#ff8000", false, false},  // bright orange: 2.5 to 1 on white
      {"#ff8000", true, true},    // and 6.4 to 1 on the dark page
      {"#1d1f23", true, false},   // the dark page itself
      {"#000000", true, false},   // black on the dark page
      {"#000000", false, true},   // and on the light one
      {"#ffffff", true, true},    // white on the dark page
      {"#767676", false, true},   // 4.5 to 1 on white: used
      {"#a0a0a0", false, false},  // 2.6 to 1 on white
  };
  for (const Case& c : cases) {
    const Palette& p = palette_for(c.dark);
    const std::string what = std::string(c.value) + (c.dark ? " dark" : " light");
    const QColor ink = message_ink(c.value, p);
    EXPECT_EQ(ink != p.background.base.text, c.used) << what;
    EXPECT_GE(contrast_ratio(ink, p.background.base.color), least_contrast) << what;
    EXPECT_EQ(message_color_notice(c.value, p).has_value(), !c.used) << what;
  }
  EXPECT_EQ(message_color_notice("#ffffff", light_palette()),
            "message_color \"#ffffff\" is not used on the light page: it stands out from it 1.0 "
            "to 1, less than 3 to 1; commit messages are drawn in the text colour");
  // The roles are the palette's own and always read.
  for (const char* role : {"text", "strong", "weak", "Weak", "#zzzzzz"}) {
    EXPECT_FALSE(message_color_notice(role, light_palette())) << role;
    EXPECT_FALSE(message_color_notice(role, dark_palette())) << role;
  }
}

TEST(Palette, ButtonsByStatus) {
  const Palette& p = light_palette();
  const auto hovered_text = button_paint(ButtonKind::Text, ButtonStatus::Hovered, p);
  EXPECT_FALSE(hovered_text.background.has_value());
  EXPECT_NEAR(hovered_text.text.alphaF(), 0.8, 1e-2);
  EXPECT_NEAR(button_paint(ButtonKind::Text, ButtonStatus::Disabled, p).text.alphaF(), 0.5, 1e-2);
  EXPECT_EQ(button_paint(ButtonKind::Primary, ButtonStatus::Hovered, p).background,
            p.primary.strong.color);
  EXPECT_EQ(button_paint(ButtonKind::Secondary, ButtonStatus::Pressed, p).background,
            p.secondary.base.color);
  const auto disabled = button_paint(ButtonKind::Primary, ButtonStatus::Disabled, p);
  EXPECT_NEAR(disabled.background->alphaF(), 0.5, 1e-2);
  EXPECT_EQ(disabled.radius, 2);
  EXPECT_EQ(backdrop_style().background->alpha(), 179);
}

TEST(Palette, StockWidgetsFollowTheTheme) {
  for (const Palette* p : {&light_palette(), &dark_palette()}) {
    const QPalette q = qt_palette(*p);
    EXPECT_EQ(q.color(QPalette::Active, QPalette::Window), p->background.base.color);
    EXPECT_EQ(q.color(QPalette::Active, QPalette::Text), p->background.base.text);
    const QString sheet = style_sheet(*p, 2.0);
    EXPECT_TRUE(sheet.contains(p->background.strong.color.name())) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("width: 20px"))) << sheet.toStdString();
  }
}

// The text input with the keyboard is ringed in the theme's primary ink, in both appearances;
// the others keep the plain edge.
TEST(Palette, TheInputWithTheKeyboardShowsARing) {
  (void)test::qt_app();
  for (const Palette* p : {&light_palette(), &dark_palette()}) {
    QWidget top;
    top.setPalette(qt_palette(*p));
    top.setStyleSheet(style_sheet(*p, 1.0));
    auto* layout = new QVBoxLayout(&top);
    auto* first = new QLineEdit;
    auto* second = new QTextEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    top.resize(200, 160);
    top.show();
    QApplication::setActiveWindow(&top);
    const auto edge_of = [](QWidget* widget) {
      return widget->grab().toImage().pixelColor(widget->width() / 2, 0);
    };
    for (QWidget* focused : {static_cast<QWidget*>(first), static_cast<QWidget*>(second)}) {
      focused->setFocus();
      QApplication::processEvents();
      ASSERT_TRUE(focused->hasFocus());
      QWidget* other = focused == first ? static_cast<QWidget*>(second) : first;
      EXPECT_EQ(edge_of(focused), p->primary.base.color);
      EXPECT_EQ(edge_of(other), p->background.strong.color);
    }
  }
}

}  // namespace
}  // namespace drevik::palette
