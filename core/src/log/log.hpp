// The program's log: leveled lines on standard error, one write each.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/error.hpp"

namespace drevik::log {

/// Sets the process-wide log destination once: none, standard error ("-") or a file that is
/// created or truncated. Installs the terminate handler that logs an internal fault. A second
/// call keeps the first destination.
[[nodiscard]] Result<void> open_log(const std::optional<std::filesystem::path>& path);

/// Forgets the destination and the start instant, as if the log had never been opened, so that a
/// test can open one of its own. A file destination is closed; a line another thread is writing
/// meanwhile goes to the old destination or nowhere, never to a reused descriptor.
void reset_log() noexcept;

/// Whether a log destination is set; lets callers skip formatting when it is not.
[[nodiscard]] bool log_enabled() noexcept;

/// Writes one line "[{seconds:8.3}s] {text}" to the log; does nothing without a log and never
/// fails. Each line is written whole, so lines of several threads never mix.
void write_log_line(std::string_view text) noexcept;

/// Formats and writes one log line, formatting nothing when no log was asked for.
template <class... Args>
void log_line(fmt::format_string<Args...> format, Args&&... args) noexcept {
  if (!log_enabled()) {
    return;
  }
  try {
    write_log_line(fmt::format(format, std::forward<Args>(args)...));
  } catch (...) {
  }
}

/// Whether debug lines are written: a destination is set and the environment variable
/// DREVIK_LOG_DEBUG was "1" when the log was opened. They say where the window's parts lie, for
/// the end-to-end tests that drive it.
[[nodiscard]] bool debug_enabled() noexcept;

/// Formats and writes one debug line, formatting nothing when debug lines are off.
template <class... Args>
void debug_line(fmt::format_string<Args...> format, Args&&... args) noexcept {
  if (!debug_enabled()) {
    return;
  }
  try {
    write_log_line(fmt::format(format, std::forward<Args>(args)...));
  } catch (...) {
  }
}

/// The log line for the given elapsed seconds and text, newline included.
[[nodiscard]] std::string format_log_line(double seconds, std::string_view text);

/// Logs "ended: {description}" for an internal fault, then hands over to the previous handler.
void log_panic(std::string_view description) noexcept;

}  // namespace drevik::log
