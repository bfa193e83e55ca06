/*
 * Brings up the Qt application and deals with the display server and the system where Qt does not.
 * `Application::open` chooses a platform from the environment, installs the message handler, sets
 * the attributes, builds `QApplication`, and only then registers fonts and the icon; that order
 * matters. The message handler logs what Qt says and ends the process with a report when the
 * display is lost or cannot be opened. `SignalWatch` carries signals through a pipe into the event
 * loop, where ordinary code may run. The decoration and clock helpers talk to the X server over
 * xcb connections of their own and do nothing on other platforms.
 */
#include "window/platform/shell.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QSize>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QWindow>

#include <fmt/format.h>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "log/log.hpp"
#include "window/model/start.hpp"

// At global scope, as Qt's resource initialisers must be called.
static void init_font_resources() { Q_INIT_RESOURCE(fonts); }
static void init_icon_resources() { Q_INIT_RESOURCE(icons); }

namespace drevik::window {
namespace {

// An empty variable counts as unset, so an empty `DISPLAY` leads to the "no display" error and not
// to an attempt to connect.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::string(value);
}

// Set while QApplication is being built: a fatal message then means the window cannot open.
std::atomic<bool> building{false};

std::string_view message_kind(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return "debug";
    case QtInfoMsg:
      return "info";
    case QtWarningMsg:
      return "warning";
    case QtCriticalMsg:
      return "critical";
    case QtFatalMsg:
      return "fatal";
  }
  return "message";
}

void on_qt_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  std::string message = text.toStdString();
  // Trailing newlines and spaces would break up the single log line.
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  // Judged by the text whatever the message's type, and before the fatal case below.
  if (is_lost_connection(message)) {
    // Qt ends the process once this returns; end as a window that cannot go on instead, with
    // what was stored so far kept.
    const Error error = window_open_error(message);
    // Log and standard error are written first, because `_exit` runs no destructors or exit
    // handlers.
    log::write_log_line("ended: " + error.one_line());
    write_stderr(fatal_report(error));
    ::_exit(1);
  }
  // A fatal message at any other time falls through to the log line, and Qt then aborts.
  if (type == QtFatalMsg && building.load()) {
    // Qt aborts once this returns; end as a window that could not open instead.
    const Error error = window_open_error(message);
    log::write_log_line("ended: " + error.one_line());
    write_stderr(fatal_report(error));
    ::_exit(1);
  }
  log::log_line("qt {}: {}", message_kind(type), message);
}

// The write end of the pipe of the live SignalWatch; -1 while there is none.
std::atomic<int> signal_pipe{-1};

extern "C" void on_watched_signal(int signal) {
  // `write` may change `errno`, and the interrupted code may be just about to read its own.
  const int saved = errno;
  const int fd = signal_pipe.load();
  if (fd >= 0) {
    // One byte holds the number: SIGTERM travels as 15. Only an atomic load and `write` happen
    // here, since a signal handler may not allocate, lock or log.
    const auto number = static_cast<unsigned char>(signal);
    (void)!::write(fd, &number, 1);
  }
  errno = saved;
}

// Sizes `Parts::previous` as well; the same index pairs a signal with its former action.
constexpr std::array<int, 3> watched_signals{SIGINT, SIGTERM, SIGHUP};

}  // namespace

bool is_lost_connection(std::string_view message) {
  return message.starts_with("The X11 connection broke") ||
         message.starts_with("The Wayland connection broke") ||
         message.starts_with("The Wayland connection experienced a fatal error");
}

struct SignalWatch::Parts {
  std::function<void(int)> on_signal;
  int read_end = -1;
  // Stays -1 when no pipe could be made, which tells the destructor that no handler was installed.
  int write_end = -1;
  std::unique_ptr<QSocketNotifier> notifier;
  std::array<struct sigaction, watched_signals.size()> previous{};
};

