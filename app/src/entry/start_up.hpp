#pragma once

// Steps of start-up: the configuration summary, the desktop's appearance, the revset, the speller.

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "cache/notebook.hpp"
#include "cli/cli.hpp"
#include "config/loaded.hpp"
#include "document/review.hpp"
#include "session/session.hpp"
#include "spelling/checker.hpp"
#include "window/window.hpp"

namespace drevik::entry {

/// What the window keeps of the loaded configuration: the layers, the warnings, the origins
/// and the effective settings rows.
[[nodiscard]] window::ConfigSummary settings_from_config(const config::LoadedConfig& loaded);

/// The desktop's answer if it arrives within 300 ms of the call; none when it cannot tell, is
/// late, or the reader went away. The future is released on return.
[[nodiscard]] std::optional<window::ToolkitTheme> wait_for_appearance(
    std::future<window::AppearanceAnswer> answer);

/// The revset to review: the profile's branch range for `--branch`, else `--revisions`, else
/// none for the profile's default.
[[nodiscard]] Result<std::optional<std::string>> branch_revset_for(
    const cli::Cli& cli, const session::DiffSession& session);

/// The run's shared spell checker for the configured tags.
[[nodiscard]] std::shared_ptr<spelling::SpellChecker> new_speller(
    const std::vector<std::string>& tags);

/// After the review was delivered whole: stamps its remarks as sent in the store (those of its
/// repository with an ident and a body that were printed) and forgets the texts kept for it
/// under `kept_scopes`, together. A failure is one warning; nothing without a store.
void note_review_delivered(const std::shared_ptr<cache::Notebook>& notebook,
                           const review::Review& review,
                           const std::vector<std::string>& kept_scopes);

}  // namespace drevik::entry
