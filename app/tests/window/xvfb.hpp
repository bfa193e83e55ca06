#pragma once

// Helpers of the tests that run the real program under an X server of their own.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <fcntl.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "process/process.hpp"
#include "support/paths.hpp"
#include "support/temp_dir.hpp"
#include "vcs/vcs_fixtures.hpp"

namespace drevik::test {

/// An X server of its own for one test: Xvfb started with -displayfd, killed and reaped at the
/// end, its screen `screen` ("{width}x{height}") large. `display()` is empty when Xvfb could not
/// start.
class Xvfb {
 public:
  explicit Xvfb(std::string screen = "1600x1000") : screen_(std::move(screen)) {
    // The server takes the first display number free on the machine and says which (-displayfd),
    // so that no number is ever assumed free. A server that cannot start, or that no client can
    // reach, is stopped and another started. -noreset: by default the server resets when its last
    // client leaves (every xdotool call is one), and refuses clients meanwhile.
    for (int attempt = 0; attempt < 8 && display_.empty(); ++attempt) {
      start();
      if (!display_.empty() && !reachable()) {
        stop();
        display_.clear();
      }
    }
  }

  ~Xvfb() { stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  [[nodiscard]] const std::string& display() const { return display_; }

  /// Ends the server, as a display that goes away does.
  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

  /// Runs an X client (xdotool, xprop) against this server and returns what it printed.
  [[nodiscard]] process::Outcome client(std::vector<std::string> argv) const {
    auto outcome = process::run({.argv = std::move(argv),
                                 .env = {{"DISPLAY", display_}},
                                 .timeout = std::chrono::seconds(20)});
    return outcome ? *outcome : process::Outcome{};
  }

  /// The id of the first window whose class is `name`, waiting up to `wait` for it to map.
  [[nodiscard]] std::optional<std::uint32_t> find_window(const std::string& name,
                                                         std::chrono::milliseconds wait) const {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
      const auto found =
          client({"xdotool", "search", "--onlyvisible", "--classname", "^" + name + "$"});
      if (found.success() && !found.stdout_bytes.empty()) {
        return static_cast<std::uint32_t>(std::strtoul(found.stdout_bytes.c_str(), nullptr, 10));
      }
      ::usleep(50000);
    }
    return std::nullopt;
  }

  /// Gives spare keycodes of the server's keyboard the keysyms, so that xdotool types those
  /// characters with keys of the map as it stands; otherwise it remaps a key for each such
  /// character, a change a busy program can miss, and the character is lost.
  [[nodiscard]] bool map_keysyms(const std::vector<std::uint32_t>& keysyms) const {
    xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
    bool mapped = false;
    if (xcb_connection_has_error(connection) == 0) {
      const xcb_setup_t* setup = xcb_get_setup(connection);
      const xcb_keycode_t first = setup->min_keycode;
      const xcb_keycode_t last = setup->max_keycode;
      const auto count = static_cast<std::uint8_t>(last - first + 1);
      auto* reply = xcb_get_keyboard_mapping_reply(
          connection, xcb_get_keyboard_mapping(connection, first, count), nullptr);
      if (reply != nullptr) {
        const std::size_t per = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        std::size_t next = 0;
        for (int code = last; code >= first && next < keysyms.size(); --code) {
          const std::size_t row = static_cast<std::size_t>(code - first) * per;
          bool spare = true;
          for (std::size_t k = 0; k < per; ++k) {
            spare = spare && syms[row + k] == 0;
          }
          if (spare) {
            const std::vector<xcb_keysym_t> same(per, keysyms[next++]);
            xcb_change_keyboard_mapping(connection, 1, static_cast<xcb_keycode_t>(code),
                                        static_cast<std::uint8_t>(per), same.data());
          }
        }
        mapped = next == keysyms.size();
        std::free(reply);
      }
      // A round trip: the server has taken the new mapping when its answer comes.
      std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
    return mapped;
  }

  /// Asks the window to close as a window manager does: WM_PROTOCOLS with WM_DELETE_WINDOW.
  bool send_delete_window(std::uint32_t window) const {
    xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
    bool sent = false;
    if (xcb_connection_has_error(connection) == 0) {
      auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
      };
      xcb_client_message_event_t event{};
      event.response_type = XCB_CLIENT_MESSAGE;
      event.format = 32;
      event.window = window;
      event.type = atom("WM_PROTOCOLS");
      event.data.data32[0] = atom("WM_DELETE_WINDOW");
      event.data.data32[1] = XCB_CURRENT_TIME;
      const auto cookie = xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                 reinterpret_cast<const char*>(&event));
      xcb_generic_error_t* error = xcb_request_check(connection, cookie);
      sent = error == nullptr;
      std::free(error);
    }
    xcb_disconnect(connection);
    return sent;
  }

