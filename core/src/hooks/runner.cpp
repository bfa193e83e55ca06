#include "hooks/runner.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/io.hpp"
#include "log/log.hpp"
#include "process/process.hpp"
#include "spelling/review_spelling.hpp"
#include "vcs/commands.hpp"

namespace drevik::hooks {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::array<std::string_view, 32> signal_names{
    "",          "SIGHUP",  "SIGINT",    "SIGQUIT", "SIGILL",   "SIGTRAP", "SIGABRT", "SIGBUS",
    "SIGFPE",    "SIGKILL", "SIGUSR1",   "SIGSEGV", "SIGUSR2",  "SIGPIPE", "SIGALRM", "SIGTERM",
    "SIGSTKFLT", "SIGCHLD", "SIGCONT",   "SIGSTOP", "SIGTSTP",  "SIGTTIN", "SIGTTOU", "SIGURG",
    "SIGXCPU",   "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGWINCH", "SIGIO",   "SIGPWR",  "SIGSYS",
};

// A system error as hooks report it: "{description} (os error {number})".
std::string os_error(int error_number) {
  return fmt::format("{} (os error {})", errno_text(error_number), error_number);
}

Error wait_error(int error_number) {
  return Error("could not wait for it").caused_by(os_error(error_number));
}

Error status_error(const process::Ending& ending) {
  if (ending.exit_code) {
    return Error(fmt::format("exit status: {}", *ending.exit_code));
  }
  const int signal = ending.signal.value_or(0);
  const std::string_view name = signal_name(signal);
  return Error(fmt::format("signal: {}{}{}", signal,
                           name.empty() ? std::string() : fmt::format(" ({})", name),
                           ending.core_dumped ? " (core dumped)" : ""));
}

// A hook's standard error on its way to the program's: passed through up to a bound, then only
// counted, and the count said in one line at the end.
class BoundedStderr {
 public:
  explicit BoundedStderr(std::string program) : program_(std::move(program)) {
    int fds[2];
    // Only this end does not block: the hook's writes wait for the reader as they would on a
    // terminal.
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read_ = fds[0];
      write_ = fds[1];
      ::fcntl(read_, F_SETFL, ::fcntl(read_, F_GETFL) | O_NONBLOCK);
    }
  }
  ~BoundedStderr() {
    if (read_ >= 0) {
      ::close(read_);
    }
    if (write_ >= 0) {
      ::close(write_);
    }
  }
  BoundedStderr(const BoundedStderr&) = delete;
  BoundedStderr& operator=(const BoundedStderr&) = delete;

  /// The write end for the child, given away once; -1 when no pipe could be made.
  [[nodiscard]] int take_write_end() { return std::exchange(write_, -1); }

  /// Passes on what the hook wrote so far.
  void drain() {
    if (read_ < 0) {
      return;
    }
    std::array<char, 16384> buffer{};
    // A hook that writes without pause is read for a while, not for ever, between the checks.
    for (int round = 0; round < 64; ++round) {
      const ssize_t n = ::read(read_, buffer.data(), buffer.size());
      if (n <= 0) {
        return;
      }
      const auto got = static_cast<std::size_t>(n);
      const std::size_t shown =
          std::min(got, hook_stderr_bound - std::min(passed_, hook_stderr_bound));
      if (shown > 0) {
        write_stderr(std::string_view(buffer.data(), shown));
      }
      passed_ += got;
    }
  }

  /// Passes on what is left and says how much was cut.
  void finish() {
    drain();
    if (passed_ > hook_stderr_bound) {
      warn(fmt::format("{} wrote {} more bytes to standard error, not shown", program_,
                       passed_ - hook_stderr_bound));
    }
  }

 private:
  std::string program_;
  int read_ = -1;
  int write_ = -1;
  std::size_t passed_ = 0;
};

bool listens(const config::Hook::Command& hook, config::HookEvent event) {
  return std::find(hook.on.begin(), hook.on.end(), event) != hook.on.end();
}

}  // namespace

std::string_view signal_name(int signal) {
  if (signal < 1 || signal >= static_cast<int>(signal_names.size())) {
    return {};
  }
  return signal_names[static_cast<std::size_t>(signal)];
}

