#include "document/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "document/json.hpp"
#include "document/markdown.hpp"

namespace drevik::review {

namespace {

// A write the deadline ended says so, not the system's word for a network time-out.
Error write_failure(std::string message, int error_number) {
  if (error_number == ETIMEDOUT) {
    return Error(std::move(message))
        .caused_by("the run was asked to end and the reader did not take the rest in time");
  }
  return system_error(std::move(message), error_number);
}

Error write_error(const std::filesystem::path& path, int error_number) {
  return write_failure(fmt::format("could not write {}", path_text(path)), error_number);
}

// Where the review file goes: a link is followed, so that the file it names is replaced.
std::filesystem::path resolved(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_symlink(path, error)) {
    auto target = std::filesystem::weakly_canonical(path, error);
    if (!error) {
      return target;
    }
  }
  return path;
}

// Whether `path` names something other than a regular file (a device, a pipe): written in place.
bool is_special(const std::filesystem::path& path) {
  struct stat about {};
  return ::stat(path.c_str(), &about) == 0 && !S_ISREG(about.st_mode) && !S_ISDIR(about.st_mode);
}

// A new file beside `path` under a hidden temporary name; its descriptor and name.
// Failures name `shown`, the path as the person gave it.
Result<std::pair<int, std::string>> temporary_beside(const std::filesystem::path& path,
                                                     const std::filesystem::path& shown) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) {
    folder = ".";
  }
  std::string name = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    return fail(write_error(shown, errno));
  }
  return std::pair{fd, std::move(name)};
}

// The mode a new file of this process gets: 0666 less the umask, read without changing it.
mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Umask:")) {
      unsigned mask = 0;
      const auto digits = line.find_first_of("01234567");
      if (digits != std::string::npos &&
          std::from_chars(line.data() + digits, line.data() + line.size(), mask, 8).ec ==
              std::errc()) {
        return 0666U & ~mask;
      }
    }
  }
  return 0644;
}

Result<void> write_in_place(const std::filesystem::path& path, std::string_view text,
                            const WriteDeadline& deadline) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return fail(write_error(path, errno));
  }
  if (!write_all_before(fd, text, deadline)) {
    const int error_number = errno;
    ::close(fd);
    return fail(write_error(path, error_number));
  }
  // A close interrupted by a signal has still closed the file on Linux.
  if (::close(fd) != 0 && errno != EINTR) {
    return fail(write_error(path, errno));
  }
  return {};
}

Result<void> write_file(const std::filesystem::path& given, std::string_view text,
                        const WriteDeadline& deadline) {
  const std::filesystem::path path = resolved(given);
  if (is_special(path)) {
    return write_in_place(path, text, deadline);
  }
  auto made = temporary_beside(path, given);
  if (!made) {
    return fail(std::move(made.error()));
  }
  const auto [fd, name] = *made;
  const auto give_up = [&, fd = fd, name = name](int error_number) {
    ::close(fd);
    ::unlink(name.c_str());
    return fail(write_error(given, error_number));
  };
  struct stat about {};
  const mode_t mode = ::stat(path.c_str(), &about) == 0 ? about.st_mode & 07777 : new_file_mode();
  if (::fchmod(fd, mode) != 0 || !write_all_before(fd, text, deadline) || ::fsync(fd) != 0) {
    return give_up(errno);
  }
  if (::close(fd) != 0 && errno != EINTR) {
    const int error_number = errno;
    ::unlink(name.c_str());
    return fail(write_error(given, error_number));
  }
  if (::rename(name.c_str(), path.c_str()) != 0) {
    const int error_number = errno;
    ::unlink(name.c_str());
    return fail(write_error(given, error_number));
  }
  // The rename itself reaches the disk with the folder.
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace

std::string review_text(const Review& review, Format format) {
  return format == Format::Json ? pretty_json(review_json(review)) : review_markdown(review);
}

Result<void> check_output(const std::filesystem::path& output) {
  const std::filesystem::path path = resolved(output);
  struct stat about {};
  if (::stat(path.c_str(), &about) == 0 && S_ISDIR(about.st_mode)) {
    return fail(write_error(output, EISDIR));
  }
  if (is_special(path)) {
    return {};
  }
  auto made = temporary_beside(path, output);
  if (!made) {
    return fail(std::move(made.error()));
  }
  ::close(made->first);
  ::unlink(made->second.c_str());
  return {};
}

Result<void> print_review(const Review& review, Format format,
                          const std::optional<std::filesystem::path>& output,
                          const WriteDeadline& deadline) {
  std::string text = review_text(review, format);
  if (output) {
    return write_file(*output, text, deadline);
  }
  text += '\n';
  if (!write_all_before(STDOUT_FILENO, text, deadline)) {
    return fail(write_failure("could not write the review to standard output", errno));
  }
  return {};
}

}  // namespace drevik::review