 private:
  // Starts Xvfb on a display it picks; `display_` is set once it is ready for clients.
  void start() {
    int fds[2];
    if (::pipe(fds) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-noreset",     "-nolisten",
                                  "tcp",  "-screen",    "0", screen_ + "x24"};
    std::vector<char*> argv;
    for (auto& a : args) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string got;
    pollfd wait_for{.fd = fds[0], .events = POLLIN, .revents = 0};
    while (pid_ > 0 && ::poll(&wait_for, 1, 30000) > 0) {
      char c = 0;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') {
        break;
      }
      got += c;
    }
    ::close(fds[0]);
    if (!got.empty()) {
      display_ = ":" + got;
    } else {
      stop();
    }
  }

  // A client can connect to the display.
  [[nodiscard]] bool reachable() const {
    xcb_connection_t* connection = xcb_connect(display_.c_str(), nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
  }

  std::string screen_;
  pid_t pid_ = -1;
  std::string display_;
};

/// A display no X server answers on while it lives: a display number whose socket name it holds,
/// bound and never listened on, so that a client is refused at once and no server can start there.
class DeadDisplay {
 public:
  DeadDisplay() {
    for (int number = 4000; number < 30000 && fd_ < 0; ++number) {
      // A server that listens on the socket file only would still answer: such a number is left.
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
      std::error_code ignored;
      if (std::filesystem::exists(name, ignored)) {
        continue;
      }
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // The abstract name, as clients on Linux try first: the bind fails where a server has it.
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
          !std::filesystem::exists(name, ignored)) {
        fd_ = fd;
        display_ = ":" + std::to_string(number);
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
  }
  ~DeadDisplay() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  DeadDisplay(const DeadDisplay&) = delete;
  DeadDisplay& operator=(const DeadDisplay&) = delete;

  /// The display, as DISPLAY names it; empty when no number could be held.
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  int fd_ = -1;
  std::string display_;
};

/// A rectangle in a window's coordinates, as the program logs the places of its parts.
struct Place {
  int x = 0, y = 0, width = 0, height = 0;
  [[nodiscard]] int centre_x() const { return x + width / 2; }
  [[nodiscard]] int centre_y() const { return y + height / 2; }
};

/// One "shown text" or "hidden text" line of the program's log ("shown text x y w h size mono
/// sheet TEXT"): a one-line text of the window that appeared, moved or went.
struct TextLine {
  bool shown = true;
  Place place;
  double size = 0;
  bool mono = false;
  bool on_sheet = false;
  std::string text;
};

/// The text lines of `log`, in the order the program wrote them.
[[nodiscard]] inline std::vector<TextLine> text_lines(const std::string& log) {
  std::vector<TextLine> found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto shown = line.find("] shown text ");
    const auto hidden = line.find("] hidden text ");
    if (shown == std::string::npos && hidden == std::string::npos) {
      continue;
    }
    TextLine t;
    t.shown = shown != std::string::npos;
    std::istringstream fields(line.substr(t.shown ? shown + 13 : hidden + 14));
    int mono = 0;
    int sheet = 0;
    fields >> t.place.x >> t.place.y >> t.place.width >> t.place.height >> t.size >> mono >> sheet;
    if (fields.fail() || fields.get() != ' ') {
      continue;
    }
    std::getline(fields, t.text);
    t.mono = mono != 0;
    t.on_sheet = sheet != 0;
    found.push_back(std::move(t));
  }
  return found;
}

/// Where `log` last said the text reading exactly `text` was shown; none when it never was or
/// was hidden again since.
[[nodiscard]] inline std::optional<Place> text_place(const std::string& log,
                                                     const std::string& text) {
  std::optional<Place> found;
  for (const TextLine& t : text_lines(log)) {
    if (t.text == text) {
      found = t.shown ? std::optional(t.place) : std::nullopt;
    }
  }
  return found;
}

