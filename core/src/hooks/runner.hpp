#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "config/records.hpp"
#include "document/review.hpp"
#include "hooks/document.hpp"
#include "spelling/checker.hpp"

namespace drevik::hooks {

/// How much of a hook's standard error reaches the program's; the rest is counted in one line.
inline constexpr std::size_t hook_stderr_bound = 64 * 1024;

/// What every run of the hooks of an event gets: the configured hooks, the profile in use, the
/// repository root as text and as a path, and the run's spell checker.
struct HookContext {
  config::Hooks hooks;
  std::string vcs;
  std::string repo_root;
  /// The repository root itself, the hooks' working directory.
  std::filesystem::path root_dir;
  std::shared_ptr<spelling::SpellChecker> speller;
};

/// Runs the hooks that listen to `event`, one after another in name order, and reports each
/// failure on the log and on standard error. Does nothing at all without configured hooks.
void run_hooks_for_event(const HookContext& context, config::HookEvent event,
                         const std::optional<std::string>& revset,
                         const std::optional<review::Review>& review);

/// Runs the hooks of the document's event in name order: one "hook {name}: {error}" text per
/// failed hook, or one text when the document could not be written.
[[nodiscard]] std::vector<std::string> hook_failures(const config::Hooks& hooks,
                                                     const HookDocument& document);

/// Runs one hook in the repository root with `bytes` on its standard input, its output
/// dropped and its errors passed through, and waits for it up to its time-out.
[[nodiscard]] Result<void> run_hook(const config::Hook::Command& hook, const HookDocument& document,
                                    std::string_view bytes);

/// The name of the signals 1 to 31 ("SIGTERM"); empty for any other number.
[[nodiscard]] std::string_view signal_name(int signal);

}  // namespace drevik::hooks
