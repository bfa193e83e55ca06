#include "commands/check.hpp"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "cache/notebook.hpp"
#include "commands/listing.hpp"
#include "config/stack.hpp"
#include "session/session.hpp"
#include "threads/at_once.hpp"
#include "vcs/commands.hpp"
#include "vcs/git_folder.hpp"
#include "vcs/log.hpp"

namespace drevik::commands {

namespace {

/// How many records and unrecognised records of a run are listed.
constexpr std::size_t listed_records = 5;

// Writes the text; false when the stream has failed.
bool put(std::ostream& out, std::string_view text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

std::string run_block(const vcs::CommandRun& run) {
  std::string block = fmt::format("--- {} ---\n$ {}\n", run.name, vcs::shell_quote_argv(run.argv));
  block += fmt::format("  exit {}, {} bytes in {}ms\n",
                       run.exit_code ? fmt::to_string(*run.exit_code) : std::string("killed"),
                       run.stdout_bytes, run.elapsed_ms);
  if (!run.stderr_text.empty()) {
    block += fmt::format("  stderr: {}\n", vcs::escape_control(run.stderr_text));
  }
  if (!run.stdout_text.empty()) {
    block += fmt::format("  raw: {}\n", vcs::escape_control(run.stdout_text));
  } else {
    block += "  (printed nothing)\n";
  }
  if (run.record_count > 0 || !run.unrecognised.empty()) {
    block +=
        fmt::format("  {} records, {} unrecognised\n", run.record_count, run.unrecognised.size());
    const std::size_t shown = std::min(run.records.size(), listed_records);
    for (std::size_t i = 0; i < shown; ++i) {
      // Captures are kept in name order.
      std::string line;
      for (const auto& [name, text] : run.records[i]) {
        line += fmt::format("{}{}={}", line.empty() ? "" : "  ", name, vcs::preview_text(text));
      }
      block += fmt::format("    {}\n", line);
    }
    if (run.record_count > listed_records) {
      block += fmt::format("    … {} more\n", run.record_count - listed_records);
    }
    const std::size_t unmatched = std::min(run.unrecognised.size(), listed_records);
    for (std::size_t i = 0; i < unmatched; ++i) {
      block += fmt::format("    ! nothing matched: {}\n", vcs::escape_control(run.unrecognised[i]));
    }
  }
  block += "\n";
  return block;
}

// How the commands read the repository's objects, and the variables that make them do so.
std::string objects_line() {
  std::vector<std::string> assignments;
  for (const auto& [name, value] : vcs::object_reading_environment()) {
    assignments.push_back(name + "=" + value);
  }
  return fmt::format(
      "objects: read as stored, replace refs and grafts off, no missing object fetched (every "
      "command runs with {})\n",
      vcs::shell_quote_argv(assignments));
}

// Which of the caller's variables the commands do not get.
std::string environment_line() {
  const std::vector<std::string> dropped = vcs::dropped_variables();
  if (dropped.empty()) {
    return fmt::format("environment: the caller's own, less any {}* variable (there are none)\n",
                       vcs::dropped_variable_prefix);
  }
  return fmt::format("environment: the caller's own, less its {}\n",
                     vcs::escape_control(fmt::format("{}", fmt::join(dropped, " "))));
}

// Where a git repository's folder is, when its `.git` is a file that names it.
std::string git_folder_line(const vcs::VcsBackend& backend) {
  const auto folder = vcs::git_folder(backend.root);
  if (!folder || !folder->named_by_file) {
    return {};
  }
  return fmt::format("git folder: {} (named by the file {})\n",
                     vcs::escape_control(path_text(folder->path)),
                     vcs::escape_control(path_text(backend.root / ".git")));
}

// What the log holds that the review cannot show as the commits hold it.
std::string log_warnings(const std::vector<model::Commit>& commits) {
  std::string lines;
  for (const model::Commit& commit : commits) {
    if (commit.parents_cut) {
      lines += fmt::format(
          "  ! {} {}: its parents are cut by the repository's shallow file, so its files read as "
          "added and the commits before it are not in the range\n",
          vcs::preview_text(commit.short_id), vcs::preview_text(commit.subject));
    }
  }
  for (const std::string& refused : vcs::refused_paths(commits)) {
    lines += fmt::format("  ! {}\n", refused);
  }
  return lines;
}

}  // namespace

RevsetCheck vcs_check_revset(const session::DiffSession& session,
                             const std::optional<std::string>& revset, std::ostream& out) {
  const vcs::VcsBackend& backend = session.backend;
  vcs::RevsetOutcome outcome =
      revset ? vcs::try_revset_log(backend, *revset) : vcs::try_default_log(backend);
  auto& log = outcome.log;
  if (!log) {
    // A revision that would be read as an option never ran: the line says so, where any other
    // failure resolved nothing the review could show.
    const std::string line = outcome.revset.starts_with('-')
                                 ? std::string("revset: (not run, as it begins with \"-\")\n\n")
                                 : std::string("revset: (none resolved)\n\n");
    if (!put(out, line)) {
      return {.write_error = report_write_error(out), .read_error = std::nullopt};
    }
    return {.write_error = std::nullopt, .read_error = std::move(log.error())};
  }
  if (!put(out, fmt::format("revset: {}\n{}\n", log->revset, log_warnings(log->commits)))) {
    return {.write_error = report_write_error(out), .read_error = std::nullopt};
  }
  if (log->commits.empty()) {
    if (!put(out, "(the revset selected no commits)\n")) {
      return {.write_error = report_write_error(out), .read_error = std::nullopt};
    }
    return {};
  }

  // These reads are made for the command runs they leave behind; their results are dropped.
  const model::Commit& newest = log->commits.back();
  const std::string from = vcs::parent_revision(backend, newest.id);
  // A commit with no parent has no revision to list from: its files are listed on their own.
  const bool root = newest.parents.empty();
  // The two are run at once: the report lists the runs by command, not by when they ended.
  std::optional<Error> listing_error;
  std::optional<Error> diff_error;
  const auto list = [&] {
    auto files = root ? vcs::read_files(backend, newest.id)
                      : vcs::read_files_between(backend, from, newest.id);
    if (!files) {
      listing_error = std::move(files.error());
    }
  };
  const auto diff = [&] {
    if (!newest.files.empty()) {
      if (auto diffed = session::diff_change(session, from, newest.id, newest.files.front());
          !diffed) {
        diff_error = std::move(diffed.error());
      }
    }
  };
  threads::run_at_once(diff, list);
  // When both fail, the diff's failure is the one told.
  RevsetCheck check;
  check.read_error = diff_error ? std::move(diff_error) : std::move(listing_error);
  return check;
}

Result<void> vcs_check(const std::filesystem::path& start, cache::Notebook* notebook,
                       const std::optional<std::string>& vcs_choice,
                       const std::optional<std::string>& revset,
                       const std::optional<std::string>& branch, std::ostream& out) {
  auto loaded = load_config_held(start, notebook, vcs_choice);
  if (!loaded) {
    return std::unexpected(std::move(loaded.error()));
  }

  if (!put(out, config_listing(*loaded))) {
    return std::unexpected(report_write_error(out));
  }

  // The theme enters nothing here but the rendered-diff cache key.
  const config::Config& config = loaded->config;
  auto session = session::open_diff_session(start, vcs_choice, config, report_theme(config));
  if (!session) {
    return std::unexpected(std::move(session.error()));
  }
  const vcs::VcsBackend& backend = session->backend;
  if (!put(out, fmt::format("\nvcs: {}\nroot: {}\nengine: {}\n", backend.name,
                            vcs::escape_control(path_text(backend.root)),
                            session->engine->engine_label()))) {
    return std::unexpected(report_write_error(out));
  }
  const std::string objects = vcs::is_git(backend) ? objects_line() : std::string();
  if (!put(out, git_folder_line(backend) + objects + environment_line())) {
    return std::unexpected(report_write_error(out));
  }

  std::optional<std::string> expression = revset;
  if (branch) {
    auto range = vcs::branch_range(backend, *branch);
    if (!range) {
      return std::unexpected(std::move(range.error()));
    }
    expression = std::move(*range);
  }

  RevsetCheck check = vcs_check_revset(*session, expression, out);
  if (check.write_error) {
    return std::unexpected(std::move(*check.write_error));
  }

  bool refs_said = false;  // said once, in the first log run that shows it
  for (const vcs::CommandRun& run : profile_commands(backend)) {
    std::string block = run_block(run);
    if (!refs_said && prints_unexpanded_refs(run)) {
      block.insert(block.size() - 1, fmt::format("  ! {}\n", vcs::unexpanded_refs_notice));
      refs_said = true;
    }
    if (!put(out, block)) {
      return std::unexpected(report_write_error(out));
    }
  }
  if (!out.flush()) {
    return std::unexpected(report_write_error(out));
  }
  if (check.read_error) {
    return std::unexpected(std::move(*check.read_error));
  }
  return {};
}

}  // namespace drevik::commands
