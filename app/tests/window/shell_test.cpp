/*
 * Tests how the program meets the desktop: the choice of a Qt platform, the opening of the
 * application, its title, fonts and icon, and Qt's messages about a lost display. Tests of
 * Application::open run it in the child process of a death test, where the exit code carries the
 * result: a passing run ends with 0, or with 1 where opening is meant to fail fatally, and higher
 * codes tell which check went wrong. The tests that change the icon theme, Qt's message handler or
 * the display variable shared with a child put them back, since other tests share the process.
 */
#include "window/platform/shell.hpp"
#include "window/model/title.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include "render/highlight.hpp"
#include "support/temp_dir.hpp"
#include "window/qt_app.hpp"
#include "window/xvfb.hpp"

namespace drevik::window {
namespace {

TEST(Platform, ChoiceFollowsTheDisplayVariables) {
  // A display the test holds dead: no server can answer on it.
  const test::DeadDisplay dead;
  ASSERT_FALSE(dead.display().empty());
  // An empty error means that the choice must succeed. An empty platform then leaves the choice to
  // Qt. The dead display is set in the first two rows as well, which shows that it is no obstacle
  // when QT_QPA_PLATFORM or Wayland comes first; the list "wayland;xcb" lets Qt fall back to X.
  struct Case {
    const char* what;
    DisplayEnvironment env;
    std::optional<std::string> platform;
    std::string error;
  } cases[] = {
      {"QT_QPA_PLATFORM is kept",
       {.qt_qpa_platform = "offscreen", .display = dead.display()},
       std::nullopt,
       ""},
      {"wayland first",
       {.wayland_display = "wayland-0", .display = dead.display()},
       "wayland;xcb",
       ""},
      {"a wayland socket", {.wayland_socket = "3"}, "wayland;xcb", ""},
      {"a dead X display",
       {.display = dead.display()},
       std::nullopt,
       "cannot connect to the X display " + dead.display()},
      {"nothing",
       {},
       std::nullopt,
       "there is no display to open it on (neither WAYLAND_DISPLAY nor DISPLAY is set)"},
  };
  for (const auto& c : cases) {
    const auto chosen = choose_platform(c.env);
    if (c.error.empty()) {
      // A fatal check, because the next lines read the value and there is none after a failure.
      ASSERT_TRUE(chosen) << c.what << ": " << chosen.error().one_line();
      EXPECT_EQ(*chosen, c.platform) << c.what;
      EXPECT_EQ(qt_arguments(*chosen).back(), "drevik") << c.what;
    } else {
      ASSERT_FALSE(chosen) << c.what;
      EXPECT_EQ(chosen.error().one_line(), c.error) << c.what;
    }
  }
  // The program's name comes first, as in any argv, and -platform is present only when one was
  // chosen. The -name pair gives the X window class that the X server test reads back.
  EXPECT_EQ(qt_arguments("xcb"),
            (std::vector<std::string>{"drevik", "-platform", "xcb", "-name", "drevik"}));
  EXPECT_EQ(qt_arguments(std::nullopt), (std::vector<std::string>{"drevik", "-name", "drevik"}));
}

// A trailing slash or "/." is passed over, so both give "work", while the root and ".." stand for
// themselves. The byte FF is not valid UTF-8 and becomes the replacement character, EF BF BD.
TEST(Title, NamesTheFolderProfileAndRevset) {
  const struct {
    const char* root;
    const char* folder;
  } folders[] = {{"/", "/"},
                 {"/home/me/work", "work"},
                 {"/home/me/work/", "work"},
                 {"/home/me/work/.", "work"},
                 {"/home/me/w\xff", "w\xef\xbf\xbd"},
                 {"..", ".."}};
  for (const auto& f : folders) {
    EXPECT_EQ(folder_name(f.root), f.folder) << f.root;
  }
  EXPECT_EQ(window_title("work", "jj", "…"), "drevik " DREVIK_VERSION " · work · jj · …");
  // Qt reads "[*]" in a window title as the place for its modified mark and leaves it out while
  // nothing is modified. Doubling it is Qt's way to write it literally.
  EXPECT_EQ(escape_title("a [*] b [*]"), "a [*][*] b [*][*]");
}

TEST(Title, AMarkInTheTitleIsShownAsWritten) {
  test::qt_app();
  QWidget widget;
  widget.setWindowTitle(QString::fromStdString(escape_title("drevik · x[*] · git · @")));
  // The native window is made by show(); before that windowHandle() is null. Its title is the one
  // after Qt has dealt with the marks.
  widget.show();
  ASSERT_NE(widget.windowHandle(), nullptr);
  EXPECT_EQ(widget.windowHandle()->title().toStdString(), "drevik · x[*] · git · @");
}

TEST(Fonts, TheCarriedFacesRegister) {
  test::qt_app();
  EXPECT_TRUE(register_fonts());
  const QFontDatabase fonts;
  EXPECT_TRUE(
      fonts.families().contains(QString::fromLatin1(mono_family.data(), mono_family.size())));
  EXPECT_TRUE(fonts.styles(QStringLiteral("Liberation Mono")).contains(QStringLiteral("Bold")));
}

// A face the machine has and the window does not carry (a fallback for CJK or emoji) would change
// what the layout tests measure, so the tests see none: only the carried faces and the interface
// face, whatever is installed, and Qt's generic names standing for them.
TEST(Fonts, TheTestsSeeOnlyTheCarriedFacesAndTheInterfaceFace) {
  test::qt_app();
  ASSERT_TRUE(register_fonts());
  QStringList families = QFontDatabase().families();
  for (const char* generic : {"Monospace", "Sans Serif", "Serif"}) {
    // Qt may list its generic names beside the real families, and they are no faces of their own.
    families.removeAll(QString::fromLatin1(generic));
  }
  // Sorting makes the joined text independent of the order in which the fonts were registered.
  families.sort();
  EXPECT_EQ(families.join(QStringLiteral(", ")).toStdString(), "Liberation Mono, Liberation Sans");
  EXPECT_EQ(default_font_family(), "Liberation Sans");
  // The toolkit's default, which the window's kit takes its interface face from in the tests.
  EXPECT_EQ(QGuiApplication::font().family().toStdString(), "Liberation Sans");
  // QFontInfo reports the face that was matched, where QFont would just repeat the name asked for.
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Sans Serif"))).family().toStdString(),
            "Liberation Sans");
  EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Monospace"))).family().toStdString(),
            "Liberation Mono");
}

