#include "log/log.hpp"

#include <time.h>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/io.hpp"
#include "base/utf8.hpp"

namespace drevik::log {

namespace {

struct LogSink {
  enum class Kind { none, standard_error, file };
  // Read without the lock to skip work; set to none under the lock when the sink is closed.
  std::atomic<Kind> kind = Kind::none;
  int fd = -1;
  std::mutex mutex;
};

std::atomic<LogSink*> sink_cell{nullptr};
std::atomic<bool> start_set{false};
std::atomic<bool> debug_on{false};
timespec start_instant{};
std::terminate_handler previous_terminate = nullptr;
std::once_flag terminate_installed;

double elapsed_seconds() noexcept {
  if (!start_set.load(std::memory_order_acquire)) {
    return 0.0;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long sec = now.tv_sec - start_instant.tv_sec;
  long long nsec = now.tv_nsec - start_instant.tv_nsec;
  if (nsec < 0) {
    nsec += 1'000'000'000;
    sec -= 1;
  }
  if (sec < 0) {
    return 0.0;
  }
  return static_cast<double>(sec) + static_cast<double>(nsec) / 1'000'000'000.0;
}

[[noreturn]] void terminate_with_log() noexcept {
  std::string description = "terminate called without an active exception";
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      description = fmt::format("uncaught exception: {}", e.what());
    } catch (...) {
      description = "uncaught exception of an unknown type";
    }
  }
  log_panic(description);
  std::abort();
}

// Whether the path is the single component "-", trailing slashes allowed.
bool is_dash(const std::filesystem::path& path) {
  const std::string& s = path.native();
  return !s.empty() && s.front() == '-' && s.find_first_not_of('/', 1) == std::string::npos;
}

}  // namespace

std::string format_log_line(double seconds, std::string_view text) {
  return fmt::format("[{:>8.3f}s] {}\n", seconds, text);
}

Result<void> open_log(const std::optional<std::filesystem::path>& path) {
  auto sink = std::make_unique<LogSink>();
  if (path && is_dash(*path)) {
    sink->kind = LogSink::Kind::standard_error;
  } else if (path) {
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      return fail(
          system_error(fmt::format("could not write the log to {}", path_text(*path)), errno));
    }
    sink->kind = LogSink::Kind::file;
    sink->fd = fd;
  }
  LogSink* expected = nullptr;
  if (sink_cell.compare_exchange_strong(expected, sink.get(), std::memory_order_acq_rel)) {
    sink.release();  // lives until the process exits
    const char* debug = std::getenv("DREVIK_LOG_DEBUG");
    debug_on.store(debug != nullptr && std::string_view(debug) == "1", std::memory_order_release);
  } else if (sink->fd >= 0) {
    ::close(sink->fd);
  }
  if (!start_set.load(std::memory_order_acquire)) {
    clock_gettime(CLOCK_MONOTONIC, &start_instant);
    start_set.store(true, std::memory_order_release);
  }
  std::call_once(terminate_installed,
                 [] { previous_terminate = std::set_terminate(terminate_with_log); });
  return {};
}

bool log_enabled() noexcept {
  const LogSink* sink = sink_cell.load(std::memory_order_acquire);
  return sink != nullptr && sink->kind != LogSink::Kind::none;
}

void reset_log() noexcept {
  LogSink* sink = sink_cell.exchange(nullptr, std::memory_order_acq_rel);
  if (sink != nullptr) {
    // A writer that loaded the sink before the exchange may still hold it, so the sink itself is
    // kept, where it can still be reached; it only stops writing.
    static std::mutex retired_mutex;
    static auto* retired = new std::vector<LogSink*>();
    {
      std::lock_guard retired_lock(retired_mutex);
      try {
        retired->push_back(sink);
      } catch (...) {
        // Without room to note it the sink is only unreachable, never freed early.
      }
    }
    std::lock_guard lock(sink->mutex);
    sink->kind = LogSink::Kind::none;
    if (sink->fd >= 0) {
      ::close(sink->fd);
      sink->fd = -1;
    }
  }
  start_set.store(false, std::memory_order_release);
  debug_on.store(false, std::memory_order_release);
}

bool debug_enabled() noexcept { return debug_on.load(std::memory_order_acquire) && log_enabled(); }

void write_log_line(std::string_view text) noexcept {
  LogSink* sink = sink_cell.load(std::memory_order_acquire);
  if (sink == nullptr || sink->kind == LogSink::Kind::none) {
    return;
  }
  try {
    const std::string line = format_log_line(elapsed_seconds(), text);
    // Standard error too: a long line may be written in pieces, which must not mix with another's.
    std::lock_guard lock(sink->mutex);
    const LogSink::Kind kind = sink->kind;
    if (kind == LogSink::Kind::none) {
      return;
    }
    (void)write_all(kind == LogSink::Kind::standard_error ? STDERR_FILENO : sink->fd, line);
  } catch (...) {
  }
}

void log_panic(std::string_view description) noexcept {
  try {
    write_log_line(fmt::format("ended: {}", description));
  } catch (...) {
  }
  if (previous_terminate != nullptr && previous_terminate != terminate_with_log) {
    previous_terminate();
  }
}

}  // namespace drevik::log
