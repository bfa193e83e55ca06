#include "process/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace drevik::process {
namespace {

using Clock = std::chrono::steady_clock;

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] bool open() const { return fd_ >= 0; }
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

// Moves a descriptor to a number at or above `floor`, so that no dup2 in the child can overwrite
// a descriptor it still has to hand over.
Result<Fd> lift(Fd fd, int floor) {
  if (fd.get() >= floor) {
    return fd;
  }
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, floor);
  if (moved < 0) {
    return fail(system_error("could not move a pipe descriptor", errno));
  }
  return Fd(moved);
}

void set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
}

bool is_executable_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string default_search_path() {
  const size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) {
    return "/bin:/usr/bin";
  }
  std::string text(size, '\0');
  ::confstr(_CS_PATH, text.data(), size);
  text.resize(size - 1);
  return text;
}

// The variables `set_own_variable` changed: each name with its entry as the caller gave it,
// none when it was not set. Written before any thread starts, only read after.
std::vector<std::pair<std::string, std::optional<std::string>>>& own_variables() {
  static std::vector<std::pair<std::string, std::optional<std::string>>> variables;
  return variables;
}

// The entry as the caller gave it: the same, but for a variable this process set for itself,
// which is its first entry or none.
std::optional<std::string_view> caller_entry(std::string_view text) {
  const std::string_view name = text.substr(0, text.find('='));
  for (const auto& [own, original] : own_variables()) {
    if (own == name) {
      return original ? std::optional<std::string_view>(*original) : std::nullopt;
    }
  }
  return text;
}

// The environment as the caller gave it, entry by entry.
std::vector<std::string_view> caller_environment() {
  std::vector<std::string_view> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (const auto given = caller_entry(*entry)) {
      entries.push_back(*given);
    }
  }
  return entries;
}

// The inherited environment, less the dropped names, with the child's own variables laid over it.
std::vector<std::string> child_environment(
    const std::vector<std::pair<std::string, std::string>>& extra,
    const std::vector<std::string>& drop) {
  std::vector<std::string> entries;
  for (const std::string_view text : caller_environment()) {
    const std::string_view name = text.substr(0, text.find('='));
    const bool replaced = std::any_of(extra.begin(), extra.end(),
                                      [&](const auto& pair) { return pair.first == name; });
    const bool dropped = std::any_of(drop.begin(), drop.end(), [&](const std::string& prefix) {
      return name.starts_with(prefix);
    });
    if (!replaced && !dropped) {
      entries.emplace_back(text);
    }
  }
  for (const auto& [name, value] : extra) {
    entries.push_back(name + "=" + value);
  }
  return entries;
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Blocks SIGPIPE in this thread while the parent writes into the child's pipes, so a child that
// stops reading gives EPIPE instead of killing us; a SIGPIPE raised meanwhile is swallowed.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &set, &old);
    was_blocked_ = sigismember(&old, SIGPIPE) == 1;
  }
  ~SigpipeBlock() {
    if (was_blocked_) {
      return;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    const timespec zero{0, 0};
    while (sigtimedwait(&set, nullptr, &zero) == SIGPIPE) {
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

 private:
  bool was_blocked_ = false;
};

// File actions and attributes, destroyed on every path.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// A parent-side end that the poll loop reads into or writes from.
struct Channel {
  Fd fd;
  bool writing = false;
  std::string* sink = nullptr;  // reading: where the bytes go
  std::string_view source;      // writing: what is left to write
};

// The children `run` started and has not reaped yet, so that the end of the program can stop
// them. A child leaves the set while it is a zombie, before it is reaped, so that its number is
// never signalled once the system may have given it to another process.
struct LiveChildren {
  std::mutex mutex;
  std::condition_variable gone;
  std::set<pid_t> pids;
  /// The program is ending: a child started from now on is killed at once.
  bool ending = false;
};

LiveChildren& live_children() {
  static LiveChildren* live = new LiveChildren();  // never destroyed: threads may outlive main
  return *live;
}

void forget_child(pid_t pid) {
  LiveChildren& live = live_children();
  {
    const std::lock_guard lock(live.mutex);
    live.pids.erase(pid);
  }
  live.gone.notify_all();
}

// The child's wait status, -1 while it runs (WNOHANG), or -2 with `error` set when it cannot be
// waited for, which must never pass for a clean end.
int wait_status(pid_t pid, int options, int& error) {
  // Waited for first without reaping it: see `LiveChildren`.
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (options & WNOHANG)) ==
        0) {
      if (info.si_pid == 0) {
        return -1;  // still running (WNOHANG)
      }
      break;
    }
    if (errno != EINTR) {
      break;  // the reap below says why
    }
  }
  forget_child(pid);
  int status = 0;
  for (;;) {
    const pid_t result = ::waitpid(pid, &status, options);
    if (result == pid) {
      return status;
    }
    if (result == 0) {
      return -1;  // still running (WNOHANG)
    }
    if (errno != EINTR) {
      error = errno;
      return -2;
    }
  }
}

