#include "vcs/log.hpp"

#include <malloc.h>

#include <algorithm>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/escape.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "graph/order.hpp"
#include "vcs/commands.hpp"
#include "vcs/git_folder.hpp"

namespace drevik::vcs {
namespace {

const std::string* capture(const regex::Captures& captures, const char* name) {
  const auto found = captures.find(name);
  return found == captures.end() ? nullptr : &found->second;
}

std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view value) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
       at = text.find(placeholder, from)) {
    out.append(text.substr(from, at - from));
    out.append(value);
    from = at + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

// Cut at every comma and every space; empty pieces dropped.
std::vector<std::string> split_parents(std::string_view text) {
  std::vector<std::string> parents;
  std::size_t from = 0;
  while (from <= text.size()) {
    std::size_t at = text.find_first_of(", ", from);
    if (at == std::string_view::npos) {
      at = text.size();
    }
    if (at > from) {
      parents.emplace_back(text.substr(from, at - from));
    }
    from = at + 1;
  }
  return parents;
}

}  // namespace

namespace {

// A record's status, path and old path, from what `text` and `bytes` give of a capture by its
// name (none for a group that took no part).
template <typename Text, typename Bytes>
std::optional<model::FileChange> change_status(const Text& text, const Bytes& bytes) {
  const std::optional<std::string_view> status_text = text("status");
  if (!status_text || status_text->empty()) {
    return std::nullopt;
  }
  model::ChangeStatus status{};
  switch (status_text->front()) {
    case 'A':
      status = model::ChangeStatus::Added;
      break;
    case 'D':
      status = model::ChangeStatus::Deleted;
      break;
    case 'M':
      status = model::ChangeStatus::Modified;
      break;
    case 'T':
      status = model::ChangeStatus::TypeChanged;
      break;
    case 'R':
    case 'C':
      status = model::ChangeStatus::Renamed;  // a copy counts as a rename
      break;
    default:
      return std::nullopt;
  }
  const std::optional<std::string_view> path = text("path");
  if (!path || path->empty()) {
    return std::nullopt;
  }
  // The capture's bytes when they differ from its text (bytes that are not UTF-8), else none.
  const auto real_bytes = [&bytes](const char* name,
                                   std::string_view shown) -> std::optional<std::string> {
    const std::optional<std::string_view> raw = bytes(name);
    if (!raw || *raw == shown) {
      return std::nullopt;
    }
    return std::string(*raw);
  };
  model::FileChange change{std::string(*path), std::nullopt, status};
  change.path_bytes = real_bytes("path", *path);
  const auto said = [&text](const char* name) -> std::optional<std::string> {
    const std::optional<std::string_view> said_text = text(name);
    return said_text && !said_text->empty() ? std::optional(std::string(*said_text)) : std::nullopt;
  };
  change.old_mode = said("old_mode");
  change.new_mode = said("new_mode");
  change.old_id = said("old_id");
  change.new_id = said("new_id");
  if (status == model::ChangeStatus::Renamed) {
    const std::optional<std::string_view> old_path = text("old_path");
    if (old_path && !old_path->empty()) {
      change.old_path = std::string(*old_path);
      change.old_path_bytes = real_bytes("old_path", *old_path);
    }
  }
  return change;
}

// What a captures map gives of a capture by its name.
auto captured(const regex::Captures& captures) {
  return [&captures](const char* name) -> std::optional<std::string_view> {
    const std::string* value = capture(captures, name);
    return value != nullptr ? std::optional<std::string_view>(*value) : std::nullopt;
  };
}

}  // namespace

std::optional<model::FileChange> read_change_status(const regex::Captures& captures) {
  return read_change_status(captures, captures);
}

std::optional<model::FileChange> read_change_status(const regex::Captures& captures,
                                                    const regex::Captures& bytes) {
  return change_status(captured(captures), captured(bytes));
}

