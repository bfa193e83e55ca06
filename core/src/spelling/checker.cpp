#include "spelling/checker.hpp"

#include <utility>

namespace drevik::spelling {

SpellCheckStatus spell_status_new(const std::vector<std::string>& tags, std::string reason) {
  return SpellCheckStatus{
      .checking = false, .asked = tags, .dictionaries = {}, .missing = tags,
      .reason = std::move(reason)};
}

// This build has no spelling engine: the checker always says why nothing is checked.
SpellChecker open_spell_checker(const std::vector<std::string>& tags) {
  if (tags.empty()) {
    return SpellChecker{.status = spell_status_new({}, "no language is configured")};
  }
  return SpellChecker{.status = spell_status_new(tags, "spell checking is not part of this build")};
}

std::vector<Misspelling> check_review_spelling(SpellChecker& /*checker*/,
                                               const review::Review& /*review*/) {
  return {};
}

std::vector<std::string> available_dictionaries() { return {}; }

}  // namespace drevik::spelling
