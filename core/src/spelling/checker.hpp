// Spell checking of remarks and messages, through enchant opened at run time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "spelling/enchant.hpp"

namespace drevik::spelling {

/// What the checker was asked for and what it got; the order of the hook document's keys.
struct SpellCheckStatus {
  /// True only when something is checked.
  bool checking = false;
  /// The configured tags, in order, duplicates kept.
  std::vector<std::string> asked;
  /// The configured tags that got a dictionary.
  std::vector<std::string> dictionaries;
  /// The configured tags that got none.
  std::vector<std::string> missing;
  /// Why nothing is checked; none while checking.
  std::optional<std::string> reason;

  friend bool operator==(const SpellCheckStatus&, const SpellCheckStatus&) = default;
};

/// Hashes texts so that a cache is searched by a view without making a text first.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

/// Each word text asked about, as it was found, and whether it is known.
using SpellCache = std::unordered_map<std::string, bool, TextHash, std::equal_to<>>;

/// The spell checker of one run, built once at start-up and shared on the main thread.
struct SpellChecker {
  /// The open enchant session, holding at least one dictionary; none when nothing is checked.
  std::optional<EnchantSession> engine;
  /// Fixed when the checker is built.
  SpellCheckStatus status;
  /// Each word text asked about, as it was found, and whether it is known. Filled by the word
  /// scanner, never cleared.
  mutable SpellCache cache;
  /// The thread that built it, the only one that may use it.
  std::thread::id owner = std::this_thread::get_id();
};

/// The status of a checker that checks nothing: every tag asked and missing, and why.
[[nodiscard]] SpellCheckStatus spell_status_new(const std::vector<std::string>& tags,
                                                std::string reason);

/// The checker for the configured tags, in configuration order. It never fails: a checker that
/// checks nothing says why in its status.
[[nodiscard]] SpellChecker open_spell_checker(const std::vector<std::string>& tags);

/// The same, opening enchant from the given candidate files in order.
[[nodiscard]] SpellChecker open_spell_checker(const std::vector<std::string>& tags,
                                              const std::vector<std::filesystem::path>& candidates);

/// The suggestions for a word, in enchant's order without repeats; none when nothing is checked.
[[nodiscard]] std::vector<std::string> suggestions_for(const SpellChecker& checker,
                                                       std::string_view word);

/// The dictionary tags this machine offers, sorted by bytes without repeats.
[[nodiscard]] std::vector<std::string> available_dictionaries();

}  // namespace drevik::spelling