std::optional<model::FileChange> read_change_status(const RecordView& record) {
  return change_status([&](const char* name) { return record.text(name); },
                       [&](const char* name) { return record.bytes(name); });
}

std::vector<model::FileChange> read_files_record(const std::vector<regex::Captures>& records) {
  std::vector<model::FileChange> changes;
  for (const auto& record : records) {
    if (auto change = read_change_status(record)) {
      changes.push_back(std::move(*change));
    }
  }
  return changes;
}

std::vector<model::FileChange> read_files_record(const RecordsRead& records) {
  std::vector<model::FileChange> changes;
  for (std::size_t i = 0; i < records.matched.size(); ++i) {
    if (auto change = read_change_status(records.matched[i], records.matched_bytes[i])) {
      changes.push_back(std::move(*change));
    }
  }
  return changes;
}

Result<void> refuse_option_like(std::string_view revision) {
  if (revision.starts_with('-')) {
    return fail(
        "the revision {} begins with \"-\", so it would be read as an option; it is not used",
        preview_text(revision));
  }
  return {};
}

Result<std::vector<model::FileChange>> read_files(const VcsBackend& backend, std::string_view rev) {
  if (auto refused = refuse_option_like(rev); !refused) {
    return fail(std::move(refused.error()));
  }
  auto records =
      run_and_read_records(backend, "files", backend.files_reader, {{"{rev}", std::string(rev)}});
  if (!records) {
    return fail(std::move(records.error()));
  }
  if (auto refused = refuse_unrecognised(backend, "files", records->unrecognised); !refused) {
    return fail(std::move(refused.error()));
  }
  return read_files_record(*records);
}

Result<std::vector<model::FileChange>> read_files_between(const VcsBackend& backend,
                                                          std::string_view from,
                                                          std::string_view to) {
  for (const std::string_view revision : {from, to}) {
    if (auto refused = refuse_option_like(revision); !refused) {
      return fail(std::move(refused.error()));
    }
  }
  auto records = run_and_read_records(backend, "files_between", backend.files_between_reader,
                                      {{"{from}", std::string(from)}, {"{to}", std::string(to)}});
  if (!records) {
    return fail(std::move(records.error()));
  }
  if (auto refused = refuse_unrecognised(backend, "files_between", records->unrecognised);
      !refused) {
    return fail(std::move(refused.error()));
  }
  return read_files_record(*records);
}

Result<std::vector<model::FileChange>> read_files_since_root(const VcsBackend& backend,
                                                             std::string_view root,
                                                             std::string_view to) {
  auto own = read_files(backend, root);
  if (!own) {
    return fail(std::move(own.error()));
  }
  auto since = read_files_between(backend, root, to);
  if (!since) {
    return fail(std::move(since.error()));
  }
  // Keyed by the path's real bytes, in the order the tools list paths in.
  std::map<std::string, model::FileChange> present;
  const auto add = [&](const model::FileChange& change) {
    present.insert_or_assign(change.path_bytes.value_or(change.path),
                             model::FileChange{.path = change.path,
                                               .old_path = std::nullopt,
                                               .status = model::ChangeStatus::Added,
                                               .path_bytes = change.path_bytes,
                                               .old_path_bytes = std::nullopt});
  };
  for (const model::FileChange& change : *own) {
    if (change.status != model::ChangeStatus::Deleted) {
      add(change);
    }
  }
  for (const model::FileChange& change : *since) {
    if (change.status == model::ChangeStatus::Renamed && change.old_path) {
      present.erase(change.old_path_bytes.value_or(*change.old_path));
    }
    if (change.status == model::ChangeStatus::Deleted) {
      present.erase(change.path_bytes.value_or(change.path));
    } else {
      add(change);
    }
  }
  std::vector<model::FileChange> files;
  files.reserve(present.size());
  for (auto& [bytes, change] : present) {
    files.push_back(std::move(change));
  }
  return files;
}

