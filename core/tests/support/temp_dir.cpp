#include "support/temp_dir.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/paths.hpp"

namespace drevik::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "drevik-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative,
                                     std::string_view contents) const {
  const auto target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  return target;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

namespace {

// Every test program runs with HOME and the XDG folders pointed at a private temporary folder,
// with no session bus and no display, so that no test ever reads or writes the person's own
// configuration, stores or desktop. A test that needs a display or a bus starts its own and
// gives it to its child. The toolkit draws offscreen in the C locale, as under ctest, so that a
// program run by hand behaves the same, and it reads the build's fontconfig file, which lists the
// window's own faces only: the machine's fonts never change what a test measures, in the test
// program or in the programs it starts.
class IsolatedEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    const auto& root = home_->path();
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    const auto runtime = root / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // A suite started by git (`rebase -x`, a hook) inherits GIT_DIR and GIT_INDEX_FILE: the
    // fixtures' `git init` and commits would then write into that repository instead of theirs.
    std::vector<std::string> git_variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view text(*entry);
      if (text.starts_with("GIT_")) {
        git_variables.emplace_back(text.substr(0, text.find('=')));
      }
    }
    for (const auto& name : git_variables) {
      ::unsetenv(name.c_str());
    }
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("FONTCONFIG_FILE", (binary_dir() + "/test-fonts/fonts.conf").c_str(), 1);
  }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<TempDir> home_;
};

[[maybe_unused]] const auto* registered =
    ::testing::AddGlobalTestEnvironment(new IsolatedEnvironment);

}  // namespace

}  // namespace drevik::test
