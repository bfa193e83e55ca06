// Launch to the window shown: the time from starting the program to the X server mapping its
// window, beside a bare Qt window (this program started again with --bare-window) on the same
// display, reviewing the repository's last three commits. Each round starts one of each, back to
// back; each window is then closed as a window manager would close it. The medians and the median
// of the pairs' ratios are printed.
//
//   DISPLAY=:N launch_bench PATH_TO_DREVIK REPOSITORY [ROUNDS]

#include <stdlib.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "process/process.hpp"
#include "threads/executor.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int bare_window(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  window.resize(1500, 950);
  window.show();
  return QApplication::exec();
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return found;
}

// Starts the program and answers the milliseconds until the server maps its first window, which
// is then asked to close; none when no window came within a minute.
std::optional<double> launch(xcb_connection_t* connection, xcb_window_t root,
                             const drevik::process::Options& options) {
  const auto start = Clock::now();
  std::promise<void> ran;
  std::future<void> child = ran.get_future();
  if (!drevik::threads::executor().post(drevik::threads::Priority::waited, "launching the program",
                                        [options, &ran] {
                                          (void)drevik::process::run(options);
                                          ran.set_value();
                                        })) {
    return std::nullopt;
  }
  std::optional<double> shown;
  xcb_window_t window = XCB_WINDOW_NONE;
  const int fd = xcb_get_file_descriptor(connection);
  const auto until = start + std::chrono::seconds(60);
  while (window == XCB_WINDOW_NONE && Clock::now() < until) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection);
    if (event == nullptr) {
      fd_set ready;
      FD_ZERO(&ready);
      FD_SET(fd, &ready);
      timeval wait{0, 100000};
      ::select(fd + 1, &ready, nullptr, nullptr, &wait);
      continue;
    }
    if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
      const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
      if (mapped->event == root && mapped->override_redirect == 0) {
        window = mapped->window;
        shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
    }
    std::free(event);
  }
  if (window != XCB_WINDOW_NONE) {
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = window;
    close.type = atom(connection, "WM_PROTOCOLS");
    close.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    close.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&close));
    xcb_flush(connection);
  }
  child.wait();  // the options' time-out ends a child that does not close
  return shown;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) {
    return bare_window(argc, argv);
  }
  if (argc < 3 || std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "usage: DISPLAY=:N launch_bench PATH_TO_DREVIK REPOSITORY [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
  char folder[] = "/tmp/drevik-launch-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return 1;
  const fs::path home(folder);
  // No configuration, cache or store of the person's.
  const std::vector<std::pair<std::string, std::string>> env = {
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_STATE_HOME", (home / "state").string()}};

  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fprintf(stderr, "cannot connect to the X display\n");
    return 1;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(connection);

  const drevik::process::Options bare{
      .argv = {fs::canonical("/proc/self/exe").string(), "--bare-window"},
      .env = env,
      .stdout_mode = drevik::process::Stream::Discard,
      .stderr_mode = drevik::process::Stream::Discard,
      .timeout = std::chrono::seconds(90)};
  const drevik::process::Options program{.argv = {argv[1], "--repo", argv[2], "-r", "HEAD~3..HEAD"},
                                         .env = env,
                                         .stdout_mode = drevik::process::Stream::Discard,
                                         .stderr_mode = drevik::process::Stream::Discard,
                                         .timeout = std::chrono::seconds(90)};
  std::vector<double> bares;
  std::vector<double> ours;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const auto b = launch(connection, root, bare);
    const auto d = launch(connection, root, program);
    if (!b || !d) {
      std::fprintf(stderr, "a window did not appear\n");
      return 1;
    }
    bares.push_back(*b);
    ours.push_back(*d);
    ratios.push_back(*d / *b);
  }
  std::printf("%d rounds; medians in ms\n", rounds);
  std::printf("drevik to its window shown %8.1f   bare Qt window %8.1f   ratio %.2f\n",
              median(ours), median(bares), median(ratios));
  xcb_disconnect(connection);
  fs::remove_all(home);
  return 0;
}