namespace {

// The commits of one log record, or none when the record is not part of the log.
Result<std::optional<model::Commit>> read_commit(const VcsBackend& backend,
                                                 const RecordView& record,
                                                 const std::optional<CommandReader>& files_reader) {
  const std::optional<std::string_view> id = record.text("id");
  if (!id) {
    return std::optional<model::Commit>();
  }
  if (auto refused = refuse_option_like(*id); !refused) {
    return fail(std::move(refused.error()));
  }
  const auto text_or_empty = [&record](const char* name) {
    return record.text(name).value_or(std::string_view());
  };
  model::Commit commit;
  commit.id = std::string(*id);
  const std::string_view description = trim_white_space_end(text_or_empty("description"));
  const std::size_t line_end = description.find('\n');
  if (line_end != std::string_view::npos) {
    commit.subject = std::string(trim_white_space(description.substr(0, line_end)));
    commit.body = std::string(trim_white_space(description.substr(line_end + 1)));
  } else {
    commit.subject = std::string(trim_white_space(description));
  }

  const std::optional<std::string_view> files = record.bytes("files");
  if (files && files_reader) {
    // The listing's bytes, so that a path that is not UTF-8 keeps its real bytes.
    const DecodedOutput listing(*files);
    const RecordsVisited listed =
        visit_records(*files_reader, listing, 1, [&](std::size_t, const RecordView& file) {
          if (auto change = read_change_status(file)) {
            commit.files.push_back(std::move(*change));
          }
          return true;
        });
    if (auto refused = refuse_unrecognised(backend, "log", listed.unrecognised); !refused) {
      return fail(
          std::move(refused.error()).context(fmt::format("in the files of {}", preview_text(*id))));
    }
    // A long history holds many of these lists: none keeps room it will not fill.
    commit.files.shrink_to_fit();
  } else {
    auto read = read_files(backend, commit.id);
    if (!read) {
      return fail(std::move(read.error()));
    }
    commit.files = std::move(*read);
  }
  if (commit.subject.empty() && commit.files.empty()) {
    return std::optional<model::Commit>();  // neither a description nor changes: not part of the
                                            // log
  }
  commit.short_id = std::string(text_or_empty("short_id"));
  commit.author = std::string(text_or_empty("author"));
  commit.timestamp = std::string(text_or_empty("timestamp"));
  commit.parents = split_parents(text_or_empty("parents"));
  if (const std::string_view refs = text_or_empty("refs"); !is_unexpanded_placeholder(refs)) {
    commit.refs = split_on_space(refs);
  }
  if (commit.subject.empty()) {
    commit.subject = "(no description)";
  }
  return std::optional<model::Commit>(std::move(commit));
}

// How many threads read a log's records; the reading of a record runs no process then.
unsigned log_threads() { return std::clamp(std::thread::hardware_concurrency(), 1U, 8U); }

}  // namespace

