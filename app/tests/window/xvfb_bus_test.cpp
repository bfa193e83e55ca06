// The real program on an X server of its own with no session bus: no bus daemon is started for
// it (the toolkit's screen-reader bridge would have the D-Bus library start one that outlives
// the run), and what the program runs still gets the caller's environment byte for byte.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "window/xvfb.hpp"

namespace drevik::test {
namespace {

using namespace std::chrono_literals;

// Writes this process's environment, NUL after each entry, to the file named first, then runs
// the rest of the command line in its place.
constexpr const char* dump_and_run =
    "import os, sys\n"
    "with open(sys.argv[1], 'wb') as f:\n"
    "    f.write(b''.join(k + b'=' + v + b'\\0' for k, v in os.environb.items()))\n"
    "if len(sys.argv) > 2:\n"
    "    os.execv(sys.argv[2], sys.argv[2:])\n";

// The bus daemons still running that were started with this home.
std::size_t bus_daemons_of(const std::string& home) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const std::string exe = read_file(entry.path() / "cmdline");
    if (exe.find("dbus-daemon") == std::string::npos) {
      continue;
    }
    const std::string env = read_file(entry.path() / "environ");
    if (env.find(std::string("HOME=") + home + '\0') != std::string::npos) {
      ++count;
    }
  }
  return count;
}

TEST(XvfbBus, NoSessionBusIsStartedAndChildrenGetTheCallersEnvironment) {
  struct Case {
    const char* what;
    std::vector<std::string> unset;
  };
  for (const Case& c : {Case{"the bus address not set", {"-u", "DBUS_SESSION_BUS_ADDRESS"}},
                        Case{"the bus address empty", {}}}) {
    XvfbProgram program;
    ASSERT_FALSE(program.server().display().empty()) << "Xvfb did not start";
    const auto given = program.dir().path() / "given.env";
    const auto seen = program.dir().path() / "hook.env";
    program.dir().write("config/drevik/config.toml",
                        "[hooks.dump]\nkind = \"command\"\non = [\"opened\"]\n"
                        "command = [\"python3\", \"-c\", " +
                            nlohmann::json(dump_and_run).dump() + ", \"" + seen.string() + "\"]\n");
    std::vector<std::string> wrapper{"env"};
    wrapper.insert(wrapper.end(), c.unset.begin(), c.unset.end());
    wrapper.insert(wrapper.end(), {"python3", "-c", dump_and_run, given.string()});
    auto running = program.start(program.argv(wrapper), 90s);
    const auto window = program.server().find_window("drevik", 30s);
    ASSERT_TRUE(window) << program.log();
    ASSERT_TRUE(program.wait_for_log("commit 0 keyed")) << program.log();
    ASSERT_TRUE(XvfbProgram::eventually([&] { return std::filesystem::exists(seen); }))
        << c.what << program.log();
    ASSERT_TRUE(program.server().send_delete_window(*window));
    EXPECT_EQ(running.get().exit_code, 1) << c.what;
    EXPECT_EQ(bus_daemons_of(program.home()), 0U) << c.what;
    const std::string caller = read_file(given);
    EXPECT_NE(caller.find(std::string("\0DISPLAY=", 9)), std::string::npos) << c.what;
    EXPECT_EQ(read_file(seen), caller) << c.what;
  }
}

}  // namespace
}  // namespace drevik::test
