#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "base/error.hpp"
#include "config/stack.hpp"

namespace drevik::cache {
class Notebook;
}

namespace drevik::commands {

/// Loads the configuration for `start`, holding the notebook (when there is one) for the call.
[[nodiscard]] Result<config::LoadedConfig> load_config_held(
    const std::filesystem::path& start, cache::Notebook* notebook,
    const std::optional<std::string>& vcs_choice);

/// The reports' listing of the applied layers, lowest first, then the warnings.
[[nodiscard]] std::string config_listing(const config::LoadedConfig& loaded);

/// The error of a report that could not be written to `out`, with the system's cause.
[[nodiscard]] Error report_write_error(const std::ostream& out);

/// The syntax theme a report's diff session uses: without the desktop's answer, only an
/// appearance set to light picks the light theme.
[[nodiscard]] const std::string& report_theme(const config::Config& config);

}  // namespace drevik::commands