/// The last text `log` said was shown that starts with `head`, hidden since or not.
[[nodiscard]] inline std::optional<TextLine> text_starting(const std::string& log,
                                                           const std::string& head) {
  std::optional<TextLine> found;
  for (TextLine& t : text_lines(log)) {
    if (t.shown && t.text.starts_with(head)) {
      found = std::move(t);
    }
  }
  return found;
}

/// How many times `text` stands in `all`.
[[nodiscard]] inline std::size_t count_in(const std::string& all, const std::string& text) {
  std::size_t n = 0;
  for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) {
    ++n;
  }
  return n;
}

/// The real program on an X server of its own (a screen `screen` large), over a git repository of
/// two commits in a temporary home: "base" on master, then "more" on branch work, each writing
/// a.txt. The program sees only that home and that server: every folder the window or the desktop
/// services read lies in the home, and no session bus or Wayland display is inherited.
class XvfbProgram {
 public:
  explicit XvfbProgram(std::string_view before = "alpha\n",
                       std::string_view after = "alpha\nbravo\n", std::string screen = "1600x1000")
      : server_(std::move(screen)) {
    const auto root = repo();
    std::filesystem::create_directories(root);
    git(root, {"init", "-q", "-b", "master"});
    dir_.write("repo/a.txt", std::string(before));
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "-m", "base"});
    git(root, {"checkout", "-q", "-b", "work"});
    dir_.write("repo/a.txt", std::string(after));
    git(root, {"commit", "-q", "-am", "more"});
    std::filesystem::create_directories(home() + "/runtime");
    std::filesystem::permissions(home() + "/runtime", std::filesystem::perms::owner_all);
  }

  [[nodiscard]] const Xvfb& server() const { return server_; }
  [[nodiscard]] Xvfb& server() { return server_; }
  [[nodiscard]] TempDir& dir() { return dir_; }
  [[nodiscard]] std::filesystem::path repo() const { return dir_.path() / "repo"; }
  [[nodiscard]] std::string home() const { return dir_.path().string(); }
  [[nodiscard]] std::string log_path() const { return (dir_.path() / "run.log").string(); }
  [[nodiscard]] std::string log() const { return read_file(log_path()); }

  /// The program's command line on the repository, after `wrapper` (a command that runs it).
  [[nodiscard]] std::vector<std::string> argv(std::vector<std::string> wrapper = {}) const {
    wrapper.insert(wrapper.end(), {(test::binary_dir() + "/app/drevik"), "--repo", repo().string(),
                                   "--log", log_path()});
    return wrapper;
  }

  /// Starts `argv` in the program's environment; the outcome arrives when it ends.
  [[nodiscard]] std::future<process::Outcome> start(
      std::vector<std::string> command,
      std::chrono::seconds timeout = std::chrono::seconds(60)) const {
    const std::string h = home();
    process::Options options{.argv = std::move(command),
                             .env = {{"HOME", h},
                                     {"XDG_CONFIG_HOME", h + "/config"},
                                     {"XDG_STATE_HOME", h + "/state"},
                                     {"XDG_CACHE_HOME", h + "/cache"},
                                     {"XDG_DATA_HOME", h + "/data"},
                                     {"XDG_RUNTIME_DIR", h + "/runtime"},
                                     {"DBUS_SESSION_BUS_ADDRESS", ""},
                                     {"DISPLAY", server_.display()},
                                     {"QT_QPA_PLATFORM", ""},
                                     // Debug lines: where the window's parts lie.
                                     {"DREVIK_LOG_DEBUG", "1"},
                                     {"WAYLAND_DISPLAY", ""}},
                             .timeout = timeout};
    return std::async(std::launch::async, [options] {
      auto outcome = process::run(options);
      return outcome ? *outcome : process::Outcome{};
    });
  }
  [[nodiscard]] std::future<process::Outcome> start() const { return start(argv()); }

  /// Waits up to 30 s for `text` to appear in the program's log.
  [[nodiscard]] bool wait_for_log(const std::string& text) const {
    return eventually([&] { return log().find(text) != std::string::npos; });
  }

  /// Waits up to 30 s for `ready`, looking every 50 ms.
  template <class Ready>
  [[nodiscard]] static bool eventually(Ready&& ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      if (ready()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
  }

  /// How many times `text` stands in the program's log.
  [[nodiscard]] std::size_t log_count(const std::string& text) const {
    return count_in(log(), text);
  }

  /// Waits up to 30 s for `text` to stand in the log `count` times.
  [[nodiscard]] bool wait_for_log_count(const std::string& text, std::size_t count) const {
    return eventually([&] { return log_count(text) >= count; });
  }

  /// A place the program reported: a registered widget or painted row, in window pixels.
  using Place = test::Place;

  /// Where the program last said `id` lies in its window (the log's "place {id}: x y w h"); none
  /// when it never said so or said since that it is gone.
  [[nodiscard]] std::optional<Place> place_now(const std::string& id) const {
    const std::string head = "] place " + id + ": ";
    const std::string text = log();
    const std::size_t at = text.rfind(head);
    if (at == std::string::npos) {
      return std::nullopt;
    }
    Place p;
    std::istringstream fields(text.substr(at + head.size(), text.find('\n', at) - at));
    fields >> p.x >> p.y >> p.width >> p.height;
    return fields ? std::optional(p) : std::nullopt;
  }

  /// Waits up to 30 s for the program to report a place under `id`, and gives it.
  [[nodiscard]] std::optional<Place> wait_for_place(const std::string& id) const {
    std::optional<Place> p;
    (void)eventually([&] { return (p = place_now(id)).has_value(); });
    return p;
  }

  /// Waits up to 30 s until the program reports no place under `id`.
  [[nodiscard]] bool wait_for_no_place(const std::string& id) const {
    return eventually([&] { return !place_now(id); });
  }

  /// Clicks the middle of `place` in `window`, with Shift held when `shift` is set.
  [[nodiscard]] bool click(std::uint32_t window, const Place& place, bool shift = false) const {
    std::vector<std::string> argv{"xdotool"};
    if (shift) {
      argv.insert(argv.end(), {"keydown", "shift"});
    }
    argv.insert(argv.end(), {"mousemove", "--window", std::to_string(window),
                             std::to_string(place.x + place.width / 2),
                             std::to_string(place.y + place.height / 2), "click", "1"});
    if (shift) {
      argv.insert(argv.end(), {"keyup", "shift"});
    }
    return server_.client(std::move(argv)).success();
  }

  /// Clicks the centre of where the program says `id` lies in `window`.
  [[nodiscard]] bool click(std::uint32_t window, const std::string& id) const {
    const auto p = wait_for_place(id);
    return p &&
           server_
               .client({"xdotool", "mousemove", "--window", std::to_string(window),
                        std::to_string(p->centre_x()), std::to_string(p->centre_y()), "click", "1"})
               .success();
  }

  /// Gives `window` the keyboard, then presses `chords` one after another, as xdotool names them.
  [[nodiscard]] bool keys(std::uint32_t window, std::vector<std::string> chords) const {
    if (!server_.client({"xdotool", "windowfocus", "--sync", std::to_string(window)}).success()) {
      return false;
    }
    chords.insert(chords.begin(), {"xdotool", "key", "--delay", "60"});
    return server_.client(std::move(chords)).success();
  }

  /// Types `text` into whatever has the keyboard, as a person would.
  [[nodiscard]] bool type(const std::string& text) const {
    return server_.client({"xdotool", "type", "--delay", "40", text}).success();
  }

  /// The process that shows `window`, as the window says; -1 when it does not say.
  [[nodiscard]] pid_t pid_of_window(std::uint32_t window) const {
    const auto found = server_.client({"xdotool", "getwindowpid", std::to_string(window)});
    return found.success() ? static_cast<pid_t>(std::stol(found.stdout_bytes)) : -1;
  }

  /// The progress store the program wrote under its home, if any.
  [[nodiscard]] std::optional<std::filesystem::path> progress_db() const {
    const std::filesystem::path state = home() + "/state";
    if (!std::filesystem::exists(state)) {
      return std::nullopt;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(state)) {
      if (entry.path().filename() == "progress.db") {
        return entry.path();
      }
    }
    return std::nullopt;
  }

 private:
  Xvfb server_;
  TempDir dir_;
};

}  // namespace drevik::test
