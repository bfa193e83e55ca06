#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace drevik::test {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Every test program gets folders of its own and no desktop: a test that reached the person's
// display, session bus or data would read or change them.
TEST(TestEnvironment, PrivateFoldersAndNoDisplayOrSessionBus) {
  const std::filesystem::path home = variable("HOME");
  const std::string temporary = (std::filesystem::temp_directory_path() / "drevik-test-").string();
  ASSERT_EQ(home.string().rfind(temporary, 0), 0u) << home;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                           "XDG_RUNTIME_DIR"}) {
    EXPECT_EQ(std::filesystem::path(variable(name)).parent_path(), home) << name;
  }
  // Qt and the bus libraries refuse a runtime folder that others can enter.
  const std::filesystem::path runtime = variable("XDG_RUNTIME_DIR");
  ASSERT_TRUE(std::filesystem::is_directory(runtime)) << runtime;
  EXPECT_EQ(std::filesystem::status(runtime).permissions(), std::filesystem::perms::owner_all);
  for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"}) {
    EXPECT_EQ(std::getenv(name), nullptr) << name << "=" << variable(name);
  }
}

}  // namespace
}  // namespace drevik::test