LogOutcome try_log(const VcsBackend& backend, std::string_view revset) {
  if (auto refused = refuse_option_like(revset); !refused) {
    return {fail(std::move(refused.error())), true};
  }
  // A files reader that does not compile is told once the log has run and been checked.
  std::optional<CommandReader> files_reader;
  std::optional<Error> files_reader_error;
  if (const auto& sub = backend.profile.log.files) {
    config::CommandSpec command_spec;
    command_spec.record_separator = sub->record_separator;
    command_spec.patterns = sub->patterns;
    auto compiled = compile_reader(command_spec, "log.files");
    if (compiled) {
      files_reader = std::move(*compiled);
    } else {
      files_reader_error = std::move(compiled.error());
    }
  }

  // Each record is read where it is cut, straight into its commit. Without a files listing in
  // the log, a record runs the `files` command, so the records are read one at a time.
  std::vector<Result<std::optional<model::Commit>>> read;
  std::mutex growing;
  const auto read_record = [&](std::size_t index, const RecordView& record) {
    if (files_reader_error) {
      return false;
    }
    auto commit = read_commit(backend, record, files_reader);
    const bool good = commit.has_value();
    const std::lock_guard lock(growing);
    if (read.size() <= index) {
      read.resize(index + 1, std::optional<model::Commit>());
    }
    read[index] = std::move(commit);
    return good;
  };
  auto records =
      run_and_visit_records(backend, "log", backend.log_reader, {{"{revset}", std::string(revset)}},
                            files_reader ? log_threads() : 1, read_record);
  if (!records) {
    return {fail(std::move(records.error())), false};
  }
  if (auto refused = refuse_unrecognised(backend, "log", records->unrecognised); !refused) {
    return {fail(std::move(refused.error())), true};
  }
  if (files_reader_error) {
    return {fail(std::move(*files_reader_error)), true};
  }

  const std::set<std::string> cut = shallow_commits(backend);
  std::vector<model::Commit> commits;
  commits.reserve(read.size());
  for (auto& commit : read) {
    if (!commit) {
      return {fail(std::move(commit.error())), true};
    }
    if (*commit) {
      if (!(*commit)->parents.empty()) {
        backend.first_parents->note((*commit)->id, (*commit)->parents.front());
      }
      (*commit)->parents_cut = cut.contains((*commit)->id);
      commits.push_back(std::move(**commit));
    }
  }
  std::vector<model::Commit> ordered = graph::order_commits(std::move(commits));
  // The output and what its reading made on the way are free now, scattered over the reading
  // threads' heaps between the commits that stay: given back, they are not held for the rest of
  // the run.
  read = {};
  ::malloc_trim(0);
  return {std::move(ordered), true};
}

Result<std::vector<model::Commit>> read_log(const VcsBackend& backend, std::string_view revset) {
  return try_log(backend, revset).commits;
}

Result<model::RevsetLog> read_revset_log(const VcsBackend& backend, std::string_view revset) {
  auto commits = read_log(backend, revset);
  if (!commits) {
    return fail(std::move(commits.error()));
  }
  return model::RevsetLog{path_text(backend.root), backend.name, std::string(revset),
                          std::move(*commits)};
}

RevsetOutcome try_default_log(const VcsBackend& backend) {
  std::vector<std::string> candidates{backend.profile.default_revset};
  candidates.insert(candidates.end(), backend.profile.default_revset_fallbacks.begin(),
                    backend.profile.default_revset_fallbacks.end());
  RevsetOutcome last{fail("no revset to read"), false, {}};
  for (const auto& candidate : candidates) {
    // A fallback is tried only when the candidate did not resolve; a log that resolved but
    // could not be read is the answer, not a reason to show another range.
    LogOutcome outcome = try_log(backend, candidate);
    last.resolved = outcome.resolved;
    last.revset = candidate;
    if (outcome.commits) {
      last.log = model::RevsetLog{path_text(backend.root), backend.name, candidate,
                                  std::move(*outcome.commits)};
      return last;
    }
    last.log = fail(std::move(outcome.commits.error()));
    if (outcome.resolved) {
      return last;
    }
  }
  return last;
}

RevsetOutcome try_revset_log(const VcsBackend& backend, std::string_view revset) {
  LogOutcome outcome = try_log(backend, revset);
  if (!outcome.commits) {
    return {fail(std::move(outcome.commits.error())), outcome.resolved, std::string(revset)};
  }
  return {model::RevsetLog{path_text(backend.root), backend.name, std::string(revset),
                           std::move(*outcome.commits)},
          true, std::string(revset)};
}

Result<model::RevsetLog> read_default_log(const VcsBackend& backend) {
  return try_default_log(backend).log;
}

bool prints_unexpanded_refs(const CommandRun& run) {
  return run.name == "log" && run.refs_unexpanded;
}

std::vector<std::string> run_notices(const std::vector<std::shared_ptr<const CommandRun>>& runs) {
  if (std::ranges::any_of(runs, [](const auto& run) { return prints_unexpanded_refs(*run); })) {
    return {std::string(unexpanded_refs_notice)};
  }
  return {};
}

