#include "window/shell.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>
#include <QWindow>

#include "window/qt_app.hpp"

namespace drevik::window {
namespace {

TEST(Platform, ChoiceFollowsTheDisplayVariables) {
  struct Case {
    const char* what;
    DisplayEnvironment env;
    std::optional<std::string> platform;
    std::string error;
  } cases[] = {
      {"QT_QPA_PLATFORM is kept", {.qt_qpa_platform = "offscreen", .display = ":97"}, std::nullopt, ""},
      {"wayland first", {.wayland_display = "wayland-0", .display = ":97"}, "wayland;xcb", ""},
      {"a wayland socket", {.wayland_socket = "3"}, "wayland;xcb", ""},
      {"a dead X display", {.display = ":97"}, std::nullopt, "cannot connect to the X display :97"},
      {"nothing", {}, std::nullopt,
       "there is no display to open it on (neither WAYLAND_DISPLAY nor DISPLAY is set)"},
  };
  for (const auto& c : cases) {
    const auto chosen = choose_platform(c.env);
    if (c.error.empty()) {
      ASSERT_TRUE(chosen) << c.what << ": " << chosen.error().one_line();
      EXPECT_EQ(*chosen, c.platform) << c.what;
      EXPECT_EQ(qt_arguments(*chosen).back(), "drevik") << c.what;
    } else {
      ASSERT_FALSE(chosen) << c.what;
      EXPECT_EQ(chosen.error().one_line(), c.error) << c.what;
    }
  }
  EXPECT_EQ(qt_arguments("xcb"), (std::vector<std::string>{"drevik", "-platform", "xcb", "-name", "drevik"}));
  EXPECT_EQ(qt_arguments(std::nullopt), (std::vector<std::string>{"drevik", "-name", "drevik"}));
}

TEST(Title, NamesTheFolderProfileAndRevset) {
  const struct {
    const char* root;
    const char* folder;
  } folders[] = {{"/", "/"}, {"/home/me/work", "work"}, {"/home/me/work/", "work"},
                 {"/home/me/work/.", "work"}, {"/home/me/w\xff", "w\xef\xbf\xbd"}, {"..", ".."}};
  for (const auto& f : folders) {
    EXPECT_EQ(folder_name(f.root), f.folder) << f.root;
  }
  EXPECT_EQ(window_title("work", "jj", "…"), "drevik 0.2.9 · work · jj · …");
  EXPECT_EQ(escape_title("a [*] b [*]"), "a [*][*] b [*][*]");
}

TEST(Title, AMarkInTheTitleIsShownAsWritten) {
  test::qt_app();
  QWidget widget;
  widget.setWindowTitle(QString::fromStdString(escape_title("drevik · x[*] · git · @")));
  widget.show();
  ASSERT_NE(widget.windowHandle(), nullptr);
  EXPECT_EQ(widget.windowHandle()->title().toStdString(), "drevik · x[*] · git · @");
}

TEST(Fonts, TheCarriedFacesRegister) {
  test::qt_app();
  EXPECT_TRUE(register_fonts());
  const QFontDatabase fonts;
  EXPECT_TRUE(fonts.families().contains(QString::fromLatin1(mono_family.data(), mono_family.size())));
  EXPECT_TRUE(fonts.styles(QStringLiteral("Liberation Mono")).contains(QStringLiteral("Bold")));
}

// Each runs in a child of its own: one process can build QApplication once.
class ApplicationOpen : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ApplicationOpen, SetsNamesAndTheNumberLocale) {
  EXPECT_EXIT(
      {
        ::setenv("LC_ALL", "C.UTF-8", 1);
        auto app = Application::open({.qt_qpa_platform = "offscreen"});
        const bool named = app && QCoreApplication::applicationName() == QStringLiteral("drevik") &&
                           QGuiApplication::desktopFileName() == QStringLiteral("drevik");
        const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
        const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
        std::exit(named && numeric == "C" && ctype == "C.UTF-8" ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ApplicationOpen, FailsWithoutADisplayAndOnAPlatformQtCannotLoad) {
  EXPECT_EXIT(
      {
        auto app = Application::open({});
        std::exit(!app && app.error().one_line() ==
                              "could not open the review window: there is no display to open it on "
                              "(neither WAYLAND_DISPLAY nor DISPLAY is set)"
                      ? 0
                      : 3);
      },
      ::testing::ExitedWithCode(0), "");
  // Qt's own fatal message ends the run as a window that could not open, not with an abort.
  EXPECT_EXIT(
      {
        ::setenv("QT_QPA_PLATFORM", "nonesuch", 1);
        ::setenv("QT_QPA_PLATFORM_PLUGIN_PATH", "/nonexistent", 1);
        (void)Application::open({.qt_qpa_platform = "nonesuch"});
        std::exit(3);
      },
      ::testing::ExitedWithCode(1), "Error: could not open the review window: This application failed to start");
}

}  // namespace
}  // namespace drevik::window
