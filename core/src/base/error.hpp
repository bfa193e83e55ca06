// The base of every module: errors as values, UTF-8 text, folders, the clock and whole
// writes. It includes nothing of drevik.
#pragma once

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace drevik {

/// An error as a value: what went wrong, and the chain of causes below it, outermost first.
struct Error {
  std::string message;
  std::vector<std::string> causes;

  Error() = default;
  explicit Error(std::string message_text) : message(std::move(message_text)) {}
  Error(std::string message_text, std::vector<std::string> cause_list)
      : message(std::move(message_text)), causes(std::move(cause_list)) {}

  /// A new error that says what was being done, with this error as its first cause.
  [[nodiscard]] Error context(std::string outer) const&;
  [[nodiscard]] Error context(std::string outer) &&;

  /// Adds one cause below the existing ones (for example a system error text).
  Error& caused_by(std::string cause);

  /// The one-line form: the message, then each cause after ": ".
  [[nodiscard]] std::string one_line() const;

  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

/// The unexpected value of an error with a formatted message.
template <class... Args>
[[nodiscard]] std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected(Error(fmt::format(format, std::forward<Args>(args)...)));
}

[[nodiscard]] inline std::unexpected<Error> fail(Error error) {
  return std::unexpected(std::move(error));
}

/// The report of an error that ends the run: "Error: ", the message, and a "Caused by:" block.
[[nodiscard]] std::string fatal_report(const Error& error);

/// The text of a system error number, as strerror gives it (thread-safe).
[[nodiscard]] std::string errno_text(int error_number);

/// An error with `message` caused by the system error `error_number`.
[[nodiscard]] Error system_error(std::string message, int error_number);

}  // namespace drevik
