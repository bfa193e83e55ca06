#include "base/io.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace drevik {

namespace {

// Waits until `fd` takes bytes again; false with errno set when it cannot be waited on.
bool wait_writable(int fd) noexcept {
  for (;;) {
    pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
    const int n = ::poll(&ready, 1, -1);
    if (n > 0) {
      // A reader that went away shows as POLLERR or POLLHUP: the next write says how.
      return true;
    }
    if (n < 0 && errno != EINTR) {
      return false;
    }
  }
}

}  // namespace

bool write_all(int fd, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      // A non-blocking descriptor whose reader is busy: wait for it to drain.
      if (!wait_writable(fd)) {
        return false;
      }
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

bool write_all_before(int fd, std::string_view text, const WriteDeadline& deadline) noexcept {
  using Clock = std::chrono::steady_clock;
  // A pipe or a socket that polls writable takes PIPE_BUF bytes without blocking; a larger
  // write to a blocking one could wait past the deadline.
  struct stat about {};
  const bool streamed =
      ::fstat(fd, &about) == 0 && (S_ISFIFO(about.st_mode) || S_ISSOCK(about.st_mode));
  const std::size_t chunk = streamed ? 4096 : text.size();
  try {
    while (!text.empty()) {
      int wait_ms = 100;
      if (const auto until = deadline ? deadline() : std::nullopt) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
        if (left.count() <= 0) {
          errno = ETIMEDOUT;
          return false;
        }
        wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), wait_ms));
      }
      pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
      const int polled = ::poll(&ready, 1, wait_ms);
      if (polled < 0 && errno != EINTR) {
        return false;
      }
      if (polled <= 0) {
        continue;
      }
      // A reader that went away shows as POLLERR or POLLHUP: the write says how.
      const ssize_t n = ::write(fd, text.data(), std::min(chunk, text.size()));
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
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
  } catch (...) {
    errno = EIO;
    return false;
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

FdOutput::FdOutput(int fd) : fd_(fd) { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

FdOutput::~FdOutput() { (void)drain(); }

bool FdOutput::drain() noexcept {
  const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (failed_ != 0) {
    return false;
  }
  if (!write_all(fd_, pending)) {
    failed_ = errno;
    return false;
  }
  return true;
}

FdOutput::int_type FdOutput::overflow(int_type c) {
  if (!drain()) {
    return traits_type::eof();
  }
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int FdOutput::sync() { return drain() ? 0 : -1; }

std::streamsize FdOutput::xsputn(const char* text, std::streamsize count) {
  if (count > epptr() - pptr()) {
    // Larger than what is left of the buffer: what is buffered, then the text itself.
    if (!drain() || !write_all(fd_, std::string_view(text, static_cast<std::size_t>(count)))) {
      if (failed_ == 0) {
        failed_ = errno;
      }
      return 0;
    }
    return count;
  }
  traits_type::copy(pptr(), text, static_cast<std::size_t>(count));
  pbump(static_cast<int>(count));
  return count;
}

Error stream_write_error(std::string message, const std::ostream& out) {
  const auto* fd_output = dynamic_cast<const FdOutput*>(out.rdbuf());
  if (fd_output != nullptr && fd_output->error() != 0) {
    return system_error(std::move(message), fd_output->error());
  }
  return Error(std::move(message), {"the output stream refused it"});
}

}  // namespace drevik