// The desktop theme's icon where one is installed, else the carried one: three sizes of the
// icon that drevik.svg draws (a red removed line, a green tick in its corner).
TEST(Icon, TheThemesIconElseTheCarriedOne) {
  (void)test::qt_app();
  // The theme settings belong to the whole process, so they are kept here and set back at the end.
  const QStringList paths = QIcon::themeSearchPaths();
  const QString theme = QIcon::themeName();
  test::TempDir themes;
  // The folder is still empty, so no theme can supply an icon and the carried one has to be used.
  QIcon::setThemeSearchPaths({QString::fromStdString(themes.path().string())});
  QIcon::setThemeName(QStringLiteral("hicolor"));
  // Takes a point on the drawing's grid of 128 and scales it to the image. In a 48 pixel image
  // (28, 32) becomes 10.5 and 12, so pixel (10, 12) is read. The image's own size is used because
  // a scaled screen can give more pixels than were asked for.
  const auto colour_at = [](const QIcon& icon, double x, double y) {
    const QImage image = icon.pixmap(QSize(48, 48)).toImage();
    return image.pixelColor(static_cast<int>(x * image.width() / 128),
                            static_cast<int>(y * image.height() / 128));
  };

  const QIcon carried = window_icon();
  EXPECT_EQ(carried.availableSizes(), (QList<QSize>{{48, 48}, {128, 128}, {256, 256}}));
  const QColor removed = colour_at(carried, 28, 32);
  // Bounds instead of an exact colour, since shrinking the icon blends neighbouring pixels.
  EXPECT_TRUE(removed.red() > 180 && removed.green() < 120) << removed.name().toStdString();
  const QColor tick = colour_at(carried, 92, 106);
  EXPECT_TRUE(tick.green() > 140 && tick.red() < 90) << tick.name().toStdString();

  // Builds the smallest theme that can hold the icon: an index naming one 48 pixel folder, and a
  // plain blue picture that cannot be mistaken for the carried icon.
  themes.write("hicolor/index.theme",
               "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\n"
               "Type=Fixed\n");
  std::filesystem::create_directories(themes.path() / "hicolor/48x48/apps");
  QImage blue(48, 48, QImage::Format_ARGB32);
  blue.fill(QColor(0, 0, 255));
  ASSERT_TRUE(blue.save(
      QString::fromStdString((themes.path() / "hicolor/48x48/apps/drevik.png").string())));
  // The path is the same as before, but setting it makes Qt forget what it found while the folder
  // was empty.
  QIcon::setThemeSearchPaths({QString::fromStdString(themes.path().string())});
  EXPECT_EQ(colour_at(window_icon(), 64, 64), QColor(0, 0, 255));

  QIcon::setThemeSearchPaths(paths);
  QIcon::setThemeName(theme);
}

