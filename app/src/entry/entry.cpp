#include "entry/entry.hpp"

#include <unistd.h>

#include <string>

#include "base/error.hpp"

namespace drevik::entry {

int run(int /*argc*/, char** /*argv*/) {
  const std::string report =
      fatal_report(Error("the review window is not part of this build yet"));
  (void)!::write(STDERR_FILENO, report.data(), report.size());
  return 1;
}

}  // namespace drevik::entry
