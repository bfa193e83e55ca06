#include "config/hooks.hpp"

namespace drevik::config {

std::expected<Hooks, ReaderError> read_hooks(const toml::node&) {
  return std::unexpected(ReaderError{"not yet", {}});
}

std::expected<std::vector<HookEvent>, ReaderError> read_hook_events(const toml::node&) {
  return std::unexpected(ReaderError{"not yet", {}});
}

}  // namespace drevik::config
