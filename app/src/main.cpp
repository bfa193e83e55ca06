#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>

#include <QThread>

#include "base/error.hpp"
#include "entry/entry.hpp"
#include "log/log.hpp"
#include "process/process.hpp"
#include "threads/executor.hpp"
#include "window/window.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Before the toolkit and any thread: a display with no session bus must not get one started.
  drevik::window::keep_session_bus_from_starting();
  // Qt takes the first thread that meets it for its main one, and every thread of the program is
  // the executor's, at the niceness of the thread that makes it: both are this one.
  (void)QThread::currentThread();
  drevik::threads::Executor& executor = drevik::threads::executor();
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
  // The jobs whose children were ended end too, and the highlighting threads with them; a task
  // waiting on a call that does not come back (the desktop's bus) is given up after a while.
  if (const std::size_t left = executor.shutdown(std::chrono::seconds(2)); left > 0) {
    drevik::log::log_line("{} background task(s) still running at the end", left);
  }
  // A task still running after that may use what static destructors destroy: end without them.
  std::fflush(nullptr);
  ::_exit(status);
}
