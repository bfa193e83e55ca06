#pragma once

// Runs a job's work so that no error or exception escapes its thread.

#include <exception>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/error.hpp"

namespace drevik::queries {

/// Runs `work` (returning a `Result`) and gives its value, or the one-line text of what went
/// wrong named by `phase`: "{phase} failed: {error}" for an error, "{phase} panicked: {what}" for
/// an exception, "{phase} panicked: no message" for anything else thrown.
template <class F>
auto guarded(std::string_view phase, F&& work)
    -> std::expected<typename std::invoke_result_t<F>::value_type, std::string> {
  try {
    auto result = std::forward<F>(work)();
    if (!result) {
      return std::unexpected(fmt::format("{} failed: {}", phase, result.error().one_line()));
    }
    if constexpr (std::is_void_v<typename std::invoke_result_t<F>::value_type>) {
      return {};
    } else {
      return std::move(*result);
    }
  } catch (const std::exception& e) {
    try {
      return std::unexpected(fmt::format("{} panicked: {}", phase, e.what()));
    } catch (...) {
    }
  } catch (...) {
  }
  try {
    return std::unexpected(fmt::format("{} panicked: no message", phase));
  } catch (...) {
    return std::unexpected(std::string());
  }
}

}  // namespace drevik::queries