SignalWatch::SignalWatch(std::function<void(int signal)> on_signal)
    : parts_(std::make_unique<Parts>()) {
  parts_->on_signal = std::move(on_signal);
  int fds[2];
  // Non-blocking at both ends: the handler cannot hang on a full pipe, and the reading loop ends
  // when the pipe is empty. Close-on-exec keeps both ends out of programs started from here.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    log::log_line("signals end the window at once: no pipe for them ({})", errno_text(errno));
    return;
  }
  parts_->read_end = fds[0];
  parts_->write_end = fds[1];
  parts_->notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
  // The raw pointer holds because `parts_` keeps the object at one address and the notifier is
  // destroyed before the rest of it.
  QObject::connect(parts_->notifier.get(), &QSocketNotifier::activated, [parts = parts_.get()] {
    unsigned char number = 0;
    // Empties the pipe: two signals that came before the loop got here give two calls, in order.
    while (::read(parts->read_end, &number, 1) == 1) {
      parts->on_signal(number);
    }
  });
  // Set before the handlers are installed, so the first signal already finds the pipe. There is
  // one such number for the process, so only one watch may live at a time.
  signal_pipe.store(fds[1]);
  struct sigaction action {};
  action.sa_handler = on_watched_signal;
  // Restartable system calls cut short by a signal carry on instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < watched_signals.size(); ++i) {
    ::sigaction(watched_signals[i], &action, &parts_->previous[i]);
  }
}

SignalWatch::~SignalWatch() {
  if (parts_->write_end < 0) {
    return;
  }
  // The former actions come back first, then the number is withdrawn, and the ends are closed
  // last; otherwise a signal could write to a closed descriptor, or to one reused for something
  // else.
  for (std::size_t i = 0; i < watched_signals.size(); ++i) {
    ::sigaction(watched_signals[i], &parts_->previous[i], nullptr);
  }
  signal_pipe.store(-1);
  // The notifier must go before the descriptor it watches is closed.
  parts_->notifier.reset();
  ::close(parts_->read_end);
  ::close(parts_->write_end);
}

DisplayEnvironment DisplayEnvironment::of_process() {
  return {.qt_qpa_platform = variable("QT_QPA_PLATFORM"),
          .wayland_display = variable("WAYLAND_DISPLAY"),
          .wayland_socket = variable("WAYLAND_SOCKET"),
          .display = variable("DISPLAY"),
          .qt_xcb_gl_integration = variable("QT_XCB_GL_INTEGRATION")};
}

Result<std::optional<std::string>> choose_platform(const DisplayEnvironment& env) {
  // None means no `-platform` argument: Qt reads this variable itself.
  if (env.qt_qpa_platform) {
    return std::nullopt;
  }
  if (env.wayland_display || env.wayland_socket) {
    // Qt tries the list in order, so X11 is the fallback when Wayland cannot be used.
    return std::optional<std::string>("wayland;xcb");
  }
  if (env.display) {
    // Tried beforehand, so an unreachable display comes back as an ordinary error instead of a
    // fatal message from Qt.
    if (auto checked = check_x11_display(*env.display); !checked) {
      return std::unexpected(checked.error());
    }
    return std::optional<std::string>("xcb");
  }
  return fail("there is no display to open it on (neither WAYLAND_DISPLAY nor DISPLAY is set)");
}

Result<void> check_x11_display(const std::string& display) {
  // `xcb_connect` returns an object even on failure. The error is read before `xcb_disconnect`
  // frees it, and the disconnect is due in both cases.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const int error = xcb_connection_has_error(connection);
  xcb_disconnect(connection);
  if (error != 0) {
    return fail("cannot connect to the X display {}", lossy_utf8(display));
  }
  return {};
}

std::vector<std::string> qt_arguments(const std::optional<std::string>& platform) {
  // The first entry stands for the program's name. For "xcb" the whole is: drevik -platform xcb
  // -name drevik.
  std::vector<std::string> args{"drevik"};
  if (platform) {
    args.insert(args.end(), {"-platform", *platform});
  }
  args.insert(args.end(), {"-name", "drevik"});
  return args;
}

