#include "config/saving.hpp"

#include <atomic>
#include <cerrno>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "cache/notebook.hpp"
#include "config/builtin.hpp"
#include "config/programs.hpp"
#include "config/reader.hpp"
#include "config/stack.hpp"

namespace drevik::config {

namespace {

Error write_error(const std::filesystem::path& path, int error_number) {
  return system_error(fmt::format("could not write {}", path_text(path)), error_number);
}

// A name for a temporary file beside `path` that no other writer picks.
std::filesystem::path temporary_beside(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  return path.parent_path() / fmt::format(".{}.{}-{:x}-{}.tmp", path.filename().string(),
                                          ::getpid(), seed, counter.fetch_add(1));
}

// Replaces `target` with `text`: a temporary file in the same folder, written whole and synced,
// then renamed over it, so a failure half-way never leaves the old file damaged. A new file gets
// 0666 less the umask; an existing one keeps its permissions.
Result<void> replace_file(const std::filesystem::path& shown, const std::filesystem::path& target,
                          std::string_view text) {
  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_beside(target);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) {
    return std::unexpected(write_error(shown, errno));
  }
  auto fail_with = [&](int error_number) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return std::unexpected(write_error(shown, error_number));
  };
  if (existed && ::fchmod(fd, old.st_mode & 07777) != 0) {
    return fail_with(errno);
  }
  if (!write_all(fd, text)) {
    return fail_with(errno);
  }
  if (::fsync(fd) != 0) {
    return fail_with(errno);
  }
  if (::close(fd) != 0) {
    const int error_number = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(write_error(shown, error_number));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error_number = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(write_error(shown, error_number));
  }
  return {};
}

// The file that is really written for `path`. A repository's file is refused when it is a
// symbolic link or not a regular file: a cloned repository must not be able to point the
// window's save at another file. The person's own file may be a link; its target is written.
Result<std::filesystem::path> write_target(const std::filesystem::path& path, ConfigFileKind kind) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return path;
  }
  if (S_ISLNK(status.st_mode)) {
    if (kind == ConfigFileKind::Repository) {
      return std::unexpected(
          Error(fmt::format("could not write {}", path_text(path)),
                {"it is a symbolic link, and a repository's configuration file is never written "
                 "through one"}));
    }
    std::error_code error;
    auto target = std::filesystem::canonical(path, error);
    if (error) {
      return std::unexpected(
          Error(fmt::format("could not write {}", path_text(path)), {error.message()}));
    }
    return target;
  }
  if (!S_ISREG(status.st_mode)) {
    return std::unexpected(
        Error(fmt::format("could not write {}", path_text(path)), {"it is not a regular file"}));
  }
  return path;
}

}  // namespace

std::filesystem::path settings_file_path(const std::filesystem::path& root, const NamePair& names) {
  if (auto path = first_regular_file(root, names)) {
    return *path;
  }
  return root / names[0];
}

Result<void> check_config_text(std::string_view text) {
  auto edited = parse_toml(text);
  if (!edited) {
    return std::unexpected(std::move(edited.error()).context("this is not valid TOML"));
  }
  auto merged = parse_toml(builtin_config_text());
  if (!merged) {
    return std::unexpected(
        std::move(merged.error()).context("the built-in configuration does not parse"));
  }
  merge_toml(*merged, *edited);
  auto config = read_config(*merged);
  if (!config) {
    std::string cause = config.error().text();
    cause.pop_back();  // the text's final line feed
    return std::unexpected(Error("this would not be read", {std::move(cause)}));
  }
  return {};
}

Result<void> write_config_file(const std::filesystem::path& path, std::string_view text,
                               ConfigFileKind kind) {
  if (auto checked = check_config_text(text); !checked) {
    return checked;
  }
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
      return std::unexpected(Error(
          fmt::format("could not create {}", path_text(path.parent_path())), {error.message()}));
    }
  }
  auto target = write_target(path, kind);
  if (!target) {
    return std::unexpected(std::move(target.error()));
  }
  return replace_file(path, *target, text);
}

namespace {

// The key the trust of a file with this content is kept under, the repository files its commands
// name included; a text that does not parse names none.
std::string file_trust_key(const std::filesystem::path& path, std::string_view content) {
  auto table = parse_toml(content);
  return table ? covering_trust_key(path, content, *table) : trust_key(path, content);
}

}  // namespace

Result<void> save_config_file(cache::NotebookLock* notebook, const std::filesystem::path& path,
                              std::string_view text, ConfigFileKind kind) {
  std::optional<std::string> old_key;
  bool was_trusted = false;
  // Only a regular file has old content: opening a link to a pipe or a terminal would wait
  // for input, and such a path is refused by the write anyway.
  auto old = is_regular_path(path) ? read_file_bytes(path) : fail("not a regular file");
  if (old) {
    old_key = file_trust_key(path, *old);
    if (notebook != nullptr) {
      auto touched = cache::touch_trust_row(notebook->connection(), *old_key);
      was_trusted = touched && *touched;
    }
  }
  if (auto written = write_config_file(path, text, kind); !written) {
    return written;
  }
  if (!was_trusted) {
    return {};
  }
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : path;
  if (auto deleted = cache::delete_trust_row(notebook->connection(), *old_key); !deleted) {
    return deleted;
  }
  return cache::insert_trust_row(notebook->connection(), file_trust_key(path, text),
                                 path_text(path), path_text(folder));
}

}  // namespace drevik::config
