/*
 * Turns configured language tags into a SpellChecker. Both open_spell_checker overloads load a
 * session and hand it to checker_from, which sorts the tags into served and missing ones and moves
 * the session into the checker. When nothing can be checked, engine stays empty and the status
 * carries the reason. Later calls such as suggestions_for test engine first and assume the thread
 * that built the checker.
 */
#include "spelling/checker.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

#include <fmt/format.h>

#include "log/log.hpp"

namespace drevik::spelling {

namespace {

std::string joined(const std::vector<std::string>& texts) {
  return fmt::format("{}", fmt::join(texts, ", "));
}

}  // namespace

SpellCheckStatus spell_status_new(const std::vector<std::string>& tags, std::string reason) {
  return SpellCheckStatus{.checking = false,
                          .asked = tags,
                          .dictionaries = {},
                          .missing = tags,
                          .reason = std::move(reason)};
}

namespace {

// The checker for the tags from what loading enchant gave.
SpellChecker checker_from(const std::vector<std::string>& tags,
                          std::expected<EnchantSession, EnchantLoadError> session) {
  if (!session) {
    const std::string reason = enchant_error(session.error());
    log::log_line("spell check: {}, so nothing is checked", reason);
    return SpellChecker{.status = spell_status_new(tags, reason)};
  }
  std::vector<std::string> missing = missing_tags(*session, tags);
  if (!missing.empty()) {
    log::log_line("spell check: no dictionary for {}; this machine has {}", joined(missing),
                  joined(list_dictionaries(*session)));
  }
  // A session without dictionaries is not handed on: it is released on return, which closes the
  // library, and the empty engine makes later scans stop early.
  if (session->dictionaries().empty()) {
    return SpellChecker{
        .status = spell_status_new(tags, fmt::format("no dictionary for {}", joined(missing)))};
  }
  SpellCheckStatus status{
      .checking = true, .asked = tags, .dictionaries = {}, .missing = missing, .reason = {}};
  // Filtering the asked tags keeps their order and repeats: asked "en", "xx", "en" with "xx"
  // missing gives "en", "en".
  for (const auto& tag : tags) {
    if (std::find(missing.begin(), missing.end(), tag) == missing.end())
      status.dictionaries.push_back(tag);
  }
  return SpellChecker{.engine = std::move(*session), .status = std::move(status)};
}

}  // namespace

SpellChecker open_spell_checker(const std::vector<std::string>& tags) {
  // Without tags the library is not even opened, and nothing is logged.
  if (tags.empty()) {
    return SpellChecker{.status = spell_status_new({}, "no language is configured")};
  }
  return checker_from(tags, load_enchant(tags));
}

SpellChecker open_spell_checker(const std::vector<std::string>& tags,
                                const std::vector<std::filesystem::path>& candidates) {
  if (tags.empty()) {
    return SpellChecker{.status = spell_status_new({}, "no language is configured")};
  }
  return checker_from(tags, load_enchant(tags, candidates));
}

std::vector<std::string> suggestions_for(const SpellChecker& checker, std::string_view word) {
  assert(std::this_thread::get_id() == checker.owner);
  if (!checker.engine) return {};
  return enchant_suggest(*checker.engine, word);
}

std::vector<std::string> available_dictionaries() {
  // No tags are needed to list what the broker knows; this temporary session closes on return,
  // after the tags have been copied out.
  auto session = load_enchant({});
  if (!session) return {};
  return list_dictionaries(*session);
}

}  // namespace drevik::spelling
