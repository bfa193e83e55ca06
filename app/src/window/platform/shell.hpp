#pragma once

// The window's place on the desktop: platform and display, fonts, icon, decorations and signals.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

class QApplication;
class QIcon;
class QWindow;

namespace drevik::window {

/// The display variables that decide which platform the window opens on; an empty variable
/// counts as unset.
struct DisplayEnvironment {
  std::optional<std::string> qt_qpa_platform;
  std::optional<std::string> wayland_display;
  std::optional<std::string> wayland_socket;
  std::optional<std::string> display;
  /// QT_XCB_GL_INTEGRATION: the person's choice of Qt's OpenGL integration under X.
  std::optional<std::string> qt_xcb_gl_integration;

  /// The variables of this process.
  [[nodiscard]] static DisplayEnvironment of_process();
};

/// The platform list to hand Qt with -platform: none when QT_QPA_PLATFORM is set (Qt reads it
/// itself), "wayland;xcb" on a Wayland desktop, "xcb" with an X display that answers; an
/// error when there is no display to open a window on.
[[nodiscard]] Result<std::optional<std::string>> choose_platform(const DisplayEnvironment& env);

/// Whether the X server named by `display` takes a connection.
[[nodiscard]] Result<void> check_x11_display(const std::string& display);

/// The arguments Qt is built with: the program name, the platform list when there is one, and
/// the instance name that makes the X11 class "drevik", "drevik".
[[nodiscard]] std::vector<std::string> qt_arguments(const std::optional<std::string>& platform);

/// The Qt application and the argument vector it keeps pointers into.
class Application {
 public:
  /// Builds the application on the platform `choose_platform` picked: names, high-DPI scaling,
  /// the number locale, the carried fonts, the default font and the windows' icon. A fatal Qt
  /// message while it is built ends the process as a window that could not open does (status 1).
  [[nodiscard]] static Result<std::unique_ptr<Application>> open(const DisplayEnvironment& env);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  [[nodiscard]] QApplication& qt() { return *app_; }

 private:
  Application() = default;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
  int argc_ = 0;
  std::unique_ptr<QApplication> app_;
};

/// Routes Qt's messages to the log ("qt: {}"); a fatal one while the application is being built
/// is reported as the window failing to open, and the process ends with status 1.
void install_qt_message_handler();

/// Registers the two carried Liberation Mono faces, Regular then Bold; false when Qt refused one.
bool register_fonts();

/// The family of the default font: "Fira Sans" when the system has it, else "Liberation Sans".
[[nodiscard]] std::string default_font_family();

/// The name of the program's icon in the desktop's icon theme, as drevik.desktop names it.
inline constexpr std::string_view icon_name = "drevik";

/// The program's icon: the icon theme's "drevik" where the desktop has it installed, else the
/// one the program carries, drawn at 48, 128 and 256 pixels.
[[nodiscard]] QIcon window_icon();

/// The family name of the carried monospaced faces.
inline constexpr std::string_view mono_family = "Liberation Mono";

/// Tells an X11 window manager to draw the window's decorations dark or light
/// (`_GTK_THEME_VARIANT`); does nothing on other platforms.
void set_decoration_variant(QWindow& window, bool dark);

/// How long ago the display server stamped an input event with `event_time` (its own clock, in
/// milliseconds), read from the server's clock now over a connection of our own: the time a key
/// waited before the window took it. None off X11, or when the server cannot be asked.
[[nodiscard]] std::optional<std::chrono::milliseconds> since_server_time(unsigned long event_time);

/// Whether a message of Qt's says that the connection to the display server was lost, after
/// which Qt ends the process.
[[nodiscard]] bool is_lost_connection(std::string_view message);

/// While it lives, SIGINT, SIGTERM and SIGHUP no longer end the process: the handler writes the
/// signal's number into a pipe that the event loop watches, and `on_signal` is called there
/// with it. The dispositions it found are restored when it goes.
class SignalWatch {
 public:
  explicit SignalWatch(std::function<void(int signal)> on_signal);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

/// Ends the toolkit's event loop when it runs; before it runs Qt would drop the quit, so the
/// caller of the loop must not start it then.
void end_event_loop();

/// The reason no window of this run can be seen (a platform that draws into memory, a display
/// without a screen), or none.
[[nodiscard]] std::optional<std::string> unseen_window_reason();

/// Writes "the window is on screen" to the log the first time it is called in the process.
void log_window_on_screen();

}  // namespace drevik::window
