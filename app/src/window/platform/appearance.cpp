/*
 * Finds out whether the desktop prefers a dark or a light look by asking the settings portal on
 * the session bus, and listens for changes. A reading opens a connection under a fresh name, asks
 * for the colour scheme, then for the theme's name, and closes the connection again. Those calls
 * block, so the spawn and reread functions run them on the executor and turn any failure into an
 * empty answer. `AppearanceWatch` works apart from that: its task runs an event loop and reports
 * that something changed, not the new value. Watch and task share a `WatchTarget`, whose mutex
 * guards the callback and the loop pointer.
 */
#include "window/platform/appearance.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <stop_token>
#include <string_view>
#include <utility>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

#include "threads/executor.hpp"

namespace drevik::window {
namespace {

constexpr auto portal_service = "org.freedesktop.portal.Desktop";
constexpr auto portal_path = "/org/freedesktop/portal/desktop";
constexpr auto portal_interface = "org.freedesktop.portal.Settings";

/// A connection name no other reading of this process uses at the same time.
QString fresh_connection_name() {
  // QtDBus hands back the existing connection for a name already in use, so with a shared name one
  // reading could close another's. `fetch_add` gives the old value: the first name ends in 1.
  static std::atomic<unsigned long> counter{0};
  return QStringLiteral("drevik-appearance-%1").arg(counter.fetch_add(1) + 1);
}

/// A bus connection that is disconnected when it goes out of scope.
class BusReading {
 public:
  explicit BusReading(const std::string& address)
      : name_(fresh_connection_name()),
        bus_(QDBusConnection::connectToBus(QString::fromStdString(address), name_)) {}
  // Takes the name out of Qt's registry; the connection itself closes once `bus_`, the last
  // reference, is destroyed just after.
  ~BusReading() { QDBusConnection::disconnectFromBus(name_); }
  BusReading(const BusReading&) = delete;
  BusReading& operator=(const BusReading&) = delete;

  [[nodiscard]] const QDBusConnection& bus() const { return bus_; }

 private:
  // Declared before `bus_`, since members are built in this order and `bus_` is opened under this
  // name.
  QString name_;
  QDBusConnection bus_;
};

/// "color-scheme": 1 dark, 2 light, anything else undecided. Only an unsigned 32-bit value counts.
std::optional<ToolkitTheme> colour_scheme_answer(const QVariant& value) {
  // `toUInt` would also convert a string such as "1", so the type is checked first.
  if (value.userType() != QMetaType::UInt) {
    return std::nullopt;
  }
  switch (value.toUInt()) {
    case 1:
      return ToolkitTheme::Dark;
    case 2:
      return ToolkitTheme::Light;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> session_bus_address() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
      address != nullptr && *address != '\0') {
    // This value means no bus at all, so the socket in the runtime directory is not tried either.
    if (address == std::string_view(no_bus_address)) {
      return std::nullopt;
    }
    return std::string(address);
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') {
    return std::nullopt;
  }
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info {};
  // `stat` follows links, so a link to a socket counts as one; a plain file or directory does not.
  if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
    return std::nullopt;
  }
  // With `XDG_RUNTIME_DIR` as /run/user/1000 this gives unix:path=/run/user/1000/bus.
  return "unix:path=" + socket;
}

QVariant unwrap_variant(QVariant value) {
  // Each pass takes off one level: a variant holding a variant holding the number 1 goes round
  // twice, and the third pass returns the 1.
  while (true) {
    if (value.userType() == qMetaTypeId<QDBusVariant>()) {
      value = value.value<QDBusVariant>().variant();
    } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
      const auto argument = value.value<QDBusArgument>();
      // An array or structure is returned still packed; the type checks in `desktop_appearance`
      // and `colour_scheme_answer` then turn it away.
      if (argument.currentType() != QDBusArgument::VariantType) {
        return value;
      }
      QDBusVariant inner;
      argument >> inner;
      value = inner.variant();
    } else {
      return value;
    }
  }
}

