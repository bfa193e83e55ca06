// Child processes, started in one place: an argument vector, never a shell, and always reaped.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"

namespace drevik::process {

/// What becomes of the child's standard output or standard error.
enum class Stream {
  Capture,  ///< read whole into the outcome
  Discard,  ///< the null device
  Inherit,  ///< this process's own stream, passed through
  Given,    ///< the descriptor `Options::given_stderr`, taken over (standard error only)
};

/// Bytes written to the child on one of its descriptors through a pipe (the child reads them
/// from that descriptor number, for example as /dev/fd/3).
struct Input {
  int child_fd = 0;
  std::string data;
};

/// A descriptor of this process that the child gets at another number (3 and above), for
/// example the read end of a pipe that a thread of the caller writes into.
struct HandedFd {
  int fd = -1;
  int child_fd = 0;
};

/// One child process to run: an argument vector started directly, never through a shell.
struct Options {
  /// The program first, then its arguments, each passed unchanged.
  std::vector<std::string> argv;
  /// The child's current directory; empty keeps this process's.
  std::filesystem::path cwd;
  /// Variables added to (or replacing those of) the inherited environment, for the child only.
  std::vector<std::pair<std::string, std::string>> env;
  /// Inherited variables whose names begin with one of these are left out (`env` still applies).
  std::vector<std::string> drop_inherited;
  /// Standard input: the null device when absent, else a pipe fed with these bytes, then closed.
  std::optional<std::string> stdin_data;
  /// Further pipes fed with bytes, at descriptor numbers of 3 and above.
  std::vector<Input> inputs;
  /// Descriptors handed to the child. `run` takes them over: each is closed in this process once
  /// the child has started, or when it cannot be started.
  std::vector<HandedFd> handed;
  Stream stdout_mode = Stream::Capture;
  Stream stderr_mode = Stream::Capture;
  /// With `stderr_mode` Given: the descriptor that becomes the child's standard error, for
  /// example the write end of a pipe the caller reads. Taken over as `handed` descriptors are.
  int given_stderr = -1;
  /// After this long the child is killed with SIGKILL (and still reaped); none waits for ever.
  std::optional<std::chrono::milliseconds> timeout;
  /// The child leads a process group of its own, so that `Child::kill` ends whatever it
  /// started too.
  bool own_process_group = false;
};

/// How a child ended and what it printed.
struct Outcome {
  /// The exit status; none when a signal ended the child.
  std::optional<int> exit_code;
  /// The signal that ended the child, if one did.
  std::optional<int> signal;
  /// Whether the child was killed because its time-out passed.
  bool timed_out = false;
  std::string stdout_bytes;
  std::string stderr_bytes;
  /// Monotonic time from the start of the child to its reaping.
  std::chrono::nanoseconds elapsed{0};

  /// Whether the child exited with status 0.
  [[nodiscard]] bool success() const { return exit_code == 0; }
};

/// The path of the program a child would run: a name with a slash as it is, a bare name looked
/// up in `search_path` (PATH's form; the system's default path when absent), where entries that
/// are not absolute are skipped so that nothing is run from the current directory by accident.
[[nodiscard]] Result<std::filesystem::path> find_program(
    std::string_view name, std::optional<std::string_view> search_path);

/// The same, with this process's PATH.
[[nodiscard]] Result<std::filesystem::path> find_program(std::string_view name);

/// The message of `run`'s error when a child that started could not be waited for.
inline constexpr std::string_view wait_failure_message = "the child could not be waited for";

/// Sets a variable for this process's own libraries alone: every child still gets the
/// environment as the caller gave it, that name with its first value or not at all. The one
/// place that changes this process's environment; called in `main` before any thread starts.
void set_own_variable(const std::string& name, const std::string& value);

/// The names of this process's variables that begin with `prefix`, in the environment's order.
[[nodiscard]] std::vector<std::string> inherited_names(std::string_view prefix);

/// Starts the child, feeds its inputs, reads its captured streams together, and reaps it.
/// Fails when the child cannot be started (with the system's error), or, with
/// `wait_failure_message`, when it started and could not be waited for; any exit status, a
/// signal or a time-out is an outcome.
[[nodiscard]] Result<Outcome> run(const Options& options);

/// At the end of the program: kills every child `run` started and has not reaped, and waits up
/// to `grace` for their runs to reap them; a child `run` starts after it is killed at once.
/// Gives how many were still running.
std::size_t end_children(std::chrono::milliseconds grace);

/// How a child ended, as its wait reported it.
struct Ending {
  /// The exit status; none when a signal ended the child.
  std::optional<int> exit_code;
  /// The signal that ended the child, if one did.
  std::optional<int> signal;
  bool core_dumped = false;

  friend bool operator==(const Ending&, const Ending&) = default;
};

/// A child watched step by step, started with the same set-up as `run`: its standard input is
/// a pipe this handle feeds; it is asked without blocking whether it ended, killed, and reaped.
class Child {
 public:
  /// Starts the child of `options`. Standard input is the handle's pipe, whatever `stdin_data`
  /// says; captured streams and further inputs are refused (EINVAL). Fails with the system
  /// error number (ENOENT for a program that is not found).
  [[nodiscard]] static std::expected<Child, int> spawn(const Options& options);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  /// Closes what the handle still holds; a child that was not reaped is left as it is.
  ~Child();

  /// Whether the child has ended, without blocking; an ended child is reaped. Fails with the
  /// system error number when it cannot be waited for.
  [[nodiscard]] std::expected<std::optional<Ending>, int> try_wait();

  /// Sends SIGKILL, to the child's whole process group when it leads one; a failure to send is
  /// ignored.
  void kill() noexcept;

  /// Waits for the child to end, blocking, so that it is reaped; a failure is ignored.
  void reap() noexcept;

  /// Writes what the child takes of `pending` during `slice` and drops it from `pending`. The
  /// pipe is closed once nothing is left or the child stopped reading; then, and while it is
  /// closed, the rest of the slice is slept through.
  void feed_for(std::string_view& pending, std::chrono::milliseconds slice);

  /// Closes the standard-input pipe, so that the child sees the end of its input.
  void close_stdin() noexcept;

 private:
  Child() = default;

  int pid_ = -1;
  int pidfd_ = -1;
  int stdin_ = -1;
  bool reaped_ = false;
  bool group_ = false;
};

/// A short text of how the child ended: "exit status 2", "killed by signal 9", "timed out".
[[nodiscard]] std::string describe_end(const Outcome& outcome);

}  // namespace drevik::process
