#include <unistd.h>

#include <csignal>
#include <string>

#include "base/error.hpp"
#include "entry/entry.hpp"
#include "window/appearance.hpp"
#include "window/window.hpp"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const auto result = drevik::entry::review_main(argc, argv, drevik::window::run_window,
                                                 drevik::window::spawn_appearance_reader);
  if (result) {
    return 0;
  }
  const std::string report = drevik::fatal_report(result.error());
  (void)!::write(STDERR_FILENO, report.data(), report.size());
  return 1;
}
