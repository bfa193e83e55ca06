#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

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

// A suite run by git itself (`git rebase -x`, a hook) is handed GIT_DIR and the like; a fixture's
// git commands would then act on that repository.
TEST(TestEnvironment, NoGitVariableOfTheCaller) {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("GIT_")) {
      EXPECT_EQ(text, "GIT_CONFIG_NOSYSTEM=1");
    }
  }
}

// A test that allocates without end fails within its cap instead of taking the machine's memory;
// the programs it starts inherit the cap. A sanitized build is capped by the sanitizer instead.
TEST(TestEnvironment, MemoryIsCapped) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "held by AddressSanitizer's limit on the resident size";
#else
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_DATA, &limit), 0);
  EXPECT_LE(limit.rlim_cur, rlim_t{3} << 30);
  // 4 GiB in blocks of 64 MiB, one byte of each written: the cap is reached, the machine's memory
  // barely touched.
  using Block = std::unique_ptr<char[]>;
  std::vector<Block> held;
  EXPECT_THROW(
      {
        for (int k = 0; k < 64; ++k) {
          held.push_back(std::make_unique_for_overwrite<char[]>(std::size_t{64} << 20));
          held.back()[0] = static_cast<char>(k);
        }
      },
      std::bad_alloc);
  EXPECT_GT(held.size(), 8u);
#endif
}

}  // namespace
}  // namespace drevik::test
