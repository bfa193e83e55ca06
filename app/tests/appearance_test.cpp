// The desktop's appearance as read from a stand-in settings portal on a private session bus.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process/process.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"
#include "window/platform/appearance.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// Checks what a probe program, run as a child process, prints about the desktop's appearance, and
// in this process how nested D-Bus variants are unwrapped. The portal cases go through one helper
// that starts a private bus, the portal script and the probe; the case without a bus starts the
// probe directly.
const std::string probe_path = test::binary_dir() + "/drevik-appearance-probe";

// What the probe prints when the portal is set up with `portal_args`.
std::string answer_with_portal(const std::vector<std::string>& portal_args) {
  std::vector<std::string> argv = {"dbus-run-session", "--", "/usr/bin/python3",
                                   (test::fixtures_dir() + "/portal/portal.py")};
  // The portal's own arguments end at the second `--`; what follows it is the probe to run.
  argv.insert(argv.end(), portal_args.begin(), portal_args.end());
  argv.insert(argv.end(), {"--", probe_path});
  const auto outcome =
      process::run({.argv = argv, .stderr_mode = process::Stream::Discard, .timeout = 30s});
  EXPECT_TRUE(outcome && outcome->success());
  // A failed run gives an empty text, which no case expects, so the comparison fails as well.
  return outcome ? outcome->stdout_bytes : "";
}

TEST(DesktopAppearance, ReadsThePortalsTwoSettings) {
  const std::vector<std::string> scheme = {"--value", "org.freedesktop.appearance", "color-scheme"};
  const std::vector<std::string> gtk = {"--value", "org.gnome.desktop.interface", "gtk-theme"};
  // Takes `a` by value, so `scheme` and `gtk` stay whole for the next case.
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* answer;
  };
  // The name "Adwaita" gives light when the scheme is 0, so the dark answer in the first case can
  // only come from the scheme.
  const Case cases[] = {
      {"1 is dark, the theme name unread",
       with(with(scheme, {"u", "1"}), with(gtk, {"s", "Adwaita"})), "dark\n"},
      {"Read only, doubly wrapped", with({"--read-only"}, with(scheme, {"u", "2"})), "light\n"},
      {"a signed scheme is not taken",
       with(with(scheme, {"i", "1"}), with(gtk, {"s", "Adwaita-DARK"})), "dark\n"},
      {"0, then a dark name in any case",
       with({"--read-only"}, with(with(scheme, {"u", "0"}), with(gtk, {"s", "Mint-Y-dArK"}))),
       "dark\n"},
      {"0, then a name without it", with(with(scheme, {"u", "0"}), with(gtk, {"s", "Adwaita"})),
       "light\n"},
      {"0 and no theme name", with(scheme, {"u", "0"}), "none\n"},
      {"a theme name that is no string", with(gtk, {"u", "5"}), "none\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer_with_portal(c.args), c.answer) << c.what;
  }
}

TEST(DesktopAppearance, NoBusAnswersNoneQuietly) {
  const TempDir runtime;  // no "bus" socket in it
  const auto outcome = process::run(
      {.argv = {probe_path},
       .env = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", runtime.path().string()}}});
  ASSERT_TRUE(outcome && outcome->success());
  EXPECT_EQ(outcome->stdout_bytes, "none\n");
  // Standard error is kept here, unlike in the helper, because the quiet is part of what is
  // tested.
  EXPECT_EQ(outcome->stderr_bytes, "");
}

TEST(DesktopAppearance, UnwrapsEveryLevelOfVariant) {
  const QVariant nested =
      QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(7U)))));
  const QVariant plain = window::unwrap_variant(nested);
  // The type is checked too, since `toUInt` would also convert a signed 7.
  EXPECT_EQ(plain.userType(), QMetaType::UInt);
  EXPECT_EQ(plain.toUInt(), 7U);
}

}  // namespace
}  // namespace drevik::test
