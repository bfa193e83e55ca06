#include "vcs/check.hpp"

namespace drevik::vcs {

// Stand-in until the report lands with the diff session.
Result<void> vcs_check(const std::filesystem::path&, cache::Notebook*,
                       const std::optional<std::string>&, const std::optional<std::string>&,
                       const std::optional<std::string>&, std::ostream&) {
  return fail("vcs check is not available in this build yet");
}

RevsetCheck vcs_check_revset(const diff::DiffSession&, const std::optional<std::string>&,
                             std::ostream&) {
  return {};
}

}  // namespace drevik::vcs
