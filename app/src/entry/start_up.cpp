/*
 * Turns already loaded configuration, arguments and session into what a run needs to start, and
 * records in the store that a review went out. The functions share no state and do not call one
 * another. Failure is handled by weight: a bad branch range goes back to the caller as an error,
 * while a missing appearance or a failed stamp lets the run go on.
 */
#include "entry/start_up.hpp"

#include <chrono>

#include "base/io.hpp"
#include "vcs/log.hpp"
#include "window/window.hpp"

namespace drevik::entry {

window::ConfigSummary settings_from_config(const config::LoadedConfig& loaded) {
  return window::summarise_config(loaded);
}

std::optional<window::ToolkitTheme> wait_for_appearance(
    std::future<window::AppearanceAnswer> answer) {
  // Waiting on a future without shared state is undefined, so this check must come first.
  if (!answer.valid()) {
    return std::nullopt;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  // A deferred future also lands here, as it never reports ready; past this point get() cannot
  // block.
  if (answer.wait_until(until) != std::future_status::ready) {
    return std::nullopt;
  }
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the reader went away without an answer
  }
}

Result<std::optional<std::string>> branch_revset_for(const cli::Cli& cli,
                                                     const session::DiffSession& session) {
  // With both options given, the branch wins and the revisions are not looked at.
  if (cli.branch) {
    auto range = vcs::branch_range(session.backend, *cli.branch);
    if (!range) {
      return fail(std::move(range.error()));
    }
    return std::optional<std::string>(std::move(*range));
  }
  return cli.revisions;
}

std::shared_ptr<spelling::SpellChecker> new_speller(const std::vector<std::string>& tags) {
  return std::make_shared<spelling::SpellChecker>(spelling::open_spell_checker(tags));
}

void note_review_delivered(const std::shared_ptr<cache::Notebook>& notebook,
                           const review::Review& review,
                           const std::vector<std::string>& kept_scopes) {
  if (!notebook) {
    return;
  }
  std::vector<cache::SentNote> printed;
  printed.reserve(review.comments.size());
  for (const auto& comment : review.comments) {
    printed.push_back(cache::SentNote{comment.id, comment.body});
  }
  // Taken only once the list is copied, and held until return, so the connection stays locked
  // throughout the stamping.
  auto held = notebook->lock();
  if (auto stamped =
          cache::note_review_delivered(held.connection(), review.repo_root, printed, kept_scopes);
      !stamped) {
    warn("could not note that the review was sent: " + stamped.error().one_line());
  }
}

}  // namespace drevik::entry