// Why a child could not be started: the error, and the system error number behind it.
struct StartFailure {
  Error error;
  int error_number = 0;
};

// A started child: its process id, and the parent's ends that feed and read it.
struct Started {
  pid_t pid = 0;
  std::vector<Channel> channels;
  // The write end of the child's standard input, when the caller keeps it.
  Fd stdin_end;
};

std::unexpected<StartFailure> start_failure(Error error, int error_number) {
  return std::unexpected(StartFailure{std::move(error), error_number});
}

std::unexpected<StartFailure> start_failure(std::string message, int error_number) {
  return start_failure(system_error(std::move(message), error_number), error_number);
}

// The spawn set-up every child gets: the program looked up on PATH, its streams and handed
// descriptors, nothing else above them, its directory, SIGPIPE at its default and no signal
// blocked. With `keep_stdin` its standard input is a pipe whose non-blocking write end is
// returned; captured streams are read into `outcome`.
std::expected<Started, StartFailure> start_child(const Options& options, Outcome& outcome,
                                                 bool keep_stdin) {
  std::vector<Fd> handed_fds;  // owned from here on, so every return closes them
  for (const auto& handed : options.handed) {
    handed_fds.emplace_back(handed.fd);
  }
  Fd given_stderr(options.stderr_mode == Stream::Given ? options.given_stderr : -1);
  if (options.stdout_mode == Stream::Given ||
      (options.stderr_mode == Stream::Given && given_stderr.get() < 0)) {
    return start_failure(Error("no descriptor given for a stream"), EINVAL);
  }
  if (options.argv.empty()) {
    return start_failure(Error("an empty argument vector"), EINVAL);
  }
  std::vector<int> targets;
  for (const auto& input : options.inputs) {
    targets.push_back(input.child_fd);
  }
  for (const auto& handed : options.handed) {
    targets.push_back(handed.child_fd);
  }
  int highest_target = 2;
  for (size_t k = 0; k < targets.size(); ++k) {
    if (targets[k] < 3) {
      return start_failure(Error(fmt::format("descriptor {} cannot carry an input", targets[k])),
                           EINVAL);
    }
    if (std::find(targets.begin(), targets.begin() + static_cast<long>(k), targets[k]) !=
        targets.begin() + static_cast<long>(k)) {
      return start_failure(Error(fmt::format("descriptor {} is given twice", targets[k])), EINVAL);
    }
    highest_target = std::max(highest_target, targets[k]);
  }
  const int floor = highest_target + 1;

  auto program = find_program(options.argv.front());
  if (!program) {
    return start_failure(std::move(program.error()), ENOENT);
  }

  SpawnSetup setup;
  Started started;
  std::vector<Fd> child_ends;  // closed in the parent once the child runs

  auto hand_over = [&](Fd child_end, int target) -> std::expected<void, StartFailure> {
    auto lifted = lift(std::move(child_end), floor);
    if (!lifted) {
      return start_failure(std::move(lifted.error()), EMFILE);
    }
    posix_spawn_file_actions_adddup2(&setup.actions, lifted->get(), target);
    child_ends.push_back(std::move(*lifted));
    return {};
  };
  // A pipe whose read end becomes `target` in the child; its write end is returned.
  auto pipe_into = [&](int target) -> std::expected<Fd, StartFailure> {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      return start_failure("could not make a pipe", errno);
    }
    Fd read(fds[0]);
    Fd write(fds[1]);
    if (auto handed = hand_over(std::move(read), target); !handed) {
      return std::unexpected(std::move(handed.error()));
    }
    set_nonblocking(write.get());
    return write;
  };
  auto feed = [&](const std::string& data, int target) -> std::expected<void, StartFailure> {
    auto write = pipe_into(target);
    if (!write) {
      return std::unexpected(std::move(write.error()));
    }
    started.channels.push_back(Channel{std::move(*write), true, nullptr, data});
    return {};
  };
  auto output = [&](Stream mode, int target,
                    std::string* sink) -> std::expected<void, StartFailure> {
    if (mode == Stream::Discard) {
      posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", O_WRONLY, 0);
    } else if (mode == Stream::Capture) {
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        return start_failure("could not make a pipe", errno);
      }
      Fd read(fds[0]);
      Fd write(fds[1]);
      if (auto handed = hand_over(std::move(write), target); !handed) {
        return handed;
      }
      set_nonblocking(read.get());
      started.channels.push_back(Channel{std::move(read), false, sink, {}});
    }
    return {};
  };

  if (keep_stdin) {
    auto write = pipe_into(0);
    if (!write) {
      return std::unexpected(std::move(write.error()));
    }
    started.stdin_end = std::move(*write);
  } else if (options.stdin_data) {
    if (auto fed = feed(*options.stdin_data, 0); !fed) {
      return std::unexpected(std::move(fed.error()));
    }
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (auto made = output(options.stdout_mode, 1, &outcome.stdout_bytes); !made) {
    return std::unexpected(std::move(made.error()));
  }
  if (options.stderr_mode == Stream::Given) {
    if (auto passed = hand_over(std::move(given_stderr), 2); !passed) {
      return std::unexpected(std::move(passed.error()));
    }
  } else if (auto made = output(options.stderr_mode, 2, &outcome.stderr_bytes); !made) {
    return std::unexpected(std::move(made.error()));
  }
  for (const auto& input : options.inputs) {
    if (auto fed = feed(input.data, input.child_fd); !fed) {
      return std::unexpected(std::move(fed.error()));
    }
  }
  for (size_t k = 0; k < handed_fds.size(); ++k) {
    if (auto passed = hand_over(std::move(handed_fds[k]), options.handed[k].child_fd); !passed) {
      return std::unexpected(std::move(passed.error()));
    }
  }
  // Nothing above the handed-over numbers reaches the program, whatever its close-on-exec flag.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, floor);
  if (!options.cwd.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, options.cwd.c_str());
  }

  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  // A child waits for its own children: it never inherits an ignored SIGCHLD.
  sigaddset(&default_signals, SIGCHLD);
  posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
  posix_spawnattr_setsigdefault(&setup.attributes, &default_signals);
  int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_process_group) {
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&setup.attributes, static_cast<short>(flags));

  std::vector<std::string> arguments = options.argv;
  std::vector<std::string> environment = child_environment(options.env, options.drop_inherited);
  std::vector<char*> argv = c_strings(arguments);
  std::vector<char*> envp = c_strings(environment);

  const int spawn_error = ::posix_spawn(&started.pid, program->c_str(), &setup.actions,
                                        &setup.attributes, argv.data(), envp.data());
  child_ends.clear();
  if (spawn_error != 0) {
    return start_failure(Error(errno_text(spawn_error)), spawn_error);
  }
  return started;
}

}  // namespace

