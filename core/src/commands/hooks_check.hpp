#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "config/records.hpp"
#include "document/review.hpp"
#include "spelling/checker.hpp"

namespace drevik::cache {
class Notebook;
}

namespace drevik::commands {

/// `drevik hooks check`: lists the applied configuration, then runs `hooks_check` for the
/// repository at or above `start`.
[[nodiscard]] Result<void> hooks_check_command(const std::filesystem::path& start,
                                               cache::Notebook* notebook,
                                               const std::optional<std::string>& vcs_choice,
                                               const std::vector<std::string>& names,
                                               std::ostream& out);

/// Lists the chosen hooks (all, or those named, in the order named), shows the document they
/// get for a made-up review, runs each once with the event "check" and reports how each came
/// back. The hooks run in `root_dir`, the root whose text is `repo_root`. Fails only on an
/// unknown name or a failed write, never for what a hook did.
[[nodiscard]] Result<void> hooks_check(const config::Hooks& hooks,
                                       const std::vector<std::string>& names,
                                       const std::string& vcs, const std::string& repo_root,
                                       const std::filesystem::path& root_dir,
                                       spelling::SpellChecker& checker, std::ostream& out);

/// The hooks of the names, in their order, a name given twice twice; fails at the first name
/// that is not a hook.
[[nodiscard]] Result<std::vector<std::pair<std::string, const config::Hook*>>> select_hooks_by_name(
    const std::vector<std::string>& names, const config::Hooks& hooks);

/// The review that `hooks check` makes up for the hooks.
[[nodiscard]] review::Review check_review(const std::string& vcs, const std::string& repo_root);

}  // namespace drevik::commands
