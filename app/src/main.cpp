#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include "base/error.hpp"
#include "entry/entry.hpp"
#include "log/log.hpp"
#include "process/process.hpp"
#include "window/window.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const auto result = drevik::entry::review_main(argc, argv, drevik::window::run_window,
                                                 drevik::window::read_desktop_appearance);
  int status = 0;
  if (!result) {
    const std::string report = drevik::fatal_report(result.error());
    (void)!::write(STDERR_FILENO, report.data(), report.size());
    status = 1;
  }
  // The version control commands of jobs still running (a `show` that hangs) end with the
  // program, reaped, instead of outliving it.
  if (const std::size_t ended = drevik::process::end_children(std::chrono::milliseconds(500));
      ended > 0) {
    drevik::log::log_line("ended {} child process(es) still running", ended);
  }
  // Background jobs of the window may still be running: end without running static
  // destructors under them.
  std::fflush(nullptr);
  ::_exit(status);
}