void set_own_variable(const std::string& name, const std::string& value) {
  std::optional<std::string> original;
  if (const char* given = std::getenv(name.c_str()); given != nullptr) {
    original = name + "=" + given;
  }
  if (std::ranges::none_of(own_variables(), [&](const auto& v) { return v.first == name; })) {
    own_variables().emplace_back(name, std::move(original));
  }
  // A value already there is replaced in its place, so the children's order stays the caller's.
  ::setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> inherited_names(std::string_view prefix) {
  std::vector<std::string> names;
  for (const std::string_view text : caller_environment()) {
    const std::string_view name = text.substr(0, text.find('='));
    if (name.starts_with(prefix)) {
      names.emplace_back(name);
    }
  }
  return names;
}

Result<std::filesystem::path> find_program(std::string_view name,
                                           std::optional<std::string_view> search_path) {
  if (name.empty()) {
    return fail("an empty program name");
  }
  if (name.find('/') != std::string_view::npos) {
    return std::filesystem::path(name);
  }
  const std::string fallback = search_path ? std::string() : default_search_path();
  const std::string_view path = search_path ? *search_path : std::string_view(fallback);
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    const std::string_view entry = path.substr(start, end - start);
    // An empty or relative entry would mean the current directory (here: the repository).
    if (!entry.empty() && entry.front() == '/') {
      std::string candidate(entry);
      if (candidate.back() != '/') {
        candidate += '/';
      }
      candidate += name;
      if (is_executable_file(candidate)) {
        return std::filesystem::path(candidate);
      }
    }
    start = end + 1;
  }
  return fail("{} was not found on PATH", name);
}

