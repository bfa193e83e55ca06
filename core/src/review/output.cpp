/*
 * Renders a review as JSON or Markdown and writes it to a file or standard output, reporting a
 * system failure as an error that carries its errno.
 */
#include "review/output.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/io.hpp"
#include "base/utf8.hpp"
#include "review/json.hpp"
#include "review/markdown.hpp"

namespace drevik::review {

namespace {

Result<void> write_file(const std::filesystem::path& path, std::string_view text) {
  const auto failure = [&](int error_number) {
    return fail(system_error(fmt::format("could not write {}", path_text(path)), error_number));
  };
  // The process's umask narrows mode 0666, which applies only when the file is created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return failure(errno);
  }
  if (!write_all(fd, text)) {
    // Saved first, since close may overwrite errno and the message would then give the wrong
    // cause.
    const int error_number = errno;
    ::close(fd);
    return failure(error_number);
  }
  // A close interrupted by a signal has still closed the file on Linux.
  if (::close(fd) != 0 && errno != EINTR) {
    return failure(errno);
  }
  return {};
}

}  // namespace

std::string review_text(const Review& review, Format format) {
  return format == Format::Json ? pretty_json(review_json(review)) : review_markdown(review);
}

Result<void> print_review(const Review& review, Format format,
                          const std::optional<std::filesystem::path>& output) {
  std::string text = review_text(review, format);
  if (output) {
    return write_file(*output, text);
  }
  // Only the terminal path gets this newline; write_file has already returned with the text
  // unchanged.
  text += '\n';
  if (!write_all(STDOUT_FILENO, text)) {
    return fail(system_error("could not write the review to standard output", errno));
  }
  return {};
}

}  // namespace drevik::review