Result<std::string> branch_range(const VcsBackend& backend, std::string_view branch) {
  if (!backend.profile.branch_revset) {
    return fail(
        "the {} profile has no `branch_revset`, so it cannot turn a branch name into a range; pass "
        "the range "
        "with -r instead",
        backend.name);
  }
  return replace_all(*backend.profile.branch_revset, "{branch}", branch);
}

Result<std::optional<std::string>> show_file(const VcsBackend& backend, std::string_view rev,
                                             std::string_view path) {
  auto shown = show_file_unrecorded(backend, rev, path);
  if (!shown) {
    return fail(std::move(shown.error()));
  }
  record_run(backend, std::move(shown->run));
  return std::move(shown->bytes);
}

std::optional<std::string> path_refusal(std::string_view path) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    const std::string_view component = path.substr(from, end - from);
    if (component.empty()) {
      return std::string(
          "its path has an empty component, so the tool would read another file "
          "under it (git itself refuses to check such a path out)");
    }
    if (component == "." || component == "..") {
      return fmt::format(
          "its path has a \"{}\" component, so the tool would read another file under it (git "
          "itself refuses to check such a path out)",
          component);
    }
    if (end == path.size()) {
      return std::nullopt;
    }
    from = end + 1;
  }
}

std::vector<std::string> refused_paths(const std::vector<model::Commit>& commits) {
  std::vector<std::string> refused;
  for (const model::Commit& commit : commits) {
    for (const model::FileChange& change : commit.files) {
      auto reason = path_refusal(new_path_bytes(change));
      if (!reason && change.old_path) {
        reason = path_refusal(old_path_bytes(change));
      }
      if (reason) {
        refused.push_back(fmt::format("{} {}: not read, as {}", preview_text(commit.short_id),
                                      preview_text(change.path), *reason));
      }
    }
  }
  return refused;
}

Result<ShownFile> show_file_unrecorded(const VcsBackend& backend, std::string_view rev,
                                       std::string_view path) {
  if (auto refused = refuse_option_like(rev); !refused) {
    return fail(std::move(refused.error()));
  }
  if (auto reason = path_refusal(path)) {
    return fail("{} is not read, as {}", preview_text(lossy_utf8(path)), *reason);
  }
  const auto started = std::chrono::steady_clock::now();
  const Placeholders placeholders{{"{rev}", std::string(rev)}, {"{path}", std::string(path)}};
  auto output = run_command_template(backend, backend.profile.show.command, placeholders);
  if (!output) {
    return fail(std::move(output.error()));
  }
  CommandRun run;
  run.name = "show";
  run.argv = substitute_placeholders(backend.profile.show.command, placeholders);
  run.exit_code = output->exit_code;
  run.stdout_bytes = output->stdout_bytes.size();
  run.stdout_text = cut_text(lossy_utf8(output->stdout_bytes));
  run.stderr_text = cut_text(trim_white_space(lossy_utf8(output->stderr_bytes)));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
  run.elapsed_ms = elapsed < 0 ? 0 : static_cast<std::uint64_t>(elapsed);
  ShownFile shown{.bytes = std::nullopt, .run = std::move(run)};
  if (output->exit_code == 0) {
    shown.bytes = std::move(output->stdout_bytes);
  }
  return shown;
}

std::string parent_revision(const VcsBackend& backend, std::string_view id) {
  std::string revision = backend.profile.parent;
  if (revision.find(first_parent_placeholder) != std::string::npos) {
    // Unknown when no log read named the commit: the placeholder stays, and the tool says so.
    if (const auto parent = backend.first_parents->find(std::string(id))) {
      revision = replace_all(revision, first_parent_placeholder, *parent);
    }
  }
  return replace_all(revision, "{rev}", id);
}

}  // namespace drevik::vcs
