#pragma once

// The desktop's light or dark preference, read over the session bus and followed.

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QVariant>

#include "window/model/inbox.hpp"
#include "window/model/message.hpp"
#include "window/model/start.hpp"

namespace drevik::window {

/// An address the D-Bus library knows no transport for: a connection to it fails at once, and the
/// library never falls back to starting a bus as it does for an address that is not set.
inline constexpr std::string_view no_bus_address = "disabled:";

/// The session bus to ask: `DBUS_SESSION_BUS_ADDRESS` when set, else `$XDG_RUNTIME_DIR/bus` when
/// that is a socket, else none. Never the X11 autolaunch, which would start a bus that outlives us.
[[nodiscard]] std::optional<std::string> session_bus_address();

/// The value with every level of variant nesting removed.
[[nodiscard]] QVariant unwrap_variant(QVariant value);

/// One value of the settings portal: "ReadOne", then "Read"; none when neither answers with a
/// reply of exactly one variant. Blocks on the bus, with the bus's own time-out only.
[[nodiscard]] std::optional<QVariant> read_portal_setting(const QDBusConnection& bus,
                                                          const QString& name_space,
                                                          const QString& key);

/// The desktop's preference for a dark or a light look, asked over a fresh connection that is
/// closed again before returning. Blocks: call it only on a reader thread.
[[nodiscard]] AppearanceAnswer desktop_appearance();

/// Asks the desktop for its appearance on a thread of the executor; exactly one answer arrives.
/// The future comes from a promise the task holds, so dropping it never waits for the task.
[[nodiscard]] std::future<AppearanceAnswer> spawn_appearance_reader();

/// Asks again on a thread of the executor and hands the answer to `deliver` on that thread; a
/// task that cannot start delivers none at once.
void reread_appearance(std::function<void(AppearanceAnswer)> deliver);

/// The re-read the window starts for `Message::SystemMode` with no mode: its answer comes back
/// through `inbox` as `Message::SetTheme`, with none when the reader ends without one.
void reread_appearance_into(const std::shared_ptr<Inbox<Message>>& inbox);

/// The toolkit's own idea of the desktop's colour mode. Qt 5 has none, so the answer is always
/// none, which makes the window ask the portal (`reread_appearance_into`).
[[nodiscard]] constexpr std::optional<ToolkitTheme> toolkit_system_mode() { return std::nullopt; }

struct WatchTarget;

/// While it lives, hears the settings portal's `SettingChanged` for "color-scheme" and
/// "gtk-theme" on a thread and a bus connection of its own, and calls `changed` on that thread
/// for each. Made and dropped on the window's thread without waiting on the bus: the connection
/// is opened on the listening thread, and dropping the watch only asks that thread to end.
class AppearanceWatch {
 public:
  explicit AppearanceWatch(std::function<void()> changed);
  ~AppearanceWatch();
  AppearanceWatch(const AppearanceWatch&) = delete;
  AppearanceWatch& operator=(const AppearanceWatch&) = delete;

 private:
  std::shared_ptr<WatchTarget> target_;
};

}  // namespace drevik::window
