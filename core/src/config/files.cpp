#include "config/files.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/utf8.hpp"

namespace drevik::config {

bool is_regular_path(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::optional<std::filesystem::path> first_regular_file(const std::filesystem::path& root,
                                                        const NamePair& names) {
  for (std::string_view name : names) {
    std::filesystem::path path = root / name;
    if (is_regular_path(path)) {
      return path;
    }
  }
  return std::nullopt;
}

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(system_error(fmt::format("could not read {}", path_text(path)), errno));
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int error = errno;
      ::close(fd);
      return std::unexpected(
          system_error(fmt::format("could not read {}", path_text(path)), error));
    }
    if (got == 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

Result<toml::table> parse_toml(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    return fail("{} at line {}, column {}", error.description(), error.source().begin.line,
                error.source().begin.column);
  }
}

Result<ConfigFile> read_config_file(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (!bytes) {
    return std::unexpected(std::move(bytes.error()));
  }
  if (!is_valid_utf8(*bytes)) {
    return std::unexpected(
        Error(fmt::format("{} is not text", path_text(path)), {"stream did not contain valid UTF-8"}));
  }
  auto table = parse_toml(*bytes);
  if (!table) {
    return std::unexpected(
        std::move(table.error()).context(fmt::format("could not parse {}", path_text(path))));
  }
  return ConfigFile{std::move(*bytes), std::move(*table)};
}

bool defines_commands(const toml::table& table) {
  return table.contains("vcs") || table.contains("hooks");
}

}  // namespace drevik::config
