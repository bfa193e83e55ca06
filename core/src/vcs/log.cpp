#include "vcs/log.hpp"

#include <chrono>

#include "base/utf8.hpp"
#include "graph/order.hpp"
#include "vcs/commands.hpp"
#include "vcs/text.hpp"

namespace drevik::vcs {
namespace {

const std::string* capture(const regex::Captures& captures, const char* name) {
  const auto found = captures.find(name);
  return found == captures.end() ? nullptr : &found->second;
}

std::string capture_or_empty(const regex::Captures& captures, const char* name) {
  const std::string* value = capture(captures, name);
  return value ? *value : std::string();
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

std::optional<model::FileChange> read_change_status(const regex::Captures& captures) {
  const std::string* status_text = capture(captures, "status");
  if (status_text == nullptr || status_text->empty()) {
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
    case 'T':
      status = model::ChangeStatus::Modified;
      break;
    case 'R':
    case 'C':
      status = model::ChangeStatus::Renamed;  // a copy counts as a rename
      break;
    default:
      return std::nullopt;
  }
  const std::string* path = capture(captures, "path");
  if (path == nullptr || path->empty()) {
    return std::nullopt;
  }
  model::FileChange change{*path, std::nullopt, status};
  if (status == model::ChangeStatus::Renamed) {
    const std::string* old_path = capture(captures, "old_path");
    if (old_path != nullptr && !old_path->empty()) {
      change.old_path = *old_path;
    }
  }
  return change;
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

Result<std::vector<model::FileChange>> read_files(const VcsBackend& backend, std::string_view rev) {
  auto records =
      run_and_read_records(backend, "files", backend.files_reader, {{"{rev}", std::string(rev)}});
  if (!records) {
    return fail(std::move(records.error()));
  }
  return read_files_record(*records);
}

Result<std::vector<model::FileChange>> read_files_between(const VcsBackend& backend,
                                                          std::string_view from,
                                                          std::string_view to) {
  auto records = run_and_read_records(backend, "files_between", backend.files_between_reader,
                                      {{"{from}", std::string(from)}, {"{to}", std::string(to)}});
  if (!records) {
    return fail(std::move(records.error()));
  }
  return read_files_record(*records);
}

Result<std::vector<model::Commit>> read_log(const VcsBackend& backend, std::string_view revset) {
  auto records =
      run_and_read_records(backend, "log", backend.log_reader, {{"{revset}", std::string(revset)}});
  if (!records) {
    return fail(std::move(records.error()));
  }
  std::optional<CommandReader> files_reader;
  if (const auto& sub = backend.profile.log.files) {
    config::CommandSpec command_spec;
    command_spec.record_separator = sub->record_separator;
    command_spec.patterns = sub->patterns;
    auto compiled = compile_reader(command_spec, "log.files");
    if (!compiled) {
      return fail(std::move(compiled.error()));
    }
    files_reader = std::move(*compiled);
  }

  std::vector<model::Commit> commits;
  for (const auto& record : *records) {
    const std::string* id = capture(record, "id");
    if (id == nullptr) {
      continue;
    }
    model::Commit commit;
    commit.id = *id;
    const std::string description_text = capture_or_empty(record, "description");
    const std::string_view description = trim_white_space_end(description_text);
    const std::size_t line_end = description.find('\n');
    if (line_end != std::string_view::npos) {
      commit.subject = std::string(trim_white_space(description.substr(0, line_end)));
      commit.body = std::string(trim_white_space(description.substr(line_end + 1)));
    } else {
      commit.subject = std::string(trim_white_space(description));
    }

    const std::string* files = capture(record, "files");
    if (files != nullptr && files_reader) {
      commit.files = read_files_record(read_records(*files_reader, *files).matched);
    } else {
      auto read = read_files(backend, commit.id);
      if (!read) {
        return fail(std::move(read.error()));
      }
      commit.files = std::move(*read);
    }
    if (commit.subject.empty() && commit.files.empty()) {
      continue;  // neither a description nor changes: not part of the log
    }
    commit.short_id = capture_or_empty(record, "short_id");
    commit.author = capture_or_empty(record, "author");
    commit.timestamp = capture_or_empty(record, "timestamp");
    commit.parents = split_parents(capture_or_empty(record, "parents"));
    commit.refs = text::split_on_space(capture_or_empty(record, "refs"));
    if (commit.subject.empty()) {
      commit.subject = "(no description)";
    }
    commits.push_back(std::move(commit));
  }
  return graph::order_commits(std::move(commits));
}

Result<model::RevsetLog> read_revset_log(const VcsBackend& backend, std::string_view revset) {
  auto commits = read_log(backend, revset);
  if (!commits) {
    return fail(std::move(commits.error()));
  }
  return model::RevsetLog{path_text(backend.root), backend.name, std::string(revset),
                          std::move(*commits)};
}

Result<model::RevsetLog> read_default_log(const VcsBackend& backend) {
  std::vector<std::string> candidates{backend.profile.default_revset};
  candidates.insert(candidates.end(), backend.profile.default_revset_fallbacks.begin(),
                    backend.profile.default_revset_fallbacks.end());
  Result<model::RevsetLog> last = fail("no revset to read");
  for (const auto& candidate : candidates) {
    last = read_revset_log(backend, candidate);
    if (last) {
      return last;
    }
  }
  return last;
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
  record_run(backend, std::move(run));
  if (output->exit_code != 0) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(std::move(output->stdout_bytes));
}

std::string parent_revision(const VcsBackend& backend, std::string_view id) {
  return replace_all(backend.profile.parent, "{rev}", id);
}

}  // namespace drevik::vcs
