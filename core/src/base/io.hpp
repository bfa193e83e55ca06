#pragma once

#include <string_view>

namespace drevik {

/// Writes all of `text` to `fd`, going on after partial writes and interruptions; false with
/// errno set (EIO for a write that took nothing) when the system refused.
bool write_all(int fd, std::string_view text) noexcept;

/// Writes `text` to standard error whole, ignoring failures.
void write_stderr(std::string_view text) noexcept;

/// Writes the warning "drevik: {text}" and a newline to standard error in one piece, so that
/// warnings of several threads never mix.
void warn(std::string_view text) noexcept;

}  // namespace drevik
