/*
 * Finds per-user folders through environment variables and creates folders on disk. An unset,
 * empty or relative variable counts as absent, so program_dir falls through from the XDG variable
 * to HOME and then to none. create_private_dirs walks the path from its top down and stops at the
 * first failure, leaving the folders it has already made.
 */
#include "base/dirs.hpp"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>

#include "base/utf8.hpp"

namespace drevik {

std::optional<std::filesystem::path> env_dir(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  std::filesystem::path dir(value);
  if (!dir.is_absolute()) {
    return std::nullopt;
  }
  return dir;
}

std::optional<std::filesystem::path> program_dir(const char* xdg_variable,
                                                 std::string_view home_relative) {
  if (auto dir = env_dir(xdg_variable)) {
    return *dir / "drevik";
  }
  if (auto home = env_dir("HOME")) {
    return *home / std::filesystem::path(home_relative);
  }
  return std::nullopt;
}

Result<void> create_private_dirs(const std::filesystem::path& dir) {
  // Each missing folder on the way is made with mkdir(0700), so a new store folder is never
  // readable by other users whatever the umask allows.
  std::filesystem::path partial;
  for (const auto& component : dir) {
    partial /= component;
    // The root is never created, and a trailing slash yields an empty last component: "/a/b/"
    // walks as "/", "a", "b", "".
    if (component.empty() || component == partial.root_path()) {
      continue;
    }
    struct stat status {};
    if (::stat(partial.c_str(), &status) == 0) {
      if (S_ISDIR(status.st_mode)) {
        continue;
      }
      return std::unexpected(
          system_error(fmt::format("could not create {}", path_text(dir)), ENOTDIR));
    }
    if (::mkdir(partial.c_str(), 0700) != 0) {
      // Saved at once, since building the message below may overwrite errno.
      const int error = errno;
      // Another process may make the folder between the stat and the mkdir, so EEXIST is no
      // failure.
      if (error != EEXIST) {
        return std::unexpected(
            system_error(fmt::format("could not create {}", path_text(dir)), error));
      }
    }
  }
  return {};
}

}  // namespace drevik