// Each runs in a child of its own: one process can build QApplication once.
class ApplicationOpen : public ::testing::Test {
 protected:
  // In this style the child starts the test program anew instead of going on from a fork, so it
  // has neither the parent's application nor its threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ApplicationOpen, SetsNamesAndTheNumberLocale) {
  // LC_ALL asks for C.UTF-8 in all categories. Opening must leave the character type at that and
  // set numbers to "C", where the decimal sign is a dot.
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
  // The first child gets an error back and compares its text. The second is ended by Qt from
  // within open(), so its own exit with 3 is reached only if that fatal message did not end the
  // process.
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
      ::testing::ExitedWithCode(1),
      "Error: could not open the review window: This application failed to start");
}

TEST_F(ApplicationOpen, OnAnXServer) {
  // The child of the death test runs this body again: it takes the parent's server.
  std::optional<test::Xvfb> server;
  // The variable carries the display's name to the child. The parent finds it unset and starts the
  // server; the child finds it set and starts none.
  if (std::getenv("DREVIK_TEST_DISPLAY") == nullptr) {
    server.emplace();
    ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
    EXPECT_TRUE(check_x11_display(server->display()));
    ::setenv("DREVIK_TEST_DISPLAY", server->display().c_str(), 1);
  }
  const std::string display = std::getenv("DREVIK_TEST_DISPLAY");
  // The variables are set before of_process() reads them, and the two removed ones would otherwise
  // win over the X display. Exit code 3 means that the application did not open, 4 a wrong
  // platform or window property, and 5 wrong icon sizes.
  EXPECT_EXIT(
      {
        ::setenv("DISPLAY", display.c_str(), 1);
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("WAYLAND_DISPLAY");
        auto app = Application::open(DisplayEnvironment::of_process());
        if (!app) {
          std::fprintf(stderr, "%s\n", app.error().one_line().c_str());
          std::exit(3);
        }
        QWidget widget;
        widget.show();
        QCoreApplication::processEvents();
        set_decoration_variant(*widget.windowHandle(), true);
        const auto props = process::run({.argv = {"xprop", "-id", std::to_string(widget.winId()),
                                                  "WM_CLASS", "_GTK_THEME_VARIANT"},
                                         .timeout = std::chrono::seconds(20)});
        const std::string expected =
            "WM_CLASS(STRING) = \"drevik\", \"drevik\"\n_GTK_THEME_VARIANT(UTF8_STRING) = "
            "\"dark\"\n";
        if (QGuiApplication::platformName() != QStringLiteral("xcb") || !props ||
            props->stdout_bytes != expected) {
          std::fprintf(stderr, "%s\n", props ? props->stdout_bytes.c_str() : "no xprop");
          std::exit(4);
        }
        // The window manager is handed the program's icon at each size it is drawn at: the
        // property is width, height and that many pixels, one icon after another.
        const auto icon =
            process::run({.argv = {"xprop", "-id", std::to_string(widget.winId()), "-notype", "-f",
                                   "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"},
                          .timeout = std::chrono::seconds(20)});
        std::vector<unsigned long> values;
        const std::string_view text = icon ? std::string_view(icon->stdout_bytes) : "";
        for (std::size_t at = text.find('='); at < text.size(); at = text.find(',', at)) {
          // Moves from the equals sign or comma to the next digit. The number is read from there,
          // and the loop then looks for the following comma. Without an equals sign the loop does
          // not start and the list stays empty.
          at = text.find_first_of("0123456789", at);
          unsigned long value = 0;
          if (at == std::string_view::npos ||
              std::from_chars(text.data() + at, text.data() + text.size(), value).ec !=
                  std::errc{}) {
            break;
          }
          values.push_back(value);
        }
        std::string sizes;
        for (std::size_t at = 0; at + 1 < values.size(); at += 2 + values[at] * values[at + 1]) {
          // Each header is two numbers, and the pixels after it are skipped: the 48x48 icon takes
          // 2 + 2304 values, so the next header is at index 2306 and the one after the 128x128
          // icon at 18692.
          sizes += fmt::format("{}x{} ", values[at], values[at + 1]);
        }
        if (sizes != "48x48 128x128 256x256 ") {
          std::fprintf(stderr, "icons of %s\n", sizes.c_str());
          std::exit(5);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The process that started the server clears the variable, so a repeated run starts a server of
  // its own instead of using the name of one that has ended.
  if (server) {
    ::unsetenv("DREVIK_TEST_DISPLAY");
  }
}

// Qt takes for its main thread the first thread that uses it, and another once that one and its
// objects are gone: a highlighter made on a thread that then ends leaves the place to the thread
// that makes the application, its highlighting threads living on beside it.
TEST(HighlightThreads, LeaveQtsMainThreadToTheThreadThatMakesTheApplication) {
  // The question is which thread Qt takes as its main one, and an existing application has already
  // settled that.
  if (QCoreApplication::instance() != nullptr) GTEST_SKIP() << "an application is made already";
  // Declared outside the thread that fills it, so that the highlighter outlives that thread.
  std::unique_ptr<render::Highlighter> highlighter;
  std::thread([&] {
    highlighter = std::make_unique<render::Highlighter>("Dracula", 4000, render::LanguageTable{});
  }).join();
  const std::vector<std::filesystem::path> listed{"a.cpp"};
  // Sets the highlighting threads to work, and the wait makes sure that they have run before the
  // application is made.
  highlighter->warm_up(listed);
  render::wait_until_warm();
  // Static because a message handler is a plain function pointer, so the lambda cannot capture
  // anything.
  static std::vector<std::string> told;
  const QtMessageHandler before =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        told.push_back(text.toStdString());
      });
  // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both are
  // declared outside its block.
  int argc = 1;
  char name[] = "app_tests";
  char* argv[] = {name, nullptr};
  { const QCoreApplication app(argc, argv); }
  // The earlier handler returns before the checks, so their outcome cannot leave the collecting
  // one in place.
  qInstallMessageHandler(before);
  // Qt warns when the application is made on a thread other than the one it took as its main
  // thread; silence means that the place was free.
  EXPECT_THAT(told, ::testing::IsEmpty());
  // The highlighter still works after the application has come and gone: the one line of source
  // gives one line of result with more than one piece.
  EXPECT_THAT(highlighter->highlight_side(highlighter->snapshot(), "a.cpp", "int x;\n"),
              ::testing::ElementsAre(::testing::SizeIs(::testing::Gt(1U))));
}

// The display's loss is known only by Qt's wording, so several forms for X11 and Wayland have to
// match. An error about a single X request, such as BadWindow, leaves the connection standing and
// must not count.
TEST(Shell, QtsWordsForALostDisplayConnection) {
  EXPECT_TRUE(is_lost_connection("The X11 connection broke (error 1). Did the X11 server die?"));
  EXPECT_TRUE(is_lost_connection("The X11 connection broke: I/O error (code 1)"));
  EXPECT_TRUE(is_lost_connection("The Wayland connection broke. Did the Wayland compositor die?"));
  EXPECT_TRUE(
      is_lost_connection("The Wayland connection experienced a fatal error: Protocol error"));
  EXPECT_FALSE(is_lost_connection("QXcbConnection: XCB error: 3 (BadWindow)"));
  EXPECT_FALSE(is_lost_connection(""));
}

}  // namespace
}  // namespace drevik::window
