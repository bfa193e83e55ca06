/*
 * Builds the backend of a repository and holds the state its readers share. Opening chooses the
 * profiles, finds the repository, then compiles the patterns of three commands; the first step
 * that fails ends it with an error, so a returned backend has all three readers compiled. The run
 * log and the first-parent map each have their own mutex and hand out copies or pointers to const
 * runs, so callers use the results without a lock.
 */
#include "vcs/backend.hpp"

#include <algorithm>
#include <system_error>

#include "base/utf8.hpp"

namespace drevik::vcs {

int command_order_key(std::string_view name) {
  if (name == "log") {
    return 0;
  }
  if (name == "files") {
    return 1;
  }
  if (name == "files_between") {
    return 2;
  }
  if (name == "show") {
    return 3;
  }
  return 4;
}

bool order_commands(std::string_view a, std::string_view b) {
  const int key_a = command_order_key(a);
  const int key_b = command_order_key(b);
  // "files" (1) comes before "show" (3) by key; two other names both have key 4 and are compared
  // as text.
  return key_a != key_b ? key_a < key_b : a < b;
}

void CommandRunLog::record(CommandRun run) {
  const std::lock_guard lock(mutex_);
  auto& queue = runs_[run.name];
  queue.push_back(std::make_shared<const CommandRun>(std::move(run)));
  // A sixth run of "log" drops the first; a reader that already holds the dropped run by its
  // shared pointer keeps it alive.
  while (queue.size() > kept_per_name) {
    queue.pop_front();
  }
}

std::vector<CommandRun> CommandRunLog::copy() const {
  std::vector<CommandRun> copies;
  // The lock is let go before the runs are copied, so copying long outputs does not hold up
  // `record`.
  for (const auto& run : shared()) {
    copies.push_back(*run);
  }
  return copies;
}

std::vector<std::shared_ptr<const CommandRun>> CommandRunLog::shared() const {
  const std::lock_guard lock(mutex_);
  // Pointers to the map's own keys, good while the lock is held. The map's order alone would put
  // "files" before "log".
  std::vector<const std::string*> names;
  for (const auto& [name, queue] : runs_) {
    names.push_back(&name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string* a, const std::string* b) { return order_commands(*a, *b); });
  std::vector<std::shared_ptr<const CommandRun>> runs;
  for (const std::string* name : names) {
    const auto& queue = runs_.at(*name);
    runs.insert(runs.end(), queue.begin(), queue.end());
  }
  return runs;
}

void FirstParents::note(const std::string& id, const std::string& parent) {
  const std::lock_guard lock(mutex_);
  // A commit noted again takes the newer parent.
  parents_.insert_or_assign(id, parent);
}

std::optional<std::string> FirstParents::find(const std::string& id) const {
  const std::lock_guard lock(mutex_);
  const auto found = parents_.find(id);
  return found == parents_.end() ? std::nullopt : std::optional(found->second);
}

Result<VcsBackend> open_vcs_backend(const config::VcsProfiles& profiles,
                                    const std::filesystem::path& start,
                                    const std::optional<std::string>& vcs_choice) {
  auto selection = config::select_vcs_profiles(profiles, vcs_choice);
  if (!selection) {
    return fail(std::move(selection.error()));
  }
  auto found = config::find_repository(*selection, start);
  if (!found) {
    std::vector<std::string_view> names;
    for (const auto& [name, profile] : *selection) {
      names.push_back(name);
    }
    return fail("no {} repository found at or above {}", fmt::join(names, "/"), path_text(start));
  }
  VcsBackend backend;
  backend.name = found->name;
  // The readers copy their command from the profile, so all three are compiled before it is moved
  // into the backend. The label for a profile named "git" is "git.log".
  auto log = compile_reader(found->profile.log, backend.name + ".log");
  if (!log) {
    return fail(std::move(log.error()));
  }
  auto files = compile_reader(found->profile.files, backend.name + ".files");
  if (!files) {
    return fail(std::move(files.error()));
  }
  auto files_between =
      compile_reader(found->profile.files_between, backend.name + ".files_between");
  if (!files_between) {
    return fail(std::move(files_between.error()));
  }
  backend.profile = std::move(found->profile);
  backend.root = std::move(found->root);
  backend.log_reader = std::move(*log);
  backend.files_reader = std::move(*files);
  backend.files_between_reader = std::move(*files_between);
  return backend;
}

Result<std::vector<regex::Regex>> compile_patterns(const config::CommandSpec& command,
                                                   std::string_view label) {
  std::vector<regex::Regex> compiled;
  compiled.reserve(command.patterns.size());
  for (const auto& pattern : command.patterns) {
    auto regex = regex::Regex::compile(pattern);
    if (!regex) {
      return fail(std::move(regex.error())
                      .context(fmt::format("{}: could not compile pattern {}", label, pattern)));
    }
    // Kept in the profile's order: a record goes to the first pattern that matches it, and is
    // later read again by that pattern's index.
    compiled.push_back(std::move(*regex));
  }
  return compiled;
}

Result<CommandReader> compile_reader(const config::CommandSpec& command, std::string_view label) {
  auto patterns = compile_patterns(command, label);
  if (!patterns) {
    return fail(std::move(patterns.error()));
  }
  return CommandReader{command, std::move(*patterns)};
}

}  // namespace drevik::vcs