Result<std::unique_ptr<Application>> Application::open(const DisplayEnvironment& env) {
  auto platform = choose_platform(env);
  if (!platform) {
    return std::unexpected(window_open_error(platform.error().one_line()));
  }
  std::unique_ptr<Application> app(new Application());
  app->args_ = qt_arguments(*platform);
  // `QApplication` keeps referring to `argc_` and `argv_` for as long as it lives, so they sit in
  // the heap-held `Application`, and `args_` must not change once these pointers are taken.
  for (auto& arg : app->args_) {
    app->argv_.push_back(arg.data());
  }
  // The closing null is not counted: five arguments give an `argc_` of 5 and six entries.
  app->argv_.push_back(nullptr);
  app->argc_ = static_cast<int>(app->args_.size());

  // Installed before `QApplication` is built, so that messages from its constructor are caught.
  // The scaling and raster attributes below also have to be set by then.
  install_qt_message_handler();
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
  // Every widget draws with the raster engine, so the window starts without Qt's OpenGL
  // integration, whose loading is half of start-up; a person who names one gets it.
  if (!env.qt_xcb_gl_integration) {
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
  }
  QCoreApplication::setApplicationName(QStringLiteral("drevik"));
  QCoreApplication::setApplicationVersion(QStringLiteral(DREVIK_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("drevik"));
  building.store(true);
  app->app_ = std::make_unique<QApplication>(app->argc_, app->argv_.data());
  building.store(false);
  // Qt has just set the user's locale; numbers are never written through it.
  std::setlocale(LC_NUMERIC, "C");

  // The font database needs the application object, so this comes after it. A face that fails is
  // logged and the window still opens.
  if (!register_fonts()) {
    log::write_log_line("the carried Liberation Mono faces could not be registered");
  }
  QFont font(QString::fromStdString(default_font_family()));
  font.setPixelSize(16);
  QApplication::setFont(font);
  QApplication::setWindowIcon(window_icon());
  return app;
}

Application::~Application() = default;

void install_qt_message_handler() { qInstallMessageHandler(on_qt_message); }

std::string default_font_family() {
  const QFontDatabase fonts;
  if (fonts.families().contains(QStringLiteral("Fira Sans"))) {
    return "Fira Sans";
  }
  // Returned without looking it up; if it is missing, Qt picks a substitute.
  return "Liberation Sans";
}

void set_decoration_variant(QWindow& window, bool dark) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    return;
  }
  // A connection of our own: window properties can be set by any client of the server.
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) == 0) {
    auto atom = [&](std::string_view name) -> xcb_atom_t {
      const auto cookie =
          xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
      // A failed request gives a null reply and so no atom, and the property is then left alone.
      // Replies belong to the caller, and `free` accepts null.
      xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
      const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
      std::free(reply);
      return value;
    };
    const xcb_atom_t variant = atom("_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const std::string_view value = dark ? "dark" : "light";
    if (variant != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
      // In format 8 the length counts bytes: 4 for "dark", 5 for "light".
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                          static_cast<xcb_window_t>(window.winId()), variant, utf8, 8,
                          static_cast<std::uint32_t>(value.size()), value.data());
      // A round trip, so that the property is set before anyone else asks for it.
      std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
  }
  xcb_disconnect(connection);
}

