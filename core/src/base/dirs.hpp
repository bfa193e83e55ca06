#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.hpp"

namespace drevik {

/// The folder an environment variable names, when it is set, not empty and an absolute path.
[[nodiscard]] std::optional<std::filesystem::path> env_dir(const char* name);

/// `$xdg_variable/drevik`, else `$HOME/home_relative`, each variable counted only as `env_dir`
/// counts it; none when neither is usable.
[[nodiscard]] std::optional<std::filesystem::path> program_dir(const char* xdg_variable,
                                                               std::string_view home_relative);

/// Creates the folder and its missing parents, each new one private to the user (0700);
/// an existing folder is fine. Fails with "could not create {}" and the system's error.
[[nodiscard]] Result<void> create_private_dirs(const std::filesystem::path& dir);

}  // namespace drevik
