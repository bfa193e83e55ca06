#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace drevik {

/// Writes all of `text` to `fd`, going on after partial writes and interruptions, and waiting
/// for a non-blocking descriptor to take more when it is full; false with errno set (EIO for a
/// write that took nothing) when the system refused.
bool write_all(int fd, std::string_view text) noexcept;

/// The moment a write is to give up by, once there is one: none while it may wait as long as
/// the reader takes.
using WriteDeadline = std::function<std::optional<std::chrono::steady_clock::time_point>()>;

/// `write_all`, but a reader that has not taken everything by `deadline()` ends the write with
/// ETIMEDOUT. The deadline is asked again at least every 100 ms and after every signal, so a
/// deadline set by a signal handler is kept even while the reader takes nothing.
bool write_all_before(int fd, std::string_view text, const WriteDeadline& deadline) noexcept;

/// Writes `text` to standard error whole, ignoring failures.
void write_stderr(std::string_view text) noexcept;

/// Writes the warning "drevik: {text}" and a newline to standard error in one piece, so that
/// warnings of several threads never mix.
void warn(std::string_view text) noexcept;

/// A stream buffer that hands what a `std::ostream` writes to a descriptor through `write_all`,
/// so that a report waits for a busy reader instead of failing. A failure sticks: the stream
/// goes bad and `error()` says why.
class FdOutput : public std::streambuf {
 public:
  explicit FdOutput(int fd);
  ~FdOutput() override;
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;

  /// The system error number of the first failed write; 0 while none failed.
  [[nodiscard]] int error() const { return failed_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;

 private:
  bool drain() noexcept;

  int fd_;
  int failed_ = 0;
  std::array<char, 4096> buffer_{};
};

/// The error of a write to `out` that failed: `message`, caused by the system's error when the
/// stream writes through an `FdOutput`.
[[nodiscard]] Error stream_write_error(std::string message, const std::ostream& out);

}  // namespace drevik
