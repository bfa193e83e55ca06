#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "config/records.hpp"
#include "document/review.hpp"
#include "spelling/checker.hpp"
#include "spelling/review_spelling.hpp"

namespace drevik::hooks {

/// What every hook of one event reads on its standard input. It borrows the review and the
/// spell-check status, which outlive it.
struct HookDocument {
  config::HookEvent event = config::HookEvent::Check;
  std::string vcs;
  std::string repo_root;
  /// The repository root itself, where the hooks run; `repo_root` is its text, which differs
  /// for a path that is not UTF-8. Not part of the document's JSON.
  std::filesystem::path root_dir;
  std::optional<std::string> revset;
  /// None for "opened" and "cancelled".
  const review::Review* review = nullptr;
  const spelling::SpellCheckStatus* spell_check = nullptr;
  /// Present exactly when the document carries a review.
  std::optional<std::vector<spelling::Misspelling>> misspelled;
};

/// The document as a JSON object, every key in order, an absent value as null.
[[nodiscard]] nlohmann::ordered_json hook_document_object(const HookDocument& document);

/// The compact bytes every hook of the event gets, or the writer's error.
[[nodiscard]] Result<std::string> hook_document_json(const HookDocument& document);

}  // namespace drevik::hooks