std::optional<QVariant> read_portal_setting(const QDBusConnection& bus, const QString& name_space,
                                            const QString& key) {
  for (const char* method : {"ReadOne", "Read"}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(portal_service), QString::fromLatin1(portal_path),
        QString::fromLatin1(portal_interface), QString::fromLatin1(method));
    call << name_space << key;
    const QDBusMessage reply = bus.call(call, QDBus::Block);
    // An error reply, as from a portal that does not know "ReadOne", leads on to the next method
    // instead of ending the search.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QStringLiteral("v") ||
        reply.arguments().size() != 1) {
      continue;
    }
    return unwrap_variant(reply.arguments().front());
  }
  return std::nullopt;
}

AppearanceAnswer desktop_appearance() {
  const auto address = session_bus_address();
  if (!address) {
    return std::nullopt;
  }
  // Lives to the end of the function, so the connection is closed on each way out.
  const BusReading reading(*address);
  if (!reading.bus().isConnected()) {
    return std::nullopt;
  }
  if (const auto scheme =
          read_portal_setting(reading.bus(), QStringLiteral("org.freedesktop.appearance"),
                              QStringLiteral("color-scheme"))) {
    // A scheme that is there but undecided, such as 0, does not end the search: the theme's name
    // is asked next.
    if (const auto answer = colour_scheme_answer(*scheme)) {
      return answer;
    }
  }
  const auto theme = read_portal_setting(
      reading.bus(), QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("gtk-theme"));
  if (!theme || theme->userType() != QMetaType::QString) {
    return std::nullopt;
  }
  // "Adwaita-dark" gives dark and "Adwaita" light: once a name is read, it decides one way or the
  // other.
  return theme->toString().toLower().contains(QStringLiteral("dark")) ? ToolkitTheme::Dark
                                                                      : ToolkitTheme::Light;
}

