/*
 * Helpers shared by commands that print a report: they load the configuration, turn the loaded
 * result into text, name the error of a failed write and choose a syntax theme. Nothing here
 * prints; each function returns its result, and the caller writes it out.
 */
#include "commands/listing.hpp"

#include <fmt/format.h>

#include "base/io.hpp"
#include "cache/notebook.hpp"

namespace drevik::commands {

Result<config::LoadedConfig> load_config_held(const std::filesystem::path& start,
                                              cache::Notebook* notebook,
                                              const std::optional<std::string>& vcs_choice) {
  if (notebook == nullptr) {
    return config::load_config(start, nullptr, vcs_choice);
  }
  // The lock is a local, so it outlives the load below and is released only once the result has
  // been built.
  auto held = notebook->lock();
  return config::load_config(start, &held, vcs_choice);
}

std::string config_listing(const config::LoadedConfig& loaded) {
  std::string listing = "configuration, in the order it was applied:\n";
  for (const auto& source : loaded.sources) {
    listing += fmt::format("  {}\n", config::describe_config_source(source));
  }
  for (const auto& warning : loaded.warnings) {
    listing += fmt::format("  ! {}\n", warning);
  }
  return listing;
}

Error report_write_error(const std::ostream& out) {
  return stream_write_error("could not write the report", out);
}

// Returns a reference into `config`, so the caller must keep that object alive as long as it uses
// the name; a temporary would leave it dangling.
const std::string& report_theme(const config::Config& config) {
  return config.appearance == config::Appearance::Light ? config.theme_light : config.theme_dark;
}

}  // namespace drevik::commands