Result<std::filesystem::path> find_program(std::string_view name) {
  const char* path = ::getenv("PATH");
  return find_program(name, path ? std::optional<std::string_view>(path) : std::nullopt);
}

std::size_t end_children(std::chrono::milliseconds grace) {
  LiveChildren& live = live_children();
  std::unique_lock lock(live.mutex);
  live.ending = true;
  const std::size_t count = live.pids.size();
  for (const pid_t pid : live.pids) {
    ::kill(pid, SIGKILL);
  }
  (void)live.gone.wait_for(lock, grace, [&] { return live.pids.empty(); });
  return count;
}

Result<Outcome> run(const Options& options) {
  Outcome outcome;
  SigpipeBlock sigpipe_block;
  const auto started = Clock::now();
  const bool has_deadline = options.timeout.has_value();
  const auto deadline = started + options.timeout.value_or(std::chrono::milliseconds(0));
  auto child = start_child(options, outcome, false);
  if (!child) {
    return fail(std::move(child.error().error));
  }
  const pid_t pid = child->pid;
  std::vector<Channel> channels = std::move(child->channels);
  {
    LiveChildren& live = live_children();
    const std::lock_guard lock(live.mutex);
    live.pids.insert(pid);
    if (live.ending) {
      ::kill(pid, SIGKILL);  // a job still running started it after the end began
    }
  }

  bool killed = false;
  auto kill_child = [&] {
    if (!killed) {
      ::kill(pid, SIGKILL);
      killed = true;
      outcome.timed_out = true;
    }
  };

  char buffer[65536];
  for (;;) {
    std::vector<pollfd> polls;
    std::vector<Channel*> polled;
    for (auto& channel : channels) {
      if (channel.fd.open()) {
        polls.push_back(
            pollfd{channel.fd.get(), static_cast<short>(channel.writing ? POLLOUT : POLLIN), 0});
        polled.push_back(&channel);
      }
    }
    if (polls.empty()) {
      break;
    }
    int wait_ms = -1;
    if (has_deadline) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) {
        kill_child();
        break;
      }
      wait_ms = static_cast<int>(std::min<long long>(left, 1 << 30));
    }
    const int ready = ::poll(polls.data(), polls.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      ::kill(pid, SIGKILL);  // cannot wait on the streams any more; still reaped below
      killed = true;
      break;
    }
    for (size_t i = 0; i < polls.size(); ++i) {
      if (polls[i].revents == 0) {
        continue;
      }
      Channel& channel = *polled[i];
      if (channel.writing) {
        const size_t chunk = std::min<size_t>(channel.source.size(), sizeof buffer);
        const ssize_t written =
            chunk == 0 ? 0 : ::write(channel.fd.get(), channel.source.data(), chunk);
        if (written > 0) {
          channel.source.remove_prefix(static_cast<size_t>(written));
        } else if (written < 0 && (errno == EAGAIN || errno == EINTR)) {
          continue;
        } else if (written < 0) {
          channel.source = {};  // the child stopped reading (EPIPE): drop the rest
        }
        if (channel.source.empty()) {
          channel.fd.reset();
        }
      } else {
        const ssize_t got = ::read(channel.fd.get(), buffer, sizeof buffer);
        if (got > 0) {
          channel.sink->append(buffer, static_cast<size_t>(got));
        } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
          continue;
        } else {
          channel.fd.reset();
        }
      }
    }
  }
  channels.clear();

  int status = 0;
  int wait_error = 0;
  if (has_deadline && !killed) {
    // The streams are closed but the child may still run: wait for it until the deadline.
    for (;;) {
      status = wait_status(pid, WNOHANG, wait_error);
      if (status != -1) {
        break;
      }
      if (Clock::now() >= deadline) {
        kill_child();
        status = wait_status(pid, 0, wait_error);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    status = wait_status(pid, 0, wait_error);
  }
  outcome.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - started);
  if (status == -2) {
    return fail(system_error(std::string(wait_failure_message), wait_error));
  }
  if (WIFEXITED(status)) {
    outcome.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

std::expected<Child, int> Child::spawn(const Options& options) {
  if (options.stdout_mode == Stream::Capture || options.stderr_mode == Stream::Capture ||
      !options.inputs.empty()) {
    return std::unexpected(EINVAL);
  }
  Outcome unused;
  auto started = start_child(options, unused, true);
  if (!started) {
    return std::unexpected(started.error().error_number);
  }
  Child child;
  child.pid_ = started->pid;
  // Without a process descriptor (an old kernel) the child is watched by its process id.
  child.pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, started->pid, 0));
  child.stdin_ = started->stdin_end.release();
  child.group_ = options.own_process_group;
  return child;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      stdin_(std::exchange(other.stdin_, -1)),
      reaped_(std::exchange(other.reaped_, true)),
      group_(other.group_) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    close_stdin();
    if (pidfd_ >= 0) {
      ::close(pidfd_);
    }
    pid_ = std::exchange(other.pid_, -1);
    pidfd_ = std::exchange(other.pidfd_, -1);
    stdin_ = std::exchange(other.stdin_, -1);
    reaped_ = std::exchange(other.reaped_, true);
    group_ = other.group_;
  }
  return *this;
}

