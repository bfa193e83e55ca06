#include "diff/difft/difft.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "diff/lines.hpp"
#include "diff/words/unicode.hpp"
#include "diff/words/word_pass.hpp"
#include "process/process.hpp"
#include "threads/executor.hpp"

namespace drevik::diff {

namespace {

constexpr std::string_view engine_name = "difft";

DiffEngineError failed(std::string_view path, std::string message) {
  return {EngineFailed{std::string(engine_name), std::string(path), std::move(message)}};
}

// A pipe whose two ends are closed on exec, so that no other child inherits them.
struct PipeEnds {
  int read = -1;
  int write = -1;
};

std::optional<PipeEnds> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  return PipeEnds{fds[0], fds[1]};
}

void close_pipe(PipeEnds& ends) {
  if (ends.read >= 0) ::close(ends.read);
  if (ends.write >= 0) ::close(ends.write);
  ends = {};
}

// The first line of a text, without its "\r".
std::string_view first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.size() != text.size() && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::optional<std::string> difft_version(const DifftCommand& command) {
  process::Options options;
  options.argv = {command.program, "--version"};
  options.env = command.env;
  auto outcome = process::run(options);
  if (!outcome) {
    return std::nullopt;
  }
  const std::string text = lossy_utf8(outcome->stdout_bytes);
  const std::string_view line = trim_white_space(first_line(text));
  if (line.empty() || !outcome->success()) {
    return std::nullopt;
  }
  return std::string(line);
}

void feed_difft_pipe(PipeWriter writer) noexcept {
  // A reader that has gone gives EPIPE here rather than a signal, whatever the process does with
  // SIGPIPE.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::string_view rest = writer.bytes;
  while (!rest.empty()) {
    const ssize_t written = ::write(writer.fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  ::close(writer.fd);
  std::string().swap(writer.bytes);
}

std::expected<std::string, DiffEngineError> run_difft(const DifftCommand& command,
                                                      std::string_view path,
                                                      std::string_view old_text,
                                                      std::string_view new_text) {
  auto old_pipe = make_pipe();
  if (!old_pipe) {
    return std::unexpected(failed(path, "could not make a pipe: " + errno_text(errno)));
  }
  auto new_pipe = make_pipe();
  if (!new_pipe) {
    const int error = errno;
    close_pipe(*old_pipe);
    return std::unexpected(failed(path, "could not make a pipe: " + errno_text(error)));
  }

  // The read ends become descriptors 3 and 4 of the child; lifted above those numbers here, so
  // that a failure to arrange it is told apart from a child that cannot start.
  for (PipeEnds* ends : {&*old_pipe, &*new_pipe}) {
    if (ends->read > 4) continue;
    const int moved = ::fcntl(ends->read, F_DUPFD_CLOEXEC, 5);
    if (moved < 0) {
      const int error = errno;
      close_pipe(*old_pipe);
      close_pipe(*new_pipe);
      return std::unexpected(
          failed(path, "could not hand difftastic the pipes: " + errno_text(error)));
    }
    ::close(ends->read);
    ends->read = moved;
  }

  // The writers run while difftastic does, and the run does not wait for them. A side that is
  // never read ends with a broken pipe once the child and the run's copy of the read end are gone.
  PipeEnds* pipes[] = {&*old_pipe, &*new_pipe};
  const std::string_view sides[] = {old_text, new_text};
  for (int k = 0; k < 2; ++k) {
    auto writer = std::make_shared<PipeWriter>(PipeWriter{pipes[k]->write, std::string(sides[k])});
    if (!threads::executor().post(threads::current_priority(), "feeding difftastic",
                                  [writer] { feed_difft_pipe(std::move(*writer)); })) {
      close_pipe(*old_pipe);
      close_pipe(*new_pipe);
      return std::unexpected(failed(path, "could not start a thread to feed it"));
    }
    pipes[k]->write = -1;
  }

  process::Options options;
  options.argv = {
      command.program,   "--display", "json", "--color", "never",     "--context", "1000000", "--",
      std::string(path), "/dev/fd/3", "-",    "100644",  "/dev/fd/4", "-",         "100644"};
  options.env = command.env;
  options.env.emplace_back("DFT_UNSTABLE", "yes");
  // The run closes the read ends once the child has them (or could not start).
  options.handed = {{old_pipe->read, 3}, {new_pipe->read, 4}};
  auto outcome = process::run(options);
  if (!outcome) {
    // A child that started and could not be waited for is a failure on this file, so the file
    // still gets the line diff; one that could not start means no difftastic.
    const Error& error = outcome.error();
    if (error.message == process::wait_failure_message) {
      return std::unexpected(failed(path, "difftastic could not be waited for: " +
                                              (error.causes.empty() ? std::string("no reason given")
                                                                    : error.causes.front())));
    }
    return std::unexpected(DiffEngineError{EngineMissing{std::string(engine_name)}});
  }
  if (!outcome->success()) {
    return std::unexpected(
        failed(path, std::string(trim_white_space(lossy_utf8(outcome->stderr_bytes)))));
  }
  return std::move(outcome->stdout_bytes);
}

std::expected<FileReport, DiffEngineError> parse_difft_report(std::string_view output,
                                                              std::string_view path,
                                                              const DifftCommand& command) {
  auto report = read_difft_report(output);
  if (report) {
    return std::move(*report);
  }
  std::string version = difft_version(command).value_or(
      "version unknown \xE2\x80\x94 asking the engine for it failed too");
  return std::unexpected(DiffEngineError{Unparsable{
      std::string(engine_name), std::string(path), std::move(version), std::move(report.error())}});
}

model::EngineDiff map_difft_report(const FileReport& report, std::string_view old_text,
                                   std::string_view new_text) {
  GatheredChanges gathered[2];
  for (const auto& chunk : report.chunks) {
    for (const auto& row : chunk) {
      const std::optional<SideLine>* sides[] = {&row.lhs, &row.rhs};
      for (int k = 0; k < 2; ++k) {
        if (!*sides[k]) continue;
        auto& list = gathered[k][(*sides[k])->line_number];
        for (const auto& change : (*sides[k])->changes) {
          list.push_back({change.start, change.end, change.highlight});
        }
      }
    }
  }
  model::EngineDiff diff;
  diff.language = report.language;
  diff.pairs = report.aligned_lines;
  model::LineChanges* maps[] = {&diff.old_changes, &diff.new_changes};
  for (int k = 0; k < 2; ++k) {
    for (const auto& [line, changes] : gathered[k]) {
      auto& ranges = (*maps[k])[line];
      for (const auto& change : changes) ranges.push_back({change.start, change.end});
    }
  }
  const auto old_lines = line_texts(old_text);
  const auto new_lines = line_texts(new_text);
  word_pass(diff.pairs, gathered[0], gathered[1], old_lines, new_lines, diff.old_changes,
            diff.new_changes);
  return diff;
}

}  // namespace drevik::diff
