/*
 * Tries the configured hooks against a made-up review and reports, on the given stream, what they
 * receive and how each one ended. The command entry loads the configuration, opens the diff
 * session and the spell checker, then hands over to the part that picks the hooks, builds one
 * shared document, prints it and runs the hooks one after another. Text goes out in stages, so a
 * late failure leaves the earlier parts of the report already written. A hook that fails becomes a
 * line of the report rather than an error of the command; errors come from loading, selecting,
 * serialising or writing.
 */
#include "commands/hooks_check.hpp"

#include <chrono>
#include <string_view>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "commands/listing.hpp"
#include "document/json.hpp"
#include "hooks/document.hpp"
#include "hooks/runner.hpp"
#include "session/session.hpp"
#include "spelling/review_spelling.hpp"
#include "vcs/commands.hpp"

namespace drevik::commands {

namespace {

using Clock = std::chrono::steady_clock;

// Writes the text and hands it on at once, so that the report keeps pace with the hooks;
// false when the stream has failed.
bool put(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  return static_cast<bool>(out);
}

std::string events_text(const std::vector<config::HookEvent>& events) {
  std::string text;
  for (const auto event : events) {
    if (!text.empty()) {
      text += ", ";
    }
    text += config::hook_event_word(event);
  }
  return text;
}

}  // namespace

// The two remarks differ in shape on purpose of coverage: one has a location and was never sent,
// the other has no location and carries a sent time, so a hook meets both the present and the
// absent form of each field.
review::Review check_review(const std::string& vcs, const std::string& repo_root) {
  const review::CommitRef commit{"0000000000000000", "00000000", "A commit that does not exist"};
  review::Review review{
      .decision = review::Decision::Comment,
      .summary =
          "This is `drevik hooks check`. Nothing was reviewed; the remarks below are made up.",
      .vcs = vcs,
      .revset = "<check>",
      .commit_ids = {commit.id},
      .repo_root = repo_root,
      .comments = {}};
  // The range 1 to 2 has to agree with the quoted text, which holds two lines split by one
  // newline.
  review.comments.push_back(review::ReviewComment{
      .id = "c1",
      .commits = {commit},
      .location = review::Location{"src/lib.rs", review::QuotedLines{review::Side::New, 1, 2,
                                                                     "fn main() {\n    todo!()"}},
      .body =
          "A remark on two lines, going out for the first time, with a word in it no dictionary "
          "knows: frobnicate.",
      .first_sent = std::nullopt});
  review.comments.push_back(
      review::ReviewComment{.id = "c2",
                            .commits = {commit},
                            .location = std::nullopt,
                            .body = "A remark on the commit itself, sent once before.",
                            .first_sent = "2026-01-01T00:00:00Z"});
  return review;
}

// The pointers aim into `hooks`, which must outlive the result and stay unchanged. Order and
// repeats are kept: "b", "a", "b" gives three entries, so b runs twice. The first unknown name
// fails the whole selection, and an empty list selects nothing.
Result<std::vector<std::pair<std::string, const config::Hook*>>> select_hooks_by_name(
    const std::vector<std::string>& names, const config::Hooks& hooks) {
  std::vector<std::pair<std::string, const config::Hook*>> chosen;
  for (const auto& name : names) {
    const auto found = hooks.find(name);
    if (found == hooks.end()) {
      std::string known;
      for (const auto& entry : hooks) {
        known += known.empty() ? "" : ", ";
        known += entry.first;
      }
      return fail("no hook is called {}; the hooks are: {}", name, known);
    }
    chosen.emplace_back(name, &found->second);
  }
  return chosen;
}

Result<void> hooks_check(const config::Hooks& hooks, const std::vector<std::string>& names,
                         const std::string& vcs, const std::string& repo_root,
                         const std::filesystem::path& root_dir, spelling::SpellChecker& checker,
                         std::ostream& out) {
  // This comes before the names are looked at, so with no hooks configured even an unknown name
  // ends in success.
  if (hooks.empty()) {
    return put(out, "no hooks are configured\n") ? Result<void>() : fail(report_write_error(out));
  }
  std::vector<std::pair<std::string, const config::Hook*>> chosen;
  if (names.empty()) {
    // Binding by reference matters: `&hook` must be the address of the map's own element, not of a
    // loop copy.
    for (const auto& [name, hook] : hooks) {
      chosen.emplace_back(name, &hook);
    }
  } else {
    auto selected = select_hooks_by_name(names, hooks);
    if (!selected) {
      return fail(std::move(selected.error()));
    }
    chosen = std::move(*selected);
  }

  std::string listing = "hooks, by name:\n";
  for (const auto& [name, hook] : chosen) {
    // `std::get` throws when the hook's kind holds another alternative, so a new kind of hook
    // needs handling here and at the run below.
    const auto& command = std::get<config::Hook::Command>(hook->kind);
    listing += fmt::format("  {}: on {} — command {} — up to {}s\n", name, events_text(command.on),
                           vcs::shell_quote_argv(command.command), command.timeout);
  }

  const review::Review review = check_review(vcs, repo_root);
  // The document points at `review` and `checker.status` instead of owning them, so both must live
  // until the last hook has run.
  const hooks::HookDocument document{
      .event = config::HookEvent::Check,
      .vcs = vcs,
      .repo_root = repo_root,
      .root_dir = root_dir,
      .revset = review.revset,
      .review = &review,
      .spell_check = &checker.status,
      .misspelled = spelling::check_review_spelling(checker, review),
  };
  listing += "\non standard input, every hook now gets:\n";
  const std::string pretty = review::pretty_json(hooks::hook_document_object(document));
  std::string_view rest = pretty;
  // Indents the JSON line by line: "{\n}" gives "  {" and then "  }", the last piece being taken
  // whole when no newline is found. A trailing newline adds no extra line.
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    listing += fmt::format("  {}\n", rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  listing += "\n";
  if (!put(out, listing)) {
    return fail(report_write_error(out));
  }

  // Serialised once, so the hooks all get the same bytes; a failure here stops the check before
  // any hook has started.
  auto bytes = hooks::hook_document_json(document);
  if (!bytes) {
    return fail(std::move(bytes.error()));
  }
  // The hooks run whatever their `on` events are, and one that fails does not stop those after it.
  for (const auto& [name, hook] : chosen) {
    const auto started = Clock::now();
    const auto ran = hooks::run_hook(std::get<config::Hook::Command>(hook->kind), document, *bytes);
    // The cast drops fractions: 2999 microseconds are shown as 2ms.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    const std::string line = ran ? fmt::format("{}: ok in {}ms\n", name, ms)
                                 : fmt::format("{}: {} ({}ms)\n", name, ran.error().one_line(), ms);
    if (!put(out, line)) {
      return fail(report_write_error(out));
    }
  }
  return {};
}

Result<void> hooks_check_command(const std::filesystem::path& start, cache::Notebook* notebook,
                                 const std::optional<std::string>& vcs_choice,
                                 const std::vector<std::string>& names, std::ostream& out) {
  auto loaded = load_config_held(start, notebook, vcs_choice);
  if (!loaded) {
    return fail(std::move(loaded.error()));
  }
  // Written before the session is opened, so the configuration can still be read when opening
  // fails.
  if (!put(out, config_listing(*loaded) + "\n")) {
    return fail(report_write_error(out));
  }
  const config::Config& config = loaded->config;
  auto session = session::open_diff_session(start, vcs_choice, config, report_theme(config));
  if (!session) {
    return fail(std::move(session.error()));
  }
  spelling::SpellChecker checker = spelling::open_spell_checker(config.spell_check);
  return hooks_check(config.hooks, names, session->backend.name, path_text(session->backend.root),
                     session->backend.root, checker, out);
}

}  // namespace drevik::commands
