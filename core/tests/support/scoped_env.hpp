/*
 * Changes environment variables for the length of a scope: both constructors save each old value
 * before they set the new one, and the destructor puts the saved values back. The environment
 * belongs to the whole process, so other threads see the change too.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace drevik::test {

/// Sets (or, with nullopt, unsets) environment variables and restores them when dropped.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      // The old value is copied, since the text getenv points to may not survive the setenv that
      // follows.
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      apply(name, value);
    }
  }
  explicit ScopedEnv(const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      apply(name.c_str(), value);
    }
  }
  ~ScopedEnv() {
    // Newest first matters when a name is listed twice. With A=1 and the values 2 then 3, the
    // saved values are 1 and 2; undoing 2 and then 1 ends at the original.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      apply(it->first.c_str(), it->second);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  static void apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace drevik::test