Result<void> run_hook(const config::Hook::Command& hook, const HookDocument& document,
                      std::string_view bytes) {
  const vcs::Placeholders placeholders{
      {"{event}", std::string(config::hook_event_word(document.event))},
      {"{vcs}", document.vcs},
      {"{repo_root}", document.repo_root},
      {"{revset}", document.revset.value_or("")},
      {"{decision}", document.review != nullptr
                         ? std::string(review::decision_word(document.review->decision))
                         : std::string()},
  };
  std::vector<std::string> argv = vcs::substitute_placeholders(hook.command, placeholders);
  if (argv.empty()) {
    return fail("has an empty command");
  }
  const std::string program = argv.front();
  process::Options options{.argv = std::move(argv), .cwd = document.root_dir};
  options.stdout_mode = process::Stream::Discard;
  BoundedStderr stderr_pipe(program);
  if (const int write_end = stderr_pipe.take_write_end(); write_end >= 0) {
    options.stderr_mode = process::Stream::Given;
    options.given_stderr = write_end;
  } else {
    options.stderr_mode = process::Stream::Inherit;
  }
  // What the hook starts is stopped with it at the time-out: a child left behind would hold the
  // program's standard error open long after the program ended.
  options.own_process_group = true;
  auto child = process::Child::spawn(options);
  if (!child) {
    return fail(
        Error(fmt::format("could not start {}", program)).caused_by(os_error(child.error())));
  }

  // The input is written in slices between the checks, from a non-blocking end, and dropped
  // as soon as the hook has ended: a grandchild that inherited it and never reads must not
  // keep the program waiting.
  std::string_view pending = bytes;
  const auto started = Clock::now();
  for (;;) {
    stderr_pipe.drain();
    auto ended = child->try_wait();
    if (!ended) {
      stderr_pipe.finish();
      return fail(wait_error(ended.error()));
    }
    if (*ended) {
      stderr_pipe.finish();
      if ((*ended)->exit_code == 0) {
        return {};
      }
      return fail(status_error(**ended));
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started);
    if (static_cast<std::uint64_t>(seconds.count()) >= hook.timeout) {
      child->kill();
      child->reap();
      stderr_pipe.finish();
      return fail("did not finish within {}s and was stopped", hook.timeout);
    }
    child->feed_for(pending, 20ms);
  }
}

std::vector<std::string> hook_failures(const config::Hooks& hooks, const HookDocument& document) {
  auto bytes = hook_document_json(document);
  if (!bytes) {
    return {fmt::format("could not write out what happened for the hooks: {}",
                        bytes.error().one_line())};
  }
  std::vector<std::string> failures;
  for (const auto& [name, hook] : hooks) {
    const auto& command = std::get<config::Hook::Command>(hook.kind);
    if (!listens(command, document.event)) {
      continue;
    }
    if (auto ran = run_hook(command, document, *bytes); !ran) {
      failures.push_back(fmt::format("hook {}: {}", name, ran.error().one_line()));
    }
  }
  return failures;
}

void run_hooks_for_event(const HookContext& context, config::HookEvent event,
                         const std::optional<std::string>& revset,
                         const std::optional<review::Review>& review) {
  if (context.hooks.empty()) {
    return;
  }
  std::optional<std::vector<spelling::Misspelling>> misspelled;
  if (review) {
    misspelled = context.speller ? spelling::check_review_spelling(*context.speller, *review)
                                 : std::vector<spelling::Misspelling>{};
  }
  const HookDocument document{
      .event = event,
      .vcs = context.vcs,
      .repo_root = context.repo_root,
      .root_dir = context.root_dir,
      .revset = revset,
      .review = review ? &*review : nullptr,
      .spell_check = context.speller ? &context.speller->status : nullptr,
      .misspelled = std::move(misspelled),
  };
  log::log_line("hooks: {}", config::hook_event_word(event));
  for (const auto& failure : hook_failures(context.hooks, document)) {
    log::write_log_line(failure);
    warn(failure);
  }
}

}  // namespace drevik::hooks