std::optional<std::chrono::milliseconds> since_server_time(unsigned long event_time) {
  // Events Qt makes itself carry no time.
  if (event_time == 0 || QGuiApplication::platformName() != QStringLiteral("xcb")) {
    return std::nullopt;
  }
  // One connection and one unmapped window of our own for the window's thread: appending
  // nothing to one of its properties makes the server send back a notice stamped with its clock.
  struct Clock {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
  };
  // Built on the first call and kept for the life of the process. If that fails, `window` stays 0
  // and later calls give none without trying again.
  static const Clock clock = [] {
    Clock made;
    made.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(made.connection) != 0) {
      return made;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(made.connection)).data;
    if (screen == nullptr) {
      return made;
    }
    made.window = xcb_generate_id(made.connection);
    // Without this mask the server would not send the property notice that carries the time.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(made.connection, XCB_COPY_FROM_PARENT, made.window, screen->root, 0, 0, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    return made;
  }();
  if (clock.window == 0) {
    return std::nullopt;
  }
  xcb_change_property(clock.connection, XCB_PROP_MODE_APPEND, clock.window, XCB_ATOM_WM_NAME,
                      XCB_ATOM_STRING, 8, 0, nullptr);
  // xcb buffers requests; the change must reach the server before its notice is waited for.
  xcb_flush(clock.connection);
  for (;;) {
    xcb_generic_event_t* event = xcb_wait_for_event(clock.connection);
    // Null means the connection has broken, and no notice will come.
    if (event == nullptr) {
      return std::nullopt;
    }
    // The top bit marks events sent by another client, so it is masked off before comparing the
    // type.
    const bool notice = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
    const xcb_timestamp_t now =
        notice ? reinterpret_cast<const xcb_property_notify_event_t*>(event)->time : 0;
    std::free(event);
    if (notice) {
      // The server's clock is 32 bits of milliseconds and wraps; a wait of more than a minute
      // is a stamp from some other clock.
      const std::chrono::milliseconds waited(static_cast<std::uint32_t>(now - event_time));
      // The 32-bit difference survives a wrap: an event at 4294967000 with the clock now at 200
      // gives 496 ms. An event stamped 5 ms after the clock gives 4294967291, over a minute, and
      // so none.
      return waited < std::chrono::minutes(1) ? std::optional(waited) : std::nullopt;
    }
  }
}

bool register_fonts() {
  init_font_resources();
  bool all = true;
  for (const char* face :
       {":/fonts/LiberationMono-Regular.ttf", ":/fonts/LiberationMono-Bold.ttf"}) {
    // The call stands before `&& all`, so the bold face is still registered after the regular one
    // has failed.
    all = QFontDatabase::addApplicationFont(QString::fromLatin1(face)) >= 0 && all;
  }
  return all;
}

QIcon window_icon() {
  init_icon_resources();
  QIcon carried;
  for (const int size : {48, 128, 256}) {
    carried.addFile(QStringLiteral(":/icons/drevik-%1.png").arg(size), QSize(size, size));
  }
  // An icon from the desktop's theme wins; the carried sizes are its fallback.
  return QIcon::fromTheme(QString::fromUtf8(icon_name.data(), static_cast<int>(icon_name.size())),
                          carried);
}

void end_event_loop() {
  // Looks at the calling thread's own loops, so it must be called on the window's thread; with no
  // loop running it does nothing.
  if (QThread::currentThread()->loopLevel() > 0) {
    QCoreApplication::quit();
  }
}

std::optional<std::string> unseen_window_reason() {
  const QString platform = QGuiApplication::platformName();
  // The prefix also covers the "minimalegl" platform.
  if (platform == QLatin1String("offscreen") || platform.startsWith(QLatin1String("minimal"))) {
    return fmt::format("the platform \"{}\" draws it into memory only", platform.toStdString());
  }
  if (QGuiApplication::screens().isEmpty()) {
    return fmt::format("the platform \"{}\" has no screen", platform.toStdString());
  }
  return std::nullopt;
}

void log_window_on_screen() {
  static std::atomic<bool> logged{false};
  // `exchange` returns the former value, so one caller alone sees false and writes the line, even
  // when two arrive together.
  if (!logged.exchange(true)) {
    log::write_log_line("the window is on screen");
  }
}

}  // namespace drevik::window