Child::~Child() {
  close_stdin();
  if (pidfd_ >= 0) {
    ::close(pidfd_);
  }
}

namespace {

Ending ending_of(const siginfo_t& info) {
  Ending ending;
  if (info.si_code == CLD_EXITED) {
    ending.exit_code = info.si_status;
  } else {
    ending.signal = info.si_status;
    ending.core_dumped = info.si_code == CLD_DUMPED;
  }
  return ending;
}

Ending ending_of_status(int status) {
  Ending ending;
  if (WIFEXITED(status)) {
    ending.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ending.signal = WTERMSIG(status);
    ending.core_dumped = WCOREDUMP(status);
  }
  return ending;
}

}  // namespace

std::expected<std::optional<Ending>, int> Child::try_wait() {
  if (reaped_) {
    return std::unexpected(ECHILD);
  }
  for (;;) {
    if (pidfd_ >= 0) {
      siginfo_t info{};
      if (::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG) == 0) {
        if (info.si_pid == 0) {
          return std::nullopt;
        }
        reaped_ = true;
        return ending_of(info);
      }
    } else {
      int status = 0;
      const pid_t result = ::waitpid(pid_, &status, WNOHANG);
      if (result == 0) {
        return std::nullopt;
      }
      if (result == pid_) {
        reaped_ = true;
        return ending_of_status(status);
      }
    }
    if (errno != EINTR) {
      return std::unexpected(errno);
    }
  }
}

void Child::kill() noexcept {
  if (reaped_) {
    return;
  }
  if (group_) {
    // The group's id is the child's process id, which cannot be taken by another process while
    // the child is not reaped.
    (void)::kill(-pid_, SIGKILL);
  }
  if (pidfd_ >= 0) {
    (void)::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
  } else {
    (void)::kill(pid_, SIGKILL);
  }
}

void Child::reap() noexcept {
  if (reaped_) {
    return;
  }
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
}

void Child::feed_for(std::string_view& pending, std::chrono::milliseconds slice) {
  const auto until = Clock::now() + slice;
  SigpipeBlock sigpipe_block;
  while (stdin_ >= 0) {
    if (pending.empty()) {
      close_stdin();
      break;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      return;
    }
    pollfd poll_fd{stdin_, POLLOUT, 0};
    const int ready = ::poll(&poll_fd, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) {
      close_stdin();
    } else if (ready > 0) {
      const size_t chunk = std::min<size_t>(pending.size(), 65536);
      const ssize_t written = ::write(stdin_, pending.data(), chunk);
      if (written > 0) {
        pending.remove_prefix(static_cast<size_t>(written));
      } else if (written == 0 || (errno != EAGAIN && errno != EINTR)) {
        close_stdin();  // the child stopped reading (EPIPE): the rest is dropped
      }
    }
  }
  std::this_thread::sleep_until(until);
}

void Child::close_stdin() noexcept {
  if (stdin_ >= 0) {
    ::close(stdin_);
    stdin_ = -1;
  }
}

std::string describe_end(const Outcome& outcome) {
  if (outcome.timed_out) {
    return "timed out";
  }
  if (outcome.exit_code) {
    return fmt::format("exit status {}", *outcome.exit_code);
  }
  if (outcome.signal) {
    return fmt::format("killed by signal {}", *outcome.signal);
  }
  return "ended";
}

}  // namespace drevik::process
