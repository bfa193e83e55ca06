#pragma once

#include <functional>
#include <future>
#include <optional>
#include <string>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QVariant>

#include "window/start.hpp"

namespace drevik::window {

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

/// Asks the desktop for its appearance on a detached thread; exactly one answer arrives. The
/// future comes from a promise the thread holds, so dropping it never waits for the thread.
[[nodiscard]] std::future<AppearanceAnswer> spawn_appearance_reader();

/// Asks again on a detached thread and hands the answer to `deliver` on that thread; a thread
/// that cannot start delivers none at once.
void reread_appearance(std::function<void(AppearanceAnswer)> deliver);

}  // namespace drevik::window
