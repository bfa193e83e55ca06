#include "base/io.hpp"

#include <cerrno>
#include <string>

#include <unistd.h>

namespace drevik {

bool write_all(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      if (n == 0) {
        errno = EIO;
      }
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void write_stderr(std::string_view text) noexcept { (void)write_all(STDERR_FILENO, text); }

void warn(std::string_view text) noexcept {
  try {
    std::string line = "drevik: ";
    line += text;
    line += '\n';
    write_stderr(line);
  } catch (...) {
  }
}

}  // namespace drevik