namespace {

/// `desktop_appearance` with anything it throws taken as "cannot tell".
AppearanceAnswer guarded_appearance() noexcept {
  try {
    return desktop_appearance();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::future<AppearanceAnswer> spawn_appearance_reader() {
  // Qt takes the first thread it meets for the main one. Met first on the reader's bus call,
  // it would take the reader, and the window's events would wait on a thread blocked there.
  (void)QThread::currentThread();
  // A promise cannot be copied; shared, it is within reach of both the task and the refusal branch
  // below.
  auto answer = std::make_shared<std::promise<AppearanceAnswer>>();
  auto future = answer->get_future();
  if (!threads::executor().post(threads::Priority::waited, "reading the desktop's appearance",
                                [answer] { answer->set_value(guarded_appearance()); })) {
    // The refused task will not set the promise, so it is set here; setting it twice would throw.
    answer->set_value(std::nullopt);
  }
  return future;
}

void reread_appearance(std::function<void(AppearanceAnswer)> deliver) {
  // Shared rather than moved into the task, so that it can still be called when the post is
  // refused.
  auto shared = std::make_shared<std::function<void(AppearanceAnswer)>>(std::move(deliver));
  const bool posted = threads::executor().post(
      threads::Priority::waited, "reading the desktop's appearance", [shared] {
        const AppearanceAnswer answer = guarded_appearance();
        try {
          (*shared)(answer);
        } catch (...) {
          // The receiving side has gone: the answer is dropped.
        }
      });
  // In this case `deliver` runs on the caller's thread, before the function returns.
  if (!posted) {
    (*shared)(std::nullopt);
  }
}

void reread_appearance_into(const std::shared_ptr<Inbox<Message>>& inbox) {
  // The second argument is what gets sent if the shot is dropped unsent. All copies of the
  // callback share one shot, so that happens only after the last copy has gone.
  auto shot = std::make_shared<OneShot<Message>>(inbox, Message::SetTheme{});
  reread_appearance(
      [shot](AppearanceAnswer answer) { (void)shot->send(Message::SetTheme{.theme = answer}); });
}

/// Who hears of a change, for as long as the watch lives.
struct WatchTarget {
  std::mutex mutex;
  std::function<void()> changed;
  /// The listening thread's loop, while it runs.
  QEventLoop* loop = nullptr;

  /// Asks the listening thread to end.
  void end() {
    const std::lock_guard lock(mutex);
    if (loop != nullptr) {
      // Queued, because the loop belongs to another thread. The request waits as an event, so one
      // made before `exec` starts is still met there, and the caller does not block.
      QMetaObject::invokeMethod(loop, "quit", Qt::QueuedConnection);
    }
  }

  void notify() {
    // Held during the call, so `~AppearanceWatch` waits for a callback in progress and none starts
    // after it. The callback must not destroy the watch: it would lock this mutex a second time.
    const std::lock_guard lock(mutex);
    if (changed) {
      changed();
    }
  }
  [[nodiscard]] bool open() {
    const std::lock_guard lock(mutex);
    return static_cast<bool>(changed);
  }
};

/// Lives on the watch's thread: opens the connection there, subscribes, and closes it again when
/// the watch ends.
class SettingListener : public QObject {
  Q_OBJECT

 public:
  explicit SettingListener(std::shared_ptr<WatchTarget> target) : target_(std::move(target)) {}
  ~SettingListener() override {
    // The name is empty when `listen` gave up before opening a connection.
    if (!name_.isEmpty()) {
      QDBusConnection::disconnectFromBus(name_);
    }
  }
  SettingListener(const SettingListener&) = delete;
  SettingListener& operator=(const SettingListener&) = delete;

 public Q_SLOTS:
  void setting_changed(const QString& name_space, const QString& key, const QDBusVariant&) {
    try {
      if ((name_space == QStringLiteral("org.freedesktop.appearance") &&
           key == QStringLiteral("color-scheme")) ||
          (name_space == QStringLiteral("org.gnome.desktop.interface") &&
           key == QStringLiteral("gtk-theme"))) {
        target_->notify();
      }
    } catch (...) {
      // The window has gone; nobody is left to tell.
    }
  }

  /// Opens the connection and subscribes; false when it cannot.
  bool listen() {
    const auto address = session_bus_address();
    // A watch dropped before its task got this far opens no connection.
    if (!address || !target_->open()) {
      return false;
    }
    name_ = fresh_connection_name();
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(*address), name_);
    // No sender name: with one, QtDBus would ask the bus who owns it, a blocking call.
    return bus.isConnected() &&
           bus.connect(QString(), QString::fromLatin1(portal_path),
                       QString::fromLatin1(portal_interface), QStringLiteral("SettingChanged"),
                       this, SLOT(setting_changed(QString, QString, QDBusVariant)));
  }

 private:
  std::shared_ptr<WatchTarget> target_;
  QString name_;
};

AppearanceWatch::AppearanceWatch(std::function<void()> changed)
    : target_(std::make_shared<WatchTarget>()) {
  target_->changed = std::move(changed);
  const auto target = target_;
  (void)threads::executor().post(
      threads::Priority::waited, "hearing the desktop's appearance", [target] {
        try {
          QEventLoop loop;
          {
            // The check and the publishing of the loop share one lock: either the destructor's
            // `end` finds the loop, or this task finds `changed` empty. Apart, a watch dropped in
            // between would leave the thread listening.
            const std::lock_guard lock(target->mutex);
            if (!target->changed) {
              return;  // the watch is gone already
            }
            target->loop = &loop;
          }
          {
            SettingListener listener(target);
            // Runs at once if the stop was already requested, and `end` takes the mutex, so the
            // mutex must be free here.
            const std::stop_callback end_with_the_program(threads::executor().stop_token(),
                                                          [target] { target->end(); });
            if (listener.listen()) {
              (void)loop.exec();
            }
          }
          // `loop` is about to be destroyed; clearing the pointer under the lock keeps `end` from
          // posting to it afterwards.
          const std::lock_guard lock(target->mutex);
          target->loop = nullptr;
        } catch (...) {
          const std::lock_guard lock(target->mutex);
          target->loop = nullptr;
        }
      });
}

AppearanceWatch::~AppearanceWatch() {
  {
    // Released before `end`, which locks the same mutex.
    const std::lock_guard lock(target_->mutex);
    target_->changed = nullptr;
  }
  target_->end();
}

}  // namespace drevik::window

#include "appearance.moc"
